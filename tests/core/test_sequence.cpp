#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "document/CtavloDoc.h"
#include "layers/GestureEvent.h"
#include "layers/ListerRules.h"
#include "segmentation/SegMask.h"
#include "support/TestFiles.h"

using namespace tavlo;
using tavlo::test::MakePGM;
using tavlo::test::TempDir;

namespace {

class RecordingHost : public DocumentHost {
  public:
    void CreateToolWindows() override { calls.push_back("create"); }
    void RepaintViewer() override { calls.push_back("viewer"); }
    void SetMainTitle(const std::string& title) override { titles.push_back(title); }
    void UpdateAllViews() override { calls.push_back("views"); }

    std::vector<std::string> calls;
    std::vector<std::string> titles;
};

// A document over `n` made-up names; without a loader thread it decodes on the calling thread
// (and the files do not exist, so every picture is none).
void FillNames(CtavloDoc& doc, int n) {
    for (int i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "img%04d.pgm", i);
        doc.sequence.fileNames.push_back(name);
    }
    doc.sequence.sequenceDir = "/nonexistent/";
    doc.sequence.sequenceLoaded = true;
}

struct StepCase {
    int count;
    int from;
    bool next;
    int step;
    int expected;
};

TEST(Sequence, SteppingWrapsWithTrueModulo) {
    const StepCase cases[] = {
        {10, 9, true, 1, 0},         {10, 0, false, 1, 9},
        {5, 0, false, 19, 1},        {5, 4, true, 12, 1},
        {7, 3, true, -3, 0},         {7, 3, false, -5, 1},
        {3, 1, true, 2147483647, 2}, {3, 1, false, -2147483647 - 1, 0},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " images, from " << c.from
                                        << (c.next ? " next " : " previous ") << c.step);
        RecordingPrompter prompter;
        CtavloDoc doc(prompter, nullptr, false);
        FillNames(doc, c.count);
        doc.sequence.currentIndex = c.from;
        if (c.next) {
            doc.NextImage(c.step);
        } else {
            doc.PreviousImage(c.step);
        }
        EXPECT_EQ(doc.sequence.currentIndex, c.expected);
    }
}

TEST(Sequence, StepRetitlesRepaintsAndUpdates) {
    RecordingPrompter prompter;
    RecordingHost host;
    CtavloDoc doc(prompter, &host, false);
    FillNames(doc, 100);
    doc.sequence.currentIndex = 99;
    doc.NextImage(1);
    EXPECT_EQ(host.titles, std::vector<std::string>{"Tavlo - img0000.pgm - [0/99]"});
    EXPECT_EQ(host.calls, (std::vector<std::string>{"viewer", "views"}));
    doc.NextImage(7);
    EXPECT_EQ(host.titles.back(), "Tavlo - img0007.pgm - [7/99]");
    EXPECT_EQ(doc.sequence.currentImage, nullptr);  // the file does not exist
}

TEST(Sequence, SteppingWithoutSequenceReturnsAtOnce) {
    RecordingPrompter prompter;
    RecordingHost host;
    CtavloDoc doc(prompter, &host);
    doc.NextImage(1);
    doc.PreviousImage(3);
    EXPECT_EQ(doc.sequence.currentIndex, 0);
    EXPECT_TRUE(host.titles.empty());
    EXPECT_TRUE(host.calls.empty());
}

TEST(Sequence, BuildSequenceMatchesCaseSensitivelyAndSortsLikeAListing) {
    TempDir dir;
    for (const char* name : {"b.pgm", "a.pgm", "A.pgm", "c.PGM", "x.ppm", "a.pgm.bak", "img10.pgm",
                             "img9.pgm", "aB.pgm", "a_.pgm", "Img9.pgm"}) {
        dir.Write(name, "P5");
    }
    std::filesystem::create_directory(dir.Path() / "d.pgm");

    RecordingPrompter prompter;
    CtavloDoc doc(prompter, nullptr, false);
    std::vector<std::string> list{"kept"};
    EXPECT_TRUE(doc.sequence.Build(list, dir.DirWithSeparator(), "*.pgm"));
    // Folded, "_" sorts before "b" although "B" is below "_" in byte order.
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "A.pgm", "a.pgm", "a_.pgm", "aB.pgm", "b.pgm",
                                              "img10.pgm", "Img9.pgm", "img9.pgm"}));
    EXPECT_TRUE(prompter.messages.empty());

    std::vector<std::string> none;
    EXPECT_FALSE(doc.sequence.Build(none, dir.DirWithSeparator(), "*.tif"));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(prompter.messages, std::vector<std::string>{"No files of type *.tif in directory " +
                                                          dir.DirWithSeparator()});
}

