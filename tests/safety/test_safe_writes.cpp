/*
 * Checks that a save either replaces the whole file or leaves the old one untouched, with no
 * temporary file left beside it and the reason told to the user. A table of file kinds runs each
 * writer against a fault at each step of a write, and then without one. Further tests use real
 * conditions: a full disk, a read-only mount, a folder or link at the target, and a save killed
 * halfway. Nearly all of them compare the complete listing of a folder, so source images and other
 * inputs are kept out of the folder being checked.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>

#include "ExportTestTools.h"
#include "SafetyTools.h"
#include "annotation/ElanExport.h"
#include "annotation/Recovery.h"
#include "document/CtavloDoc.h"
#include "platform/AtomicFile.h"
#include "platform/Prompter.h"
#include "segmentation/SegMask.h"
#include "support/TestFiles.h"

using namespace tavlo;
using namespace tavlo::test;
namespace fs = std::filesystem;

namespace {

// Differs from what the writers produce, so comparing a file with it shows whether the file was
// replaced.
const std::string kOldBytes = "the file as it was before\n";

// Answers every file dialog with one path.
class SaveHost : public DocumentHost {
  public:
    std::optional<std::string> AskSaveFileName(FileKind, const std::string&) override {
        return path;
    }
    std::string path;
};

// A document of three images in `dir` with one person and one gesture: enough that every
// writer has something to write.
void FillDocument(CtavloDoc& doc, const TempDir& dir) {
    // Only names are added and no image is created. A caller whose writer or program reads the
    // images has to write them itself.
    for (int i = 0; i < 3; ++i) {
        doc.sequence.fileNames.push_back("img000" + std::to_string(i) + ".pgm");
    }
    doc.sequence.sequenceDir = dir.DirWithSeparator();
    doc.sequence.imageType = "pgm";
    doc.sequence.sequenceLoaded = true;
    // Typed in, as the listers do: the document then holds changes that are not saved.
    doc.model.AddListEntry(doc.model.Persons(), "subject1");
    doc.model.AddListEntry(doc.model.Gestures(), "point");
}

// One kind of file and how the program writes it. `write` writes to `target` with `fault` and
// returns what the user is told; `expected` is that text for a failure with `reason`.
struct FileKind {
    const char* name;
    // Without a fault the function has to write the file and return either an empty text or the
    // message for a saved mask. Each call builds its own document, so nothing carries over from
    // one step to the next.
    std::function<std::string(const TempDir& dir, const std::string& target,
                              std::optional<WriteFault> fault)>
        write;
    std::function<std::string(const std::string& target, const std::string& reason)> expected;
};

// No messages give an empty text, and two give "a|b". A writer that reports one failure twice
// therefore does not match the single expected text.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += (text.empty() ? "" : "|") + line;
    }
    return text;
}

std::vector<FileKind> FileKinds() {
    return {
        {"annotation file",
         [](const TempDir& dir, const std::string& target, std::optional<WriteFault> fault) {
             RecordingPrompter prompter;
             CtavloDoc doc(prompter, nullptr, false);
             FillDocument(doc, dir);
             doc.annotationFileName = target;
             doc.writeFault = fault;
             const CtavloDoc::SaveResult result = doc.Save();
             // Holds in both directions: a fault has to make the save fail, and without one it
             // must not fail.
             EXPECT_EQ(result == CtavloDoc::SaveResult::Failed, fault.has_value());
             if (fault) {
                 // Still unsaved: the exit prompt's "Yes" tries again, fails again and stays.
                 prompter.answers = {true};
                 EXPECT_FALSE(doc.CloseAndExit());
                 EXPECT_EQ(prompter.questions, std::vector<std::string>{"Save before exit?"});
                 EXPECT_EQ(prompter.messages.size(), 2u);
                 // The save and the retry at exit each left a message. Only the first is kept,
                 // since the caller compares the result with one failure text.
                 prompter.messages.resize(1);
             }
             return Joined(prompter.messages);
         },
         [](const std::string& target, const std::string& reason) {
             return "Cannot save \"" + target + "\": " + reason + ".";
         }},
        {"PETS export",
         [](const TempDir& dir, const std::string& target, std::optional<WriteFault> fault) {
             RecordingPrompter prompter;
             SaveHost host;
             // ExportPets gets its file name from the host, so the path is set before the call.
             host.path = target;
             CtavloDoc doc(prompter, &host, false);
             FillDocument(doc, dir);
             doc.writeFault = fault;
             doc.ExportPets();
             return Joined(prompter.messages);
         },
         [](const std::string& target, const std::string& reason) {
             return "Cannot save \"" + target + "\": " + reason + ".";
         }},
        {"recovery file",
         [](const TempDir&, const std::string& target, std::optional<WriteFault> fault) {
             std::mutex mutex;
             std::condition_variable told;
             std::string message;
             // The message is guarded by a mutex because the callback may run on another thread.
             // The mutex, condition variable and text are declared before the writer, so they are
             // destroyed after it and a late callback still finds them. The lock taken further
             // down is released before the writer is destroyed.
             RecoveryWriter writer([&](const std::string& text) {
                 std::lock_guard lock(mutex);
                 message = text;
                 told.notify_all();
             });
             // The fault and the target are set before Submit, so they are in place by the time
             // the text is written.
             writer.SetWriteFault(fault);
             writer.SetTarget(target);
             writer.Submit("#PATH ./\n");
             writer.Flush();
             std::unique_lock lock(mutex);
             if (fault) {
                 // The condition is tested before waiting, so a message that came during Flush is
                 // not missed. After 20 seconds the text is still empty and the comparison in the
                 // test fails, instead of the test hanging.
                 told.wait_for(lock, std::chrono::seconds(20), [&] { return !message.empty(); });
             } else {
                 EXPECT_EQ(writer.WriteCount(), 1);
             }
             return message;
         },
         [](const std::string& target, const std::string& reason) {
             return "Cannot write the recovery file " + target + ": " + reason;
         }},
        {"ELAN export",
         [](const TempDir& dir, const std::string& target, std::optional<WriteFault> fault) {
             RecordingPrompter prompter;
             CtavloDoc doc(prompter, nullptr, false);
             FillDocument(doc, dir);
             ElanInput input;
             input.persons = &doc.model.Persons();
             input.gestures = &doc.model.Gestures();
             input.imageCount = 3;
             std::string error;
             const bool ok = WriteElanFile(target, input, error, WriteOptions{false, fault});
             // This writer reports through its result and the error text rather than the prompter,
             // so success is turned into an empty text below.
             EXPECT_EQ(ok, !fault.has_value());
             return ok ? std::string() : error;
         },
         [](const std::string&, const std::string& reason) { return reason; }},
        {"COCO export",
         [](const TempDir&, const std::string& target, std::optional<WriteFault> fault) {
             RecordingPrompter prompter;
             SaveHost host;
             host.path = target;
             CtavloDoc doc(prompter, &host, false);
             // The images are decoded for their sizes; they live apart from the target.
             TempDir images;
             // The tests expect the target to be the only entry in its folder, so images written
             // there would make the listing differ.
             FillDocument(doc, images);
             for (const std::string& name : doc.sequence.fileNames) {
                 // Each image is 4 by 3, so it needs 12 samples, here all of value 9.
                 images.Write(name, MakePGM(4, 3, 255, std::vector<int>(12, 9)));
             }
             SegStore* store = doc.model.AddLayer(LayerType::Segmentation, "hand")->Segmentation();
             SegObject object;
             // A triangle whose points stay within the 4 by 3 image: x runs from 0 to 3 and y from
             // 0 to 2.
             object.contours.push_back(Contour{{{0, 0, 0}, {3, 0, 0}, {3, 2, 0}}, false});
             store->objects.push_back(object);
             doc.writeFault = fault;
             doc.ExportCoco();
             return Joined(prompter.messages);
         },
         [](const std::string& target, const std::string& reason) {
             return "Cannot save \"" + target + "\": " + reason + ".";
         }},
        {"mask",
         [](const TempDir& dir, const std::string&, std::optional<WriteFault> fault) {
             // The target argument is ignored because the name is built from the fields set here.
             // They have to agree with TargetName, or the test would look at a different file from
             // the one written.
             RecordingPrompter prompter;
             MaskSaveTarget mask;
             mask.sequenceDir = dir.DirWithSeparator();
             mask.fileNames = {"img0000.pgm"};
             mask.layerName = "hand";
             mask.personName = "subject1";
             mask.width = 4;
             mask.height = 3;
             mask.writeFault = fault;
             SaveMasks({SegObject{}}, 0, mask, prompter);
             return Joined(prompter.messages);
         },
         [](const std::string& target, const std::string& reason) {
             return "Segmentation mask not saved:\n" + target + "\n" + reason;
         }},
    };
}

// The mask commands choose their own file name.
std::string TargetName(const FileKind& kind, const TempDir& dir) {
    // The name joins the image img0000.pgm, the layer hand, the person subject1 and the number 00.
    // Changing one of these in the mask row means changing it here too.
    return std::string(kind.name) == "mask"
               ? dir.DirWithSeparator() + "img0000.pgm_hand_subject1_00.pgm"
               : (dir.Path() / "target").string();
}

// Runs in parallel with kStepNames: the same index must mean the same step in both. The names are
// also the values given to the command line tool to choose its failing step.
const WriteStep kSteps[] = {WriteStep::Open, WriteStep::Write, WriteStep::Sync, WriteStep::Close,
                            WriteStep::Rename};
const char* const kStepNames[] = {"open", "write", "sync", "close", "rename"};

// Six kinds of file and five steps make 30 runs, each in a fresh folder where the old file already
// exists.
TEST(SafeWrites, EveryWriterKeepsTheOldFileWhenAnyStepFails) {
    for (const FileKind& kind : FileKinds()) {
        for (std::size_t s = 0; s < std::size(kSteps); ++s) {
            SCOPED_TRACE(std::string(kind.name) + ", failing " + kStepNames[s]);
            TempDir dir;
            const std::string target = TargetName(kind, dir);
            dir.Write(fs::path(target).filename().string(), kOldBytes);
            // The same error is injected at each step, even where a real disk would not give it,
            // so one expected reason serves the whole table.
            const std::string told = kind.write(dir, target, WriteFault{kSteps[s], ENOSPC});
            EXPECT_EQ(told, kind.expected(target, "No space left on device"));
            EXPECT_EQ(ReadFile(target), kOldBytes);
            // An exact listing also catches a temporary file that a failed step left behind.
            EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{fs::path(target).filename()});
        }
    }
}

// The same writers without a fault really replace the file: the table above would pass for a
// writer that never wrote at all.
TEST(SafeWrites, EveryWriterReplacesTheFileWhenNothingFails) {
    for (const FileKind& kind : FileKinds()) {
        SCOPED_TRACE(kind.name);
        TempDir dir;
        const std::string target = TargetName(kind, dir);
        dir.Write(fs::path(target).filename().string(), kOldBytes);
        const std::string told = kind.write(dir, target, std::nullopt);
        // Success is either silent or, for a mask, told with its own message; other text means
        // that something failed.
        EXPECT_TRUE(told.empty() || told == kMaskSavedMessage) << told;
        const std::string now = ReadFile(target);
        EXPECT_NE(now, kOldBytes);
        // A file that was merely truncated would also differ from the old bytes, so it must have
        // content as well.
        EXPECT_FALSE(now.empty());
        EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{fs::path(target).filename()});
    }
}

// A PPM the decode command can read.
std::string WriteInputImage(const TempDir& dir) {
    // Two pixels side by side, one red and one blue.
    return dir.Write("in.ppm", MakePPM(2, 1, 255, {255, 0, 0, 0, 0, 255}));
}

TEST(SafeWrites, TheCommandLineToolKeepsTheOldFileWhenAnyStepFails) {
    // The input has a folder of its own, so the target's folder should hold out.ppm and nothing
    // else.
    TempDir input;
    const std::string image = WriteInputImage(input);
    for (std::size_t s = 0; s < std::size(kSteps); ++s) {
        SCOPED_TRACE(kStepNames[s]);
        TempDir dir;
        const std::string target = dir.Write("out.ppm", kOldBytes);
        // The tool is a separate program, so the fault is passed through the environment and has
        // to be set before RunProgram. The variable is restored at the end of each round.
        const ScopedEnv fault("TAVLO_TEST_WRITE_FAULT", kStepNames[s]);
        const RunResult run = RunProgram(TAVLO_CLI, {"decode", image, target, "--bayer", "none"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        // A fault chosen through the environment is reported as an input/output error, not as the
        // full disk used in the table above.
        EXPECT_EQ(run.err, "Cannot save \"" + target + "\": Input/output error.\n");
        EXPECT_EQ(ReadFile(target), kOldBytes);
        EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"out.ppm"});
    }
}

// A sequence of three images with an annotation file: what `tavlo-cli eaf` exports.
std::string WriteAnnotated(const TempDir& dir) {
    // Returns the path of the annotation file. The images are really written here, one pixel each,
    // because another program will open the sequence.
    RecordingPrompter prompter;
    CtavloDoc doc(prompter, nullptr, false);
    FillDocument(doc, dir);
    for (const std::string& name : doc.sequence.fileNames) {
        dir.Write(name, MakePGM(1, 1, 255, {7}));
    }
    const std::string path = (dir.Path() / "ann.txt").string();
    doc.annotationFileName = path;
    EXPECT_EQ(doc.Save(), CtavloDoc::SaveResult::Saved);
    return path;
}

TEST(SafeWrites, AFullDiskIsReportedAndTheOldFileStays) {
    // A small size lets Fill use up the space with a few writes of 4096 bytes.
    ScratchMount disk(64);
    if (!disk.Mounted()) {
        GTEST_SKIP() << "needs a 64 KiB tmpfs: " << disk.Reason();
    }
    // Both files exist before the disk fills, as after an earlier save.
    const std::string annotation = (disk.Path() / "ann.txt").string();
    const std::string elan = (disk.Path() / "out.eaf").string();
    for (const std::string& path : {annotation, elan}) {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs(kOldBytes.c_str(), file);
        std::fclose(file);
    }
    std::string reason;
    ASSERT_TRUE(disk.Fill(reason)) << reason;
    // The filler belongs to the expected listing. A temporary file from either failed save would
    // show up as a fourth name.
    const std::set<std::string> listing{"ann.txt", "filler", "out.eaf"};

    // The sequence lives outside the full disk, so only the writing of the target can run out of
    // space.
    TempDir sequence;
    RecordingPrompter prompter;
    CtavloDoc doc(prompter, nullptr, false);
    FillDocument(doc, sequence);
    doc.annotationFileName = annotation;
    EXPECT_EQ(doc.Save(), CtavloDoc::SaveResult::Failed);
    EXPECT_EQ(prompter.messages, std::vector<std::string>{"Cannot save \"" + annotation +
                                                          "\": No space left on device."});
    // Answers yes to saving before the exit. That save fails too, so CloseAndExit has to refuse.
    prompter.answers = {true};
    EXPECT_FALSE(doc.CloseAndExit()) << "the exit stops while the save fails";
    EXPECT_EQ(ReadFile(annotation), kOldBytes);
    EXPECT_EQ(Listing(disk.Path()), listing);

    // Saved to the folder that still has room, so the tool can read its input and fails only on
    // its output.
    const std::string source = WriteAnnotated(sequence);
    const RunResult run = RunProgram(TAVLO_CLI, {"eaf", source, elan});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Cannot save \"" + elan + "\": No space left on device.\n");
    EXPECT_EQ(ReadFile(elan), kOldBytes);
    EXPECT_EQ(Listing(disk.Path()), listing);
}

TEST(SafeWrites, AReadOnlyFolderIsReported) {
    // Permission bits do not stop root, so the folder is a file system mounted read-only.
    ScratchMount disk(64);
    if (!disk.Mounted()) {
        GTEST_SKIP() << "needs a 64 KiB tmpfs: " << disk.Reason();
    }
    const std::string annotation = (disk.Path() / "ann.txt").string();
    FILE* file = std::fopen(annotation.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs(kOldBytes.c_str(), file);
    std::fclose(file);
    std::string reason;
    // The old file has to be written before this point, since nothing can be created afterwards.
    ASSERT_TRUE(disk.MakeReadOnly(reason)) << reason;

    TempDir sequence;
    SaveHost host;
    RecordingPrompter prompter;
    CtavloDoc doc(prompter, &host, false);
    FillDocument(doc, sequence);
    doc.annotationFileName = annotation;
    EXPECT_EQ(doc.Save(), CtavloDoc::SaveResult::Failed);
    // Unlike the annotation file, this target does not exist yet. The listing at the end shows
    // that the failed export did not create it.
    host.path = (disk.Path() / "new.pets").string();
    doc.ExportPets();
    EXPECT_EQ(prompter.messages, (std::vector<std::string>{
                                     "Cannot save \"" + annotation + "\": Read-only file system.",
                                     "Cannot save \"" + host.path + "\": Read-only file system."}));
    EXPECT_EQ(ReadFile(annotation), kOldBytes);
    EXPECT_EQ(Listing(disk.Path()), std::set<std::string>{"ann.txt"});
}

TEST(SafeWrites, AFolderAtTheTargetIsLeftAlone) {
    TempDir dir;
    const fs::path target = dir.Path() / "ann.txt";
    fs::create_directory(target);
    // A file inside lets the test see that the folder was neither replaced nor emptied.
    dir.Write("ann.txt/inside", kOldBytes);
    RecordingPrompter prompter;
    CtavloDoc doc(prompter, nullptr, false);
    FillDocument(doc, dir);
    doc.annotationFileName = target.string();
    EXPECT_EQ(doc.Save(), CtavloDoc::SaveResult::Failed);
    EXPECT_EQ(prompter.messages,
              std::vector<std::string>{"Cannot save \"" + target.string() + "\": Is a directory."});
    // FillDocument wrote no images, so the folder at the target is the only entry.
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"ann.txt"});
    EXPECT_EQ(ReadFile((target / "inside").string()), kOldBytes);

    TempDir input;
    const RunResult run =
        RunProgram(TAVLO_CLI, {"decode", WriteInputImage(input), target.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Cannot save \"" + target.string() + "\": Is a directory.\n");
}

TEST(SafeWrites, PermissionsAndLinksOfTheOldFileAreKept) {
    TempDir dir;
    const std::string kept = dir.Write("kept.txt", kOldBytes);
    // The mode is one that the umask below would change: 0604 under umask 027 would become 0600.
    // Finding 0604 after the save means that the mode came from the old file.
    ASSERT_EQ(::chmod(kept.c_str(), 0604), 0);
    const std::string real = dir.Write("real.txt", kOldBytes);
    const fs::path link = dir.Path() / "link.txt";
    // The link holds a relative name, which is resolved from the link's own folder and not from
    // the working directory.
    fs::create_symlink("real.txt", link);
    const mode_t oldMask = ::umask(027);
    std::string error;
    const bool wroteKept = WriteFileAtomically(kept, "new", error);
    const bool wroteNew = WriteFileAtomically((dir.Path() / "new.txt").string(), "new", error);
    const bool wroteLink = WriteFileAtomically(link.string(), "through", error);
    ::umask(oldMask);
    // The umask belongs to the whole process, so it is put back before an assertion can leave the
    // test.
    ASSERT_TRUE(wroteKept && wroteNew && wroteLink) << error;

    const auto mode = [](const fs::path& path) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        // Keeps the permission bits and drops those for the file type.
        return info.st_mode & 07777;
    };
    EXPECT_EQ(mode(kept), 0604u);
    // A new file has no old mode to keep, so the umask applies: 0666 without the bits of 027 is
    // 0640.
    EXPECT_EQ(mode(dir.Path() / "new.txt"), 0640u);
    EXPECT_TRUE(fs::is_symlink(link));
    // The link is still a link and the new bytes are in the file it names, so the save went
    // through the link instead of replacing it.
    EXPECT_EQ(ReadFile(real), "through");
    EXPECT_EQ(Listing(dir.Path()),
              (std::set<std::string>{"kept.txt", "link.txt", "new.txt", "real.txt"}));
}

TEST(SafeWrites, TheLongestNameIsWritten) {
    // The temporary file's name adds to the target's; it must still be a valid name.
    TempDir dir;
    // 255 bytes is the usual limit for one name on Linux. Keeping all of it in the temporary name
    // would take 1 + 255 + 1 + 8 + 4 = 269, so the name has to be shortened there.
    const std::string longest = (dir.Path() / std::string(255, 'n')).string();
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(longest, "new", error)) << error;
    EXPECT_EQ(ReadFile(longest), "new");
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{std::string(255, 'n')});
}

// Sets the times of `path` (not of what a link at it names) to an hour ago: long before this
// test program started.
void MakeOld(const fs::path& path) {
    timespec times[2]{};
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    // ASSERT_EQ returns from this function only, which is why it returns void; the calling test
    // goes on after a failure.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(SafeWrites, ASaveRemovesOnlyTemporaryFilesLeftBeforeTheProgramStarted) {
    TempDir dir;
    TempDir elsewhere;
    // Of the temporary files' shape ("." name "." eight of a-z0-9 ".tmp"), or nearly.
    struct Planted {
        std::string name;
        // True when the save has to remove the file. The others each miss the shape in one way: a
        // name of 201 characters, no random part, no leading dot, seven characters instead of
        // eight, a capital D, text after ".tmp", or an empty name.
        bool goes;
    } const planted[] = {
        {".big.txt.a1b2c3d4.tmp", true},
        {".img0003.pgm_hand_bob_00.pgm.zzzzzzzz.tmp", true},
        {"." + std::string(200, 'n') + ".a1b2c3d4.tmp", true},  // the longest name kept whole
        {"." + std::string(201, 'n') + ".a1b2c3d4.tmp", false},
        {".big.txt.tmp", false},
        {"big.txt.a1b2c3d4.tmp", false},
        {".big.txt.a1b2c3d.tmp", false},
        {".big.txt.a1b2c3D4.tmp", false},
        {".big.txt.a1b2c3d4.tmp.bak", false},
        {"..a1b2c3d4.tmp", false},
    };
    // The save below creates big.txt, so it is expected from the start.
    std::set<std::string> stay{"big.txt"};
    for (const Planted& p : planted) {
        // The time is set after the writing, because writing would make the file new again.
        MakeOld(dir.Write(p.name, "left over"));
        if (!p.goes) {
            stay.insert(p.name);
        }
    }
    // Of the shape and old, but no regular file: a folder, a FIFO, a link to a leftover
    // elsewhere.
    const fs::path folder = dir.Path() / ".folder.a1b2c3d4.tmp";
    fs::create_directory(folder);
    MakeOld(folder);
    const fs::path fifo = dir.Path() / ".fifo.a1b2c3d4.tmp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    MakeOld(fifo);
    // This file has the shape and the age of a leftover too, so it would show if the clean-up
    // followed the link and removed what it names.
    const std::string outside = elsewhere.Write(".kept.a1b2c3d4.tmp", "left over");
    MakeOld(outside);
    const fs::path link = dir.Path() / ".link.a1b2c3d4.tmp";
    fs::create_symlink(outside, link);
    MakeOld(link);
    // Of the shape but written after this program started: the save of a Tavlo running now.
    dir.Write(".big.txt.fresh000.tmp", "being written");
    stay.insert({".folder.a1b2c3d4.tmp", ".fifo.a1b2c3d4.tmp", ".link.a1b2c3d4.tmp",
                 ".big.txt.fresh000.tmp"});

    std::string error;
    // A single save both writes big.txt and clears the folder of leftovers.
    ASSERT_TRUE(WriteFileAtomically((dir.Path() / "big.txt").string(), "saved", error)) << error;
    EXPECT_EQ(Listing(dir.Path()), stay);
    EXPECT_EQ(Listing(elsewhere.Path()), std::set<std::string>{".kept.a1b2c3d4.tmp"});
    EXPECT_EQ(ReadFile((dir.Path() / "big.txt").string()), "saved");
}

// The save of another run of the program, forked from this one: its file may grow to 1 MiB only,
// and the signal for going past that stops it for good, after a word to the test through this
// pipe. The save is then still running, with its temporary file open, until it is killed.
int gSaverStoppedFd = -1;

// Must not return: the write that went past the limit would then fail with an error, and the save
// could end in the ordinary way instead of staying half done. It calls only write and pause, which
// are allowed in a signal handler.
void StopTheSave(int) {
    const char stopped = 's';
    [[maybe_unused]] const ssize_t wrote = ::write(gSaverStoppedFd, &stopped, 1);
    // pause returns after another handled signal, so it is called again.
    for (;;) {
        ::pause();
    }
}

TEST(SafeWrites, AKilledSavesFileGoesWithTheFirstSaveOfALaterRun) {
    TempDir dir;
    const std::string target = (dir.Path() / "big.txt").string();
    // 2 MiB, twice what the child may write, so the save cannot finish.
    const std::string bytes(std::size_t(2) << 20, 'b');
    int stopped[2];
    ASSERT_EQ(::pipe(stopped), 0);
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        ::close(stopped[0]);
        // Set before the handler is installed, since a handler receives only the signal number and
        // has to find the pipe in a global.
        gSaverStoppedFd = stopped[1];
        struct sigaction action {};
        action.sa_handler = StopTheSave;
        ::sigaction(SIGXFSZ, &action, nullptr);
        // 1 << 20 is 1048576 bytes. The limit is set in the child alone, so the saves made by the
        // test itself are not held back.
        const rlimit limit{rlim_t(1) << 20, rlim_t(1) << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        WriteFileAtomically(target, bytes, error);
        ::_exit(1);
    }
    ::close(stopped[1]);
    pollfd word{stopped[0], POLLIN, 0};
    // Waits at most 20 seconds, so a child that never gets to its limit fails the test instead of
    // blocking it.
    const bool saverStopped = ::poll(&word, 1, 20000) == 1;
    ::close(stopped[0]);
    // SIGKILL cannot be handled, so the child gets no chance to remove its temporary file. Waiting
    // for it here also makes sure that it has ended before the test goes on, and the result is
    // true only if this signal ended it.
    const auto killSaver = [saver] {
        ::kill(saver, SIGKILL);
        int status = 0;
        return ::waitpid(saver, &status, 0) == saver && WIFSIGNALED(status) &&
               WTERMSIG(status) == SIGKILL;
    };
    if (!saverStopped) {
        killSaver();
        FAIL() << "the save never reached its limit";
    }
    const std::set<std::string> during = Listing(dir.Path());
    // The target did not exist before, and the stopped save has not reached its rename, so the
    // temporary file is alone in the folder.
    ASSERT_EQ(during.size(), 1u);
    const std::string temporary = *during.begin();
    EXPECT_EQ(temporary.substr(0, 9), ".big.txt.");
    // ".big.txt." is 9 characters, then come 8 random ones and the 4 of ".tmp", which makes 21.
    EXPECT_EQ(temporary.size(), 21u);
    // The kernel writes up to the limit and sends the signal for the next byte, so the file is
    // exactly 1 MiB.
    EXPECT_EQ(fs::file_size(dir.Path() / temporary), std::uintmax_t(1) << 20);

    // A run started after the file was written leaves it alone while its save goes on.
    TempDir input;
    const std::string image = WriteInputImage(input);
    // Saves into the same folder from a newly started program. It is called once while the child
    // lives and once after its death, so the life of the child is what decides whether the
    // temporary file stays.
    const auto saveFromALaterRun = [&] {
        const RunResult run = RunProgram(
            TAVLO_CLI, {"decode", image, (dir.Path() / "out.ppm").string(), "--bayer", "none"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
    };
    saveFromALaterRun();
    EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{temporary, "out.ppm"}));

    // From here on no process is writing the temporary file.
    ASSERT_TRUE(killSaver());
    // This run started before the file was written, so it cannot tell a killed save from one
    // running in another Tavlo: its first save into the folder leaves the file.
    std::string error;
    ASSERT_TRUE(WriteFileAtomically((dir.Path() / "mine.txt").string(), "x", error)) << error;
    EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{temporary, "mine.txt", "out.ppm"}));

    // This program started after the file was written and its writer is dead, so now the file
    // goes.
    saveFromALaterRun();
    EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"mine.txt", "out.ppm"}));
}

TEST(SafeWrites, AMaskIsNeverWrittenThroughALink) {
    TempDir dir;
    TempDir elsewhere;
    const std::string outside = elsewhere.Write("shared.pgm", kOldBytes);
    // Has to be the very name that SaveMasks builds from the fields below, or the save would not
    // meet the link.
    const std::string mask = dir.DirWithSeparator() + "img0000.pgm_hand_subject1_00.pgm";
    fs::create_symlink(outside, mask);
    MaskSaveTarget target;
    target.sequenceDir = dir.DirWithSeparator();
    target.fileNames = {"img0000.pgm"};
    target.layerName = "hand";
    target.personName = "subject1";
    target.width = 4;
    target.height = 3;
    RecordingPrompter prompter;
    EXPECT_EQ(SaveMasks({SegObject{}}, std::nullopt, target, prompter), 1);
    EXPECT_EQ(prompter.messages,
              std::vector<std::string>{"Segmentation mask not saved:\n" + mask +
                                       "\nA symbolic link is at this name; it is not written "
                                       "through"});
    // Neither the file behind the link nor the link itself may change: the save must not write
    // through it and must not replace it.
    EXPECT_EQ(ReadFile(outside), kOldBytes);
    EXPECT_TRUE(fs::is_symlink(mask));
}

TEST(SafeWrites, ControlCharactersNeverReachAMaskName) {
    // The tab and the newline each become an underscore. The two control characters at the end
    // give two more, and with the separator before the number that makes the three in "ject___03".
    EXPECT_EQ(MaskFileName("/seq/", "img.pgm", "left\nhand", "sub\tject\x7f\x1b", 3),
              "/seq/img.pgm_left_hand_sub_ject___03.pgm");
    std::string every;
    // Covers 1 to 31, which gives the 31 underscores expected below. Zero is left out.
    for (int c = 1; c < 0x20; ++c) {
        every += char(c);
    }
    // Slash, backslash and 0x7f are replaced as well, but the two bytes of a UTF-8 letter pass
    // unchanged. The literal is split after \x7f because a following d would be read as another
    // hex digit.
    EXPECT_EQ(MaskNamePart(every + "a/b\\c\x7f" + "d\xc3\xa9"),
              std::string(31, '_') + "a_b_c_d\xc3\xa9");
}

}  // namespace
