#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/WindowLayout.h"

namespace tavlo {
namespace {

const LayoutRect kScreen{0, 0, 1920, 1080};

LayoutRect Size(int width, int height) {
    return {0, 0, width, height};
}

TEST(WindowLayout, FirstStartPutsTheWindowsSideBySide) {
    // The main window, the Video Viewer, the two listers and the event lister at their first
    // sizes, then a Layer 3 and a Layer 1/2.
    const std::vector<LayoutRect> placed =
        PlaceAllBeside(kScreen, {Size(640, 480), Size(450, 350), Size(280, 280), Size(280, 180),
                                 Size(896, 310), Size(942, 296), Size(824, 640)});
    const std::vector<LayoutRect> expected = {
        {0, 0, 640, 480},       // top-left
        {640, 0, 450, 350},     // right of the main window
        {1090, 0, 280, 280},    // right of the viewer
        {1370, 0, 280, 180},    // right of the gesture lister
        {640, 350, 896, 310},   // under the viewer, the first corner where it fits
        {0, 660, 942, 296},     // under the main window and the event lister
        {1096, 440, 824, 640},  // no room left: where it covers least, wholly on the screen
    };
    ASSERT_EQ(placed.size(), expected.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(placed[i], expected[i]);
        EXPECT_TRUE(kScreen.Contains(placed[i]));
    }
}

// The same first start keeping room for the layer window that comes next, a Layer 1/2 or a
// Layer 3 (as large as they are shown): the Event Lister goes to the screen's bottom edge
// rather than under the viewer, and either layer then fits beside the others.
TEST(WindowLayout, FirstStartKeepsRoomForTheNextLayerWindow) {
    const LayoutRect segmentation = Size(824, 640);
    const LayoutRect gestures = Size(1073, 330);
    std::vector<LayoutRect> occupied{{0, 0, 640, 480}};
    std::vector<LayoutRect> placed;
    for (const LayoutRect& size :
         {Size(450, 350), Size(280, 280), Size(280, 180), Size(925, 310)}) {
        placed.push_back(PlaceBesideKeepingRoom(kScreen, size.width, size.height, occupied,
                                                {segmentation, gestures}));
        occupied.push_back(placed.back());
    }
    const std::vector<LayoutRect> expected = {
        {640, 0, 450, 350},
        {1090, 0, 280, 280},
        {1370, 0, 280, 180},
        {0, 770, 925, 310},  // under the main window it would leave the Layer 3 no room
    };
    EXPECT_EQ(placed, expected);
    for (const LayoutRect& layer : {segmentation, gestures}) {
        const LayoutRect next = PlaceBeside(kScreen, layer.width, layer.height, occupied);
        for (const LayoutRect& r : occupied) {
            EXPECT_FALSE(r.Intersects(next)) << layer.width;
        }
    }
    EXPECT_EQ(PlaceBeside(kScreen, 824, 640, occupied), (LayoutRect{1090, 280, 824, 640}));
    EXPECT_EQ(PlaceBeside(kScreen, 1073, 330, occupied), (LayoutRect{640, 350, 1073, 330}));

    // Where no free spot keeps the room, the spot is PlaceBeside's own.
    const std::vector<LayoutRect> full{{0, 0, 1000, 1080}};
    EXPECT_EQ(PlaceBesideKeepingRoom(kScreen, 300, 200, full, {Size(900, 900)}),
              (LayoutRect{1000, 0, 300, 200}));
}

TEST(WindowLayout, OnlyAPlaceOffEveryScreenIsStale) {
    const std::vector<LayoutRect> screens = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    EXPECT_TRUE(OverlapsAnyScreen({100, 200, 640, 480}, screens));
    EXPECT_TRUE(OverlapsAnyScreen({3100, 900, 450, 350}, screens)) << "partly on the second";
    EXPECT_FALSE(OverlapsAnyScreen({-3000, 0, 824, 640}, screens));
    EXPECT_FALSE(OverlapsAnyScreen({2000, 1024, 450, 350}, screens)) << "just below the second";
    EXPECT_FALSE(OverlapsAnyScreen({-450, 0, 450, 350}, screens)) << "touching is not on it";
}

TEST(WindowLayout, PlacementCases) {
    struct Case {
        std::string name;
        LayoutRect screen;
        LayoutRect size;
        std::vector<LayoutRect> occupied;
        LayoutRect expected;
    };
    const std::vector<Case> cases = {
        {"empty screen: its top-left corner",
         {100, 50, 800, 600},
         Size(200, 100),
         {},
         {100, 50, 200, 100}},
        {"beside a window when the row has room",
         kScreen,
         Size(300, 200),
         {{0, 0, 640, 480}},
         {640, 0, 300, 200}},
        {"under it when the row is full",
         {0, 0, 1000, 1000},
         Size(500, 200),
         {{0, 0, 640, 480}},
         {0, 480, 500, 200}},
        {"a window exactly as wide as what is left fits",
         {0, 0, 1000, 1000},
         Size(360, 100),
         {{0, 0, 640, 480}},
         {640, 0, 360, 100}},
        {"no room: never exactly over another window",
         {0, 0, 800, 600},
         Size(400, 300),
         {{0, 0, 800, 600}},
         {400, 0, 400, 300}},
        {"no room: where it covers least",
         {0, 0, 1000, 600},
         Size(400, 300),
         {{0, 0, 700, 600}},
         {600, 0, 400, 300}},
        {"larger than the screen: shrunk to it",
         {0, 0, 800, 600},
         Size(1000, 700),
         {},
         {0, 0, 800, 600}},
        {"second screen: its own origin",
         {1920, 0, 1280, 1024},
         Size(640, 480),
         {{0, 0, 640, 480}},
         {1920, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaceBeside(c.screen, c.size.width, c.size.height, c.occupied), c.expected);
    }
}

TEST(WindowLayout, StoredPlacesComeBackOntoAScreen) {
    const std::vector<LayoutRect> screens = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Case {
        std::string name;
        LayoutRect stored;
        LayoutRect expected;
    };
    const std::vector<Case> cases = {
        {"on a screen: kept", {100, 200, 640, 480}, {100, 200, 640, 480}},
        {"on the second screen: kept", {2000, 100, 450, 350}, {2000, 100, 450, 350}},
        {"off every screen: onto the first", {5000, 3000, 450, 350}, {1470, 730, 450, 350}},
        {"left of every screen", {-900, 10, 450, 350}, {0, 10, 450, 350}},
        {"partly off: pulled in", {1800, -40, 450, 350}, {1920, 0, 450, 350}},
        {"above the top: title bar brought back", {300, -200, 450, 350}, {300, 0, 450, 350}},
        {"larger than its screen: shrunk", {1920, 0, 2000, 1200}, {1920, 0, 1280, 1024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BringOnScreen(c.stored, screens, screens[0]), c.expected);
    }
}

}  // namespace
}  // namespace tavlo