TEST(Sequence, NamesSharingALongStartSortLikeAListing) {
    // Every name starts alike for more than a word's worth of bytes, so the order is decided
    // by the bytes after that: some differ only past another eight bytes, some only in case,
    // one is the start of another, one holds bytes above ASCII.
    TempDir dir;
    for (const char* name :
         {"sequence-take-0001-right.pgm", "sequence-take-0001-left.pgm",
          "SEQUENCE-take-0001-left.pgm", "sequence-take-0001.pgm", "sequence-take-0001.pgm.pgm",
          "sequence-take-0001-l\xc3\xa9"
          "ft.pgm",
          "sequence-take-0001-LEFT-~.pgm", "sequence-take-00010000000000-a.pgm",
          "sequence-take-00010000000000-B.pgm", "sequence-take-0002.pgm"}) {
        dir.Write(name, "P5");
    }
    EXPECT_EQ(ListSequence(dir.DirWithSeparator(), "*.pgm"),
              (std::vector<std::string>{
                  "sequence-take-0001-LEFT-~.pgm", "SEQUENCE-take-0001-left.pgm",
                  "sequence-take-0001-left.pgm",
                  "sequence-take-0001-l\xc3\xa9"
                  "ft.pgm",
                  "sequence-take-0001-right.pgm", "sequence-take-0001.pgm",
                  "sequence-take-0001.pgm.pgm", "sequence-take-00010000000000-a.pgm",
                  "sequence-take-00010000000000-B.pgm", "sequence-take-0002.pgm"}));
}

TEST(Sequence, LinksAreListedByWhatTheyLeadTo) {
    TempDir dir;
    dir.Write("a.pgm", "P5");
    std::filesystem::create_directory(dir.Path() / "folder.pgm");
    std::filesystem::create_directory_symlink(dir.Path() / "folder.pgm", dir.Path() / "d.pgm");
    std::filesystem::create_symlink(dir.Path() / "a.pgm", dir.Path() / "f.pgm");
    std::filesystem::create_symlink(dir.Path() / "missing", dir.Path() / "g.pgm");
    // A link to a folder is no image; a link to a file is one, and so is a link that leads
    // nowhere (it fails to decode like any broken image, and keeps the later indices stable).
    EXPECT_EQ(ListSequence(dir.DirWithSeparator(), "*.pgm"),
              (std::vector<std::string>{"a.pgm", "f.pgm", "g.pgm"}));
    EXPECT_TRUE(ListSequence(dir.DirWithSeparator() + "none/", "*.pgm").empty());
}

TEST(Sequence, MasksWrittenNextToTheirImagesAreNoImages) {
    TempDir dir;
    for (const char* name :
         {"a.pgm", "a.pgm_hand_bob_00.pgm", "a.pgm_hand_bob_00.pgm_x_y_01.pgm", "b.pgm",
          "b.pgm_a_b_03.pgm", "c_d.pgm", "c.pgm_.pgm", "z.ppm", "z.ppm_hand_bob_00.pgm"}) {
        dir.Write(name, "P5");
    }
    // "c.pgm" is no file of the listing, and "z.ppm" is of another type: their "masks" stay.
    EXPECT_EQ(ListSequence(dir.DirWithSeparator(), "*.pgm"),
              (std::vector<std::string>{"a.pgm", "b.pgm", "c.pgm_.pgm", "c_d.pgm",
                                        "z.ppm_hand_bob_00.pgm"}));
}

// Only a name in the exact shape a mask is written in leaves the listing; an image that merely
// starts with another image's name and "_" is an image. Mask names made by the mask writer
// itself stand beside hand-written ones, so that a change of its naming shows here.
TEST(Sequence, OnlyTheShapeOfAMaskNameLeavesTheListing) {
    const auto written = [](const char* layer, const char* person, int object) {
        return std::filesystem::path(MaskFileName("", "img0003.pgm", layer, person, object))
            .filename()
            .string();
    };
    struct Case {
        std::string name;
        bool mask;
    } const cases[] = {
        {"img0003.pgm_extra.pgm", false},
        {"img0003.pgm_extra_01.pgm", false},        // one "_" before the number, two are written
        {"img0003.pgm_Hands_anna_1.pgm", false},    // "%02i" never prints one digit
        {"img0003.pgm_Hands_anna_007.pgm", false},  // nor a leading zero beyond two digits
        {"img0003.pgm_Hands_anna_0x.pgm", false},
        {"img0003.pgm_Hands_anna_00.pgm.pgm", false},
        {"img0003.pgm_Hands_anna_00.pgm", true},
        {"img0003.pgm_Hands_anna_12345.pgm", true},
        {written("Hands", "anna", 0), true},
        {written("left_hand", "anna_b", 7), true},  // "_" inside the layer and person names
        {written("", "", 100), true},               // both names empty, a three-digit number
    };
    TempDir dir;
    dir.Write("img0003.pgm", "P5");
    for (const Case& c : cases) {
        dir.Write(c.name, "P5");
    }
    const std::vector<std::string> listed = ListSequence(dir.DirWithSeparator(), "*.pgm");
    for (const Case& c : cases) {
        EXPECT_EQ(std::count(listed.begin(), listed.end(), c.name), c.mask ? 0 : 1) << c.name;
    }
    EXPECT_EQ(listed.size(), 7u);
    EXPECT_EQ(listed.front(), "img0003.pgm");
}

