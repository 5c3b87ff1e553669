#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <QSettings>
#include <QString>

namespace tavlo {

// The program's settings live under QSettings("Ostrel Pelorn", "Tavlo"), which the
// application creates once and hands to whoever needs it.
inline constexpr const char* kSettingsOrganization = "Ostrel Pelorn";
inline constexpr const char* kSettingsApplication = "Tavlo";

// A window's place as the settings keep it: "<prefix>1" left, "<prefix>2" top, "<prefix>3"
// height, "<prefix>4" width, in section "Windows".
struct WindowPlacement {
    int left = 0;
    int top = 0;
    int height = 0;
    int width = 0;

    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

inline constexpr WindowPlacement kMainFramePlacement{0, 0, 480, 640};
inline constexpr WindowPlacement kVideoViewerPlacement{0, 0, 350, 450};

// Each value that is missing or not an integer takes its default; so does a height or width
// below 1, which would leave nothing of the window to grab.
WindowPlacement ReadPlacement(const QSettings& settings, const QString& prefix,
                              const WindowPlacement& defaults);
void WritePlacement(QSettings& settings, const QString& prefix, const WindowPlacement& placement);

// "Settings"/"SlideShowTime", the playback timer period in ms. Missing, not a number, or
// outside what the slide-show dialog accepts (0 to 9999): the default of 40.
inline constexpr std::uint32_t kDefaultSlideShowTime = 40;
std::uint32_t ReadSlideShowTime(const QSettings& settings);
void WriteSlideShowTime(QSettings& settings, std::uint32_t delay);

// The image buffer's budget of decoded pixels in bytes: "Settings"/"BufferMB" in MiB, or the
// environment variable TAVLO_BUFFER_MB, which wins for the run it is set in. A value that is
// missing, not a whole number or outside 1 to kMaxBufferMegabytes is passed over: the
// default is 1024 MiB.
inline constexpr std::uint32_t kDefaultBufferMegabytes = 1024;
inline constexpr std::uint32_t kMaxBufferMegabytes = 1u << 20;
std::size_t ReadBufferBudget(const QSettings& settings);

// "Settings"/"LastOpened": the local time of the latest start.
void WriteLastOpened(QSettings& settings, const std::string& startTime);

}  // namespace tavlo