TEST(Sequence, WildcardMatching) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } const cases[] = {
        {"*.pgm", "img0001.pgm", true},
        {"*.pgm", "img0001.PGM", false},
        {"*.pgm", ".pgm", true},
        {"*.pgm", "a.pgmx", false},
        {"*.PGM", "a.PGM", true},
        {"img?.pgm", "img1.pgm", true},
        {"img?.pgm", "img12.pgm", false},
        {"*", "", true},
        {"*.*.pgm", "a.b.pgm", true},
        {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
    }
}

TEST(Sequence, FindFileIndexIsExactAndFallsBackToZero) {
    RecordingPrompter prompter;
    CtavloDoc doc(prompter, nullptr, false);
    doc.sequence.fileNames = {"a.pgm", "b.pgm", "b.pgm", "c.pgm"};
    EXPECT_EQ(doc.sequence.FindFileIndex("b.pgm"), 1);
    EXPECT_EQ(doc.sequence.FindFileIndex("c.pgm"), 3);
    EXPECT_EQ(doc.sequence.FindFileIndex("C.pgm"), 0);
    EXPECT_EQ(doc.sequence.FindFileIndex("missing.pgm"), 0);
}

TEST(Sequence, BayerTogglesAndByteOrder) {
    RecordingPrompter prompter;
    CtavloDoc doc(prompter, nullptr, false);
    EXPECT_EQ(doc.sequence.bayerPattern, 3);
    doc.sequence.ToggleBayerPattern(3);  // choosing the checked "RG" turns demosaicing off
    EXPECT_EQ(doc.sequence.bayerPattern, 0);
    doc.sequence.ToggleBayerPattern(1);
    EXPECT_EQ(doc.sequence.bayerPattern, 1);
    doc.sequence.ToggleBayerPattern(4);
    EXPECT_EQ(doc.sequence.bayerPattern, 4);
    EXPECT_TRUE(doc.sequence.bigEndian);
    doc.sequence.SetBigEndian(true);
    EXPECT_TRUE(doc.sequence.bigEndian);
    doc.sequence.SetBigEndian(false);
    EXPECT_FALSE(doc.sequence.bigEndian);
    doc.sequence.ToggleAlwaysRotate();
    EXPECT_TRUE(doc.sequence.CurrentDecodeOptions().alwaysRotate);
}

std::vector<std::uint8_t> TinyPGM() {
    return MakePGM(4, 2, 255, {0, 1, 2, 3, 4, 5, 6, 7});
}

TEST(Sequence, OpenMakesTheDirectoryTheSequenceAndTheImageCurrent) {
    TempDir dir;
    for (int i = 0; i < 100; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "img%04d.pgm", i);
        dir.Write(name, TinyPGM());
    }
    dir.Write("notes.txt", "x");
    RecordingPrompter prompter;
    RecordingHost host;
    CtavloDoc doc(prompter, &host);
    ASSERT_TRUE(doc.OnOpenDocument(dir.DirWithSeparator() + "img0042.pgm"));
    EXPECT_TRUE(doc.sequence.sequenceLoaded);
    EXPECT_EQ(doc.sequence.fileNames.size(), 100u);
    EXPECT_EQ(doc.sequence.currentIndex, 42);
    EXPECT_EQ(doc.sequence.sequenceDir, dir.DirWithSeparator());
    EXPECT_EQ(doc.sequence.imageType, "pgm");
    ASSERT_NE(doc.sequence.currentImage, nullptr);
    EXPECT_EQ(doc.sequence.currentImage->Width(), 4);
    EXPECT_EQ(host.calls, std::vector<std::string>{"create"});
    EXPECT_TRUE(host.titles.empty());  // the title changes at the first step only

    // A second open rebuilds the list and decodes again with the options then in force.
    doc.sequence.ToggleAlwaysRotate();
    ASSERT_TRUE(doc.OnOpenDocument(dir.DirWithSeparator() + "img0007.pgm"));
    EXPECT_EQ(doc.sequence.currentIndex, 7);
    ASSERT_NE(doc.sequence.currentImage, nullptr);
    EXPECT_EQ(doc.sequence.currentImage->Width(), 2);
    EXPECT_TRUE(prompter.messages.empty());
}

TEST(Sequence, DecoderMessagesNameTheFileAndComeOncePerOpen) {
    TempDir dir;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "img000" + std::to_string(i) + ".pgm";
        if (i == 2) {
            dir.Write(name, std::string("P2\n2 1\n255\n1 2\n"));
        } else {
            dir.Write(name, TinyPGM());
        }
    }
    RecordingPrompter prompter;
    CtavloDoc doc(prompter);
    auto settle = [&](int entries) {
        for (int wait = 0; wait < 2000 && doc.sequence.buffer.Size() < entries; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(doc.sequence.buffer.Size(), entries);
    };
    const std::string message =
        "[readpgm] sorry pgm type not implemented\n" + dir.DirWithSeparator() + "img0002.pgm";

    // Opened directly, the broken file is decoded several times before the loader gives up on
    // it (the open's own request, then the neighbourhood); the user is told once.
    ASSERT_TRUE(doc.OnOpenDocument(dir.DirWithSeparator() + "img0002.pgm"));
    EXPECT_EQ(doc.sequence.currentImage, nullptr);
    settle(5);
    EXPECT_EQ(prompter.Messages(), std::vector<std::string>{message});

    // Reached by the read-ahead of another image, after another open: told once more.
    ASSERT_TRUE(doc.OnOpenDocument(dir.DirWithSeparator() + "img0000.pgm"));
    settle(4);  // 0 to 3
    EXPECT_EQ(prompter.Messages(), (std::vector<std::string>{message, message}));
}

TEST(Sequence, OpenTakesTheTypeFromTheNameAsWritten) {
    TempDir dir;
    dir.Write("a.PGM", TinyPGM());
    dir.Write("b.PGM", TinyPGM());
    dir.Write("c.pgm", TinyPGM());
    RecordingPrompter prompter;
    CtavloDoc doc(prompter);
    ASSERT_TRUE(doc.OnOpenDocument(dir.DirWithSeparator() + "b.PGM"));
    EXPECT_EQ(doc.sequence.imageType, "PGM");
    EXPECT_EQ(doc.sequence.fileNames, (std::vector<std::string>{"a.PGM", "b.PGM"}));
    EXPECT_EQ(doc.sequence.currentIndex, 1);
    // ".PGM" is not read as PGM by the decoder, and the platform reader cannot read it either.
    EXPECT_EQ(doc.sequence.currentImage, nullptr);
}

TEST(Sequence, FailedOpens) {
    TempDir dir;
    const std::string good = dir.Write("img0000.pgm", TinyPGM());
    const std::string locked = dir.Write("locked.pgm", TinyPGM());
    ::chmod(locked.c_str(), 0);
    const std::string noType = dir.Write("README", "text");
    const std::string tooLong = dir.DirWithSeparator() + std::string(250, 'x') + ".pgm";

    // A file that cannot be opened changes nothing: the sequence on screen stays loaded (its
    // annotations must still be offered for saving). A file that opens but leads to no images
    // has emptied the document first.
    struct Case {
        std::string path;
        std::string message;
        bool staysLoaded;
    };
    std::vector<Case> cases = {
        {dir.DirWithSeparator() + "missing.pgm",
         "Cannot open \"" + dir.DirWithSeparator() + "missing.pgm\": No such file or directory.",
         true},
        {dir.Path().string(), "Cannot open \"" + dir.Path().string() + "\": Is a directory.", true},
        {tooLong, "Cannot open \"" + tooLong + "\": the path is longer than 255 characters.", true},
        {noType, "No files of type *.DME in directory " + dir.DirWithSeparator(), false},
    };
    if (::geteuid() != 0) {  // root reads everything
        cases.push_back({locked, "Cannot open \"" + locked + "\": Permission denied.", true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        RecordingPrompter prompter;
        prompter.answers = {false};  // "Save before loading new sequence?" No
        CtavloDoc doc(prompter);
        ASSERT_TRUE(doc.OnOpenDocument(good));
        doc.model.AddListEntry(doc.model.Persons(), "unsaved");
        EXPECT_FALSE(doc.OnOpenDocument(c.path));
        EXPECT_EQ(doc.sequence.sequenceLoaded, c.staysLoaded);
        EXPECT_EQ(prompter.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(prompter.questions.size(), c.staysLoaded ? 0u : 1u);
        doc.NextImage(1);  // must not wait for anything
    }

    RecordingPrompter prompter;
    CtavloDoc doc(prompter);
    EXPECT_FALSE(doc.OnOpenDocument(dir.DirWithSeparator() + "missing.pgm"));
    EXPECT_FALSE(doc.sequence.sequenceLoaded);
}

// A host that answers the save-file dialog from a script.
class DialogHost : public RecordingHost {
  public:
    std::optional<std::string> AskSaveFileName(FileKind kind, const std::string& initial) override {
        asked.push_back(initial);
        kinds.push_back(kind);
        if (names.empty()) {
            return std::nullopt;
        }
        std::string name = names.front();
        names.erase(names.begin());
        return name;
    }
    void EndProgram() override { ended = true; }
    void AppendLayerMenuEntry(int id, const std::string& text) override {
        menu.push_back(std::to_string(id) + " " + text);
    }
    void RemoveLayerMenuEntries() override { menu.clear(); }

    std::vector<std::string> names;
    std::vector<std::string> asked;
    std::vector<FileKind> kinds;
    std::vector<std::string> menu;
    bool ended = false;
};

TEST(AnnotationFlow, SaveAsThenOpenTheAnnotationFile) {
    TempDir dir;
    dir.Write("img0000.pgm", TinyPGM());
    dir.Write("img0001.pgm", TinyPGM());
    RecordingPrompter prompter;
    DialogHost host;
    CtavloDoc doc(prompter, &host);
    ASSERT_TRUE(doc.OnOpenDocument(dir.DirWithSeparator() + "img0001.pgm"));
    doc.model.AddListEntry(doc.model.Persons(), "left hand");
    doc.model.AddListEntry(doc.model.Gestures(), "wave");
    doc.model.AddLayer(LayerType::Segmentation, "seg");
    Layer* layer = doc.model.AddLayer(LayerType::Gestures, "my layer");
    EXPECT_EQ(layer->GetCommandId(), 40002);
    EXPECT_EQ(doc.model.CurrentLayer(), layer);
    EXPECT_EQ(host.menu, (std::vector<std::string>{"40001 Anno1_seg", "40002 Anno3_my layer"}));
    layer->Events()->AddFromSelection(0, FrameRange{0, 1, true});

    // Save without a name asks for one; cancelling saves nothing and forgets the name.
    EXPECT_EQ(doc.Save(), CtavloDoc::SaveResult::Cancelled);
    EXPECT_TRUE(doc.annotationFileName.empty());
    const std::string file = dir.DirWithSeparator() + "notes.txt";
    host.names = {file};
    EXPECT_EQ(doc.Save(), CtavloDoc::SaveResult::Saved);
    EXPECT_EQ(doc.annotationFileName, file);
    std::string text;
    std::string error;
    ASSERT_TRUE(ReadTextFile(file, text, error));
    EXPECT_EQ(text, doc.FormatAnnotations());
    EXPECT_EQ(text.substr(0, 23), "#PATH ./\n#TYPE pgm\n\n#Pe");

    // Opening the file over the loaded sequence, just saved: nothing to ask; emptied, read
    // back.
    ASSERT_TRUE(doc.OnOpenDocument(file));
    EXPECT_EQ(prompter.questions, std::vector<std::string>{});
    EXPECT_TRUE(doc.sequence.sequenceLoaded);
    EXPECT_EQ(doc.sequence.currentIndex, 0);
    EXPECT_EQ(doc.model.Persons().Entries(), std::vector<std::string>{"left_hand"});
    ASSERT_EQ(doc.model.Layers().size(), 2u);
    EXPECT_EQ(doc.model.Layers()[1]->GetName(), "my layer");
    EXPECT_EQ(doc.model.Layers()[1]->GetCommandId(), 40002);  // numbering restarted
    EXPECT_FALSE(doc.model.Layers()[0]->IsLayerVisible());
    EXPECT_TRUE(doc.model.Layers()[1]->IsLayerVisible());
    EXPECT_EQ(doc.model.Layers()[1]->Events()->Count(), 1);
    EXPECT_EQ(doc.FormatAnnotations(), text.replace(text.find("seg 1 0 1"), 9, "seg 1 0 0"));
    EXPECT_TRUE(prompter.messages.empty());
}

TEST(AnnotationFlow, SaveAsAddsTxtToANameWithoutExtensionSoThatItOpensAgain) {
    const std::pair<const char*, const char*> names[] = {
        {"study1", "study1.txt"},         {"notes.txt", "notes.txt"},
        {"study1.v2", "study1.v2"},       {"/data/run.3/study1", "/data/run.3/study1.txt"},
        {".hidden", ".hidden.txt"},       {"/data/x.y/", "/data/x.y/.txt"},
    };
    for (const auto& [typed, written] : names) {
        EXPECT_EQ(WithAnnotationExtension(typed), written) << typed;
    }

    TempDir dir;
    dir.Write("img0000.pgm", TinyPGM());
    RecordingPrompter prompter;
    DialogHost host;
    CtavloDoc doc(prompter, &host);
    ASSERT_TRUE(doc.OnOpenDocument(dir.DirWithSeparator() + "img0000.pgm"));
    doc.model.AddLayer(LayerType::Gestures, "arm");
    host.names = {dir.DirWithSeparator() + "study1"};
    ASSERT_EQ(doc.SaveAs(), CtavloDoc::SaveResult::Saved);
    EXPECT_EQ(doc.annotationFileName, dir.DirWithSeparator() + "study1.txt");
    prompter.answers = {false};
    ASSERT_TRUE(doc.OnOpenDocument(dir.DirWithSeparator() + "study1.txt"));
    ASSERT_EQ(doc.model.Layers().size(), 1u);
    EXPECT_EQ(doc.model.Layers()[0]->GetName(), "arm");
    EXPECT_TRUE(prompter.messages.empty());
}

TEST(AnnotationFlow, AFailedSaveStopsTheExitAndTheOpen) {
    TempDir dir;
    const std::string image = dir.Write("img0000.pgm", TinyPGM());
    RecordingPrompter prompter;
    DialogHost host;
    CtavloDoc doc(prompter, &host);
    ASSERT_TRUE(doc.OnOpenDocument(image));
    doc.model.AddListEntry(doc.model.Persons(), "unsaved");
    doc.annotationFileName = dir.DirWithSeparator() + "no/such/dir/notes.txt";

    prompter.answers = {true};  // "Save before exit?" Yes, and the save fails
    EXPECT_FALSE(doc.CloseAndExit());
    EXPECT_FALSE(host.ended);
    EXPECT_TRUE(doc.sequence.buffer.LoaderRunning());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].substr(0, 12), "Cannot save ");

    prompter.answers = {true};
    EXPECT_FALSE(doc.OnOpenDocument(image));
    EXPECT_TRUE(doc.sequence.sequenceLoaded);

    // Cancelling the Save As dialog at the prompt goes on, as does answering No.
    doc.annotationFileName.clear();
    prompter.answers = {true};
    EXPECT_TRUE(doc.OnOpenDocument(image));
    doc.model.AddListEntry(doc.model.Persons(), "unsaved");
    prompter.answers = {false};
    EXPECT_TRUE(doc.CloseAndExit());
    EXPECT_TRUE(host.ended);
    EXPECT_FALSE(doc.sequence.buffer.LoaderRunning());
    EXPECT_EQ(prompter.questions.back(), "Save before exit?");
}

// After "Cannot save ..." the name that failed is forgotten: the next Save writes where the
// document saved before, or asks for a name when it never had one.
TEST(AnnotationFlow, AFailedSaveAsKeepsTheNameItHadBefore) {
    TempDir dir;
    const std::string image = dir.Write("img0000.pgm", TinyPGM());
    std::filesystem::create_directory(dir.Path() / "taken.txt");
    const std::string failing[] = {dir.DirWithSeparator() + "no/such/dir/notes.txt",
                                   dir.DirWithSeparator() + "taken.txt"};
    for (const std::string& before : {std::string(), dir.DirWithSeparator() + "notes.txt"}) {
        for (const std::string& target : failing) {
            SCOPED_TRACE(before + " -> " + target);
            RecordingPrompter prompter;
            DialogHost host;
            CtavloDoc doc(prompter, &host, false);
            ASSERT_TRUE(doc.OnOpenDocument(image));
            doc.annotationFileName = before;

            host.names = {target};
            EXPECT_EQ(doc.SaveAs(), CtavloDoc::SaveResult::Failed);
            ASSERT_EQ(prompter.messages.size(), 1u);
            EXPECT_EQ(prompter.messages[0].rfind("Cannot save \"" + target + "\": ", 0), 0u);
            EXPECT_EQ(doc.annotationFileName, before);

            host.asked.clear();
            EXPECT_EQ(doc.Save(), before.empty() ? CtavloDoc::SaveResult::Cancelled
                                                 : CtavloDoc::SaveResult::Saved);
            EXPECT_EQ(host.asked.size(), before.empty() ? 1u : 0u);
            EXPECT_EQ(prompter.messages.size(), 1u);
            EXPECT_EQ(std::filesystem::is_regular_file(dir.DirWithSeparator() + "notes.txt"),
                      !before.empty());
            std::filesystem::remove(dir.DirWithSeparator() + "notes.txt");
        }
    }
}

// An annotation file with every position into the two lists replaced by the entry it names
// ("?" for none) and the lists themselves left out: what the records mean.
std::string RecordsByName(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> persons;
    std::vector<std::string> gestures;
    auto name = [](const std::vector<std::string>& list, const std::string& index) {
        const int i = std::stoi(index);
        return i >= 0 && std::size_t(i) < list.size() ? list[std::size_t(i)] : "?";
    };
    std::string out;
    std::string section;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind('#', 0) == 0) {
            section = line == "#ENDLIST" ? "" : line;
            out += line + "\n";
            continue;
        }
        std::istringstream fields(line);
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
        if (section == "#Person_Modality_List" || section == "#Action_Gesture_List") {
            (section == "#Person_Modality_List" ? persons : gestures).push_back(f.at(1));
        } else if (section == "#Annotation_Layers") {
            out += f.at(0) + " " + f.at(1) + " " + f.at(2) + " " + name(persons, f.at(3)) + " " +
                   f.at(4) + "\n";
        } else if (section == "#EVENTLIST") {
            out += f.at(0) + " " + f.at(1) + " " + name(persons, f.at(2)) + " " +
                   name(gestures, f.at(3)) + " " + f.at(4) + " " + f.at(5) + " " + f.at(6) + " " +
                   f.at(7) + "\n";
        } else {
            out += line + "\n";
        }
    }
    return out;
}

// Layers keep their person/modality and events their gesture/action as a position in a sorted
// list; adding a name that sorts before them must not make them name another entry.
TEST(AnnotationFlow, AddingAndDeletingListEntriesKeepsWhatRecordsName) {
    TempDir dir;
    for (int i = 0; i < 4; ++i) {
        dir.Write("img000" + std::to_string(i) + ".pgm", TinyPGM());
    }
    RecordingPrompter prompter;
    DialogHost host;
    CtavloDoc doc(prompter, &host, false);
    ASSERT_TRUE(doc.OnOpenDocument(dir.DirWithSeparator() + "img0000.pgm"));

    // A fresh session: the layer has the default person 0 while the list is still empty, so it
    // names no one, and goes on naming no one once names are typed.
    Layer* hands = doc.model.AddLayer(LayerType::Gestures, "hands");
    EXPECT_EQ(doc.model.AddListEntry(doc.model.Persons(), "subject"), 0);
    EXPECT_EQ(hands->GetModality(), 1);
    EXPECT_EQ(doc.model.Persons().EntryName(hands->GetModality()), "");
    EXPECT_EQ(hands->Events()->Count(), 0);

    EXPECT_EQ(doc.model.AddListEntry(doc.model.Gestures(), "point"), 0);
    EXPECT_EQ(doc.model.AddListEntry(doc.model.Gestures(), "wave"), 1);
    doc.model.AddListEntry(doc.model.Persons(), "mary");
    hands->SetModality(1, doc.model.Persons());                                // "subject"
    doc.model.AddLayer(LayerType::Segmentation, "outline")->SetModality(0, doc.model.Persons());  // "mary"
    hands->Events()->Append(GestureEvent{{0, 1, true}, {1, 1, true}, 1});
    hands->Events()->Append(GestureEvent{{2, 3, true}, {2, 2, true}, 0});
    hands->Events()->Append(GestureEvent{{3, 3, true}, {3, 3, true}, 5});  // names no entry
    const std::string file = dir.DirWithSeparator() + "codes.txt";
    host.names = {file};
    ASSERT_EQ(doc.SaveAs(), CtavloDoc::SaveResult::Saved);

    // Read back, the lists are unlocked: names go in before, between and after the entries.
    prompter.answers = {false};
    ASSERT_TRUE(doc.OnOpenDocument(file));
    ASSERT_FALSE(doc.model.Persons().IsLocked());
    ASSERT_FALSE(doc.model.Gestures().IsLocked());
    const std::string saved = doc.FormatAnnotations();
    for (const char* name : {"Adam", "nina", "zed"}) {
        doc.model.AddListEntry(doc.model.Persons(), name);
        doc.model.AddListEntry(doc.model.Gestures(), name);
    }
    EXPECT_EQ(doc.model.Persons().Entries(),
              (std::vector<std::string>{"Adam", "mary", "nina", "subject", "zed"}));
    EXPECT_EQ(doc.model.Gestures().Entries(),
              (std::vector<std::string>{"Adam", "nina", "point", "wave", "zed"}));
    ASSERT_EQ(doc.Save(), CtavloDoc::SaveResult::Saved);
    std::string text;
    std::string error;
    ASSERT_TRUE(ReadTextFile(file, text, error));
    EXPECT_NE(text, saved);
    EXPECT_EQ(RecordsByName(text), RecordsByName(saved));
    const std::string named = RecordsByName(text);
    for (const char* record :
         {"01 outline 1 mary 0\n",
          "0000 00 subject wave img0000.pgm img0001.pgm img0001.pgm img0001.pgm\n",
          "0001 00 subject point img0002.pgm img0002.pgm img0002.pgm img0003.pgm\n",
          "0002 00 subject ? img0003.pgm img0003.pgm img0003.pgm img0003.pgm\n"}) {
        EXPECT_NE(named.find(record), std::string::npos) << record << named;
    }

    // An entry something refers to stays; entries nothing refers to go, and the positions
    // close up behind them: the file is then exactly what was saved first.
    const struct {
        const NameList* list;
        const char* name;
        const char* message;
    } deletions[] = {
        {&doc.model.Persons(), "mary", "mary is in use."},
        {&doc.model.Persons(), "subject", "subject is in use."},
        {&doc.model.Gestures(), "wave", "wave is in use."},
        {&doc.model.Gestures(), "point", "point is in use."},
        {&doc.model.Persons(), "Adam", nullptr},
        {&doc.model.Persons(), "nina", nullptr},
        {&doc.model.Persons(), "zed", nullptr},
        {&doc.model.Gestures(), "Adam", nullptr},
        {&doc.model.Gestures(), "nina", nullptr},
        {&doc.model.Gestures(), "zed", nullptr},
    };
    for (const auto& d : deletions) {
        SCOPED_TRACE(d.name);
        prompter.messages.clear();
        const auto& entries = d.list->Entries();
        const int index = int(std::find(entries.begin(), entries.end(), d.name) - entries.begin());
        EXPECT_EQ(doc.model.DeleteListEntry(*d.list, index), d.message == nullptr);
        EXPECT_EQ(prompter.messages, d.message == nullptr ? std::vector<std::string>{}
                                                          : std::vector<std::string>{d.message});
    }
    EXPECT_EQ(doc.FormatAnnotations(), saved);

    // A locked list still takes a name, and every layer keeps its person; it loses none.
    doc.model.SetCurrentLayer(doc.model.Layers()[0]);
    doc.model.ApplyPersonEntry(1);  // "subject", as it was
    std::vector<std::string> persons;
    for (const auto& layer : doc.model.Layers()) {
        persons.push_back(doc.model.Persons().EntryName(layer->GetModality()));
    }
    EXPECT_EQ(persons, (std::vector<std::string>{"subject", "mary"}));
    EXPECT_EQ(doc.model.AddListEntry(doc.model.Persons(), "Aaron"), 0);
    EXPECT_EQ(doc.model.Persons().Entries(), (std::vector<std::string>{"Aaron", "mary", "subject"}));
    for (std::size_t i = 0; i < doc.model.Layers().size(); ++i) {
        EXPECT_EQ(doc.model.Persons().EntryName(doc.model.Layers()[i]->GetModality()), persons[i]);
    }
    EXPECT_FALSE(doc.model.DeleteListEntry(doc.model.Persons(), 0));
    EXPECT_FALSE(doc.model.DeleteListEntry(doc.model.Persons(), 1));
    doc.model.UndoStack().undo();
    EXPECT_EQ(doc.FormatAnnotations(), saved);
}

TEST(AnnotationFlow, ClosingWithoutSequenceAsksNothing) {
    RecordingPrompter prompter;
    DialogHost host;
    CtavloDoc doc(prompter, &host);
    EXPECT_TRUE(doc.CloseAndExit());
    EXPECT_TRUE(prompter.questions.empty());
    EXPECT_TRUE(host.ended);
}

TEST(Sequence, TitleText) {
    RecordingPrompter prompter;
    CtavloDoc doc(prompter, nullptr, false);
    FillNames(doc, 100);
    doc.sequence.currentIndex = 7;
    EXPECT_EQ(doc.TitleText(), "Tavlo - img0007.pgm - [7/99]");
}

}  // namespace

namespace {

TEST(AnnotationFlow, RestoreReplacesTheAnnotationsOfTheLoadedSequence) {
    TempDir dir;
    dir.Write("img0000.pgm", TinyPGM());
    dir.Write("img0001.pgm", TinyPGM());
    RecordingPrompter prompter;
    DialogHost host;
    CtavloDoc doc(prompter, &host);
    ASSERT_TRUE(doc.OnOpenDocument(dir.DirWithSeparator() + "img0001.pgm"));
    doc.model.AddListEntry(doc.model.Persons(), "p");
    doc.model.AddListEntry(doc.model.Gestures(), "g");
    doc.model.AddLayer(LayerType::Gestures, "kept")->Events()->AddFromSelection(0, FrameRange{0, 1, true});
    // The state as a recovery file elsewhere holds it: the full sequence directory.
    const std::string saved = doc.FormatAnnotationsFor("/recovery/place/r.txt");
    EXPECT_EQ(saved.rfind("#PATH " + dir.DirWithSeparator() + "\n", 0), 0u);

    doc.model.DeleteAllLayers();
    doc.model.AddLayer(LayerType::Segmentation, "scratch");
    doc.annotationFileName = "/somewhere/notes.txt";
    ASSERT_TRUE(doc.RestoreAnnotations(saved));
    EXPECT_TRUE(doc.sequence.sequenceLoaded);
    EXPECT_EQ(doc.sequence.currentIndex, 1);
    EXPECT_EQ(doc.annotationFileName, "/somewhere/notes.txt");
    ASSERT_EQ(doc.model.Layers().size(), 1u);
    EXPECT_EQ(doc.model.Layers()[0]->GetName(), "kept");
    EXPECT_EQ(doc.FormatAnnotationsFor("/recovery/place/r.txt"), saved);
    EXPECT_EQ(host.menu, std::vector<std::string>{"40001 Anno3_kept"});
}

}  // namespace
