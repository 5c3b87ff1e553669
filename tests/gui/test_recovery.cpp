/*
 * Checks when recovery files are written, removed and offered back, first with a frame and
 * document inside the test process and then with the real program, killed and started again. A
 * change to the annotations is followed, at a later timer interval, by a write of the formatted
 * document to a path derived from the data directory, the annotation file and the sequence.
 * Opening finds that file again and, if it is newer than what is opened, asks whether to restore
 * it. Because writes come later than changes, the tests wait for a file or a write count and flush
 * the writer before comparing text. Answers are placed in `prompter_` beforehand, and the
 * questions and messages it recorded are compared afterwards.
 */
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include "GuiFixture.h"
#include "annotation/AnnotationFile.h"
#include "annotation/Recovery.h"
#include "app/RecoveryController.h"
#include "layers/GestureEvent.h"
#include "platform/AtomicFile.h"
#include "resources/CommandIds.h"
#include "support/TestDocument.h"

namespace tavlo::test {
namespace {

namespace fs = std::filesystem;

// An upper limit, not a delay: the waits return as soon as their condition holds, so a large value
// costs time only when a test fails.
constexpr int kWaitMs = 10000;

// A failed read is recorded but does not end the test, since a fatal assertion cannot be used in a
// function that returns a value. The caller then goes on with whatever text was read.
std::string ReadFile(const std::string& path) {
    std::string text;
    std::string error;
    EXPECT_TRUE(ReadTextFile(path, text, error)) << path << ": " << error;
    return text;
}

// Pushes a file's time back, so that a file written after it is newer whatever the file
// system's clock resolution.
void MakeOlder(const std::string& path, std::chrono::seconds by) {
    // The shift counts from the file's present time, not from now, so repeated calls add up.
    fs::last_write_time(path, fs::last_write_time(path) - by);
}

// The frame with its recovery files in a temporary data location and a short interval.
class RecoveryFrame : public GuiTest {
  protected:
    void SetUp() override {
        CreateFrame();
        // The directory is set before any test opens a sequence, so that recovery files land in
        // the temporary directory.
        frame_->Recovery().SetDataDirectory(dataDir_.Path().string());
        // In milliseconds: a wait of 200 ms gives the timer about twenty chances to write.
        frame_->Recovery().SetInterval(10);
        WriteSequence(sequenceDir_, 4);
    }
    RecoveryController& Controller() { return frame_->Recovery(); }
    // The empty second argument means that no annotation file is open, as when a sequence is
    // opened through one of its images. The path is worked out apart from the controller, so
    // comparing it with `TargetPath()` is a real check.
    std::string RecoveryPath(const TempDir& sequence) const {
        return RecoveryFilePath(dataDir_.Path().string(), "", sequence.DirWithSeparator(), "pgm");
    }
    // A change of the annotations, as the person/modality lister's Add makes it.
    void AddPerson(const std::string& name) {
        doc_->model.AddListEntry(doc_->model.Persons(), name);
    }
    // Events are processed while waiting, without which the recovery timer could not fire. True
    // says only that the file exists; tests that read its text flush the writer first.
    bool WaitForFile(const std::string& path) {
        return QTest::qWaitFor([&] { return fs::exists(path); }, kWaitMs);
    }
    // A fresh frame around a fresh document, as at a new start of the program.
    void Restart() {
        // The order matters: the loader is stopped and the host detached while both objects still
        // exist, because the frame goes first and the document must not be left pointing at it. No
        // exit command is sent, so recovery files stay on disk as they would after a crash.
        doc_->StopLoader();
        doc_->SetHost(nullptr);
        frame_.reset();
        doc_.reset();
        CreateFrame();
        // The new frame has its own controller, so the directory and the interval have to be set
        // again.
        Controller().SetDataDirectory(dataDir_.Path().string());
        Controller().SetInterval(10);
    }

    TempDir dataDir_;
};

TEST_F(RecoveryFrame, WrittenAfterAChangeAndNotWithoutOne) {
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 0)));
    const std::string path = RecoveryPath(sequenceDir_);
    EXPECT_EQ(Controller().TargetPath(), path);
    // The baseline before any change: the first recovery file must differ from it, and the one
    // written after the undo must equal it again.
    const std::string opened = doc_->FormatAnnotationsFor(path);

    QTest::qWait(200);  // some twenty intervals
    EXPECT_FALSE(fs::exists(path)) << "nothing changed since the open";
    EXPECT_EQ(Controller().Writer().WriteCount(), 0);

    AddPerson("subject1");
    ASSERT_TRUE(WaitForFile(path));
    // Finishes pending writes, so that the comparisons below do not depend on how far the writer
    // has come.
    Controller().Writer().Flush();
    EXPECT_EQ(ReadFile(path), doc_->FormatAnnotationsFor(path));
    EXPECT_NE(ReadFile(path), opened);
    QTest::qWait(200);
    EXPECT_EQ(Controller().Writer().WriteCount(), 1) << "no new write without a new change";

    // Undoing the change must reach the file too, or it would offer the undone change back.
    doc_->model.UndoStack().undo();
    // The file exists already, so waiting for it would prove nothing. The count going from 1 to 2
    // shows that the undo was written.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Controller().Writer().WriteCount() == 2; }, kWaitMs));
    Controller().Writer().Flush();
    EXPECT_EQ(ReadFile(path), opened);
    EXPECT_TRUE(prompter_.Messages().empty());
}

TEST_F(RecoveryFrame, RemovedByACleanExitAndByOpeningAnotherSequence) {
    TempDir otherSequence;
    WriteSequence(otherSequence, 3);
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 1)));
    const std::string first = RecoveryPath(sequenceDir_);
    AddPerson("subject1");
    ASSERT_TRUE(WaitForFile(first));

    prompter_.answers = {false};  // "Save before loading new sequence?"
    // Declining the save drops the changes, so the first sequence's recovery file has no further
    // use and must go, while the controller turns to the new sequence.
    ASSERT_TRUE(Open(ImagePath(otherSequence, 0)));
    EXPECT_FALSE(fs::exists(first));
    const std::string second = RecoveryPath(otherSequence);
    EXPECT_EQ(Controller().TargetPath(), second);
    AddPerson("subject2");
    ASSERT_TRUE(WaitForFile(second));

    // An exit whose save failed is no exit: the annotations are still only in memory.
    frame_->SetSaveFileChooser([&](DocumentHost::FileKind, const std::string&) {
        // The directory "missing" is never created, so the save fails. The chooser is needed at
        // all because a sequence opened from an image has no annotation file to save to.
        return std::optional<std::string>((dataDir_.Path() / "missing" / "a.txt").string());
    });
    prompter_.answers = {true};  // "Save before exit?"
    frame_->OnCommand(ID_APP_EXIT);
    ASSERT_EQ(prompter_.Messages().size(), 1u) << "the failed save is reported";
    EXPECT_TRUE(fs::exists(second));
    EXPECT_TRUE(Controller().TimerActive());

    // With the save declined the exit goes through: the file is removed, the timer stops and the
    // target path is cleared, so nothing can write the file again afterwards.
    prompter_.answers = {false};
    frame_->OnCommand(ID_APP_EXIT);
    EXPECT_FALSE(fs::exists(second));
    EXPECT_FALSE(Controller().TimerActive());
    EXPECT_TRUE(Controller().TargetPath().empty());
}

TEST_F(RecoveryFrame, AFailedOpenKeepsProtectingTheSequenceOnScreen) {
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 0)));
    const std::string path = RecoveryPath(sequenceDir_);
    AddPerson("subject1");
    ASSERT_TRUE(WaitForFile(path));

    // The image does not exist. Write 1 came from the added person; write 2 below must come
    // without any further change, because the failed open took the file away.
    EXPECT_FALSE(Open((sequenceDir_.Path() / "gone.pgm").string()));
    EXPECT_TRUE(doc_->sequence.sequenceLoaded);
    EXPECT_EQ(Controller().TargetPath(), path);
    // The open removed the file before it failed; the sequence still open gets it back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Controller().Writer().WriteCount() == 2; }, kWaitMs));
    Controller().Writer().Flush();
    EXPECT_EQ(ReadFile(path), doc_->FormatAnnotationsFor(path));
}

// What a run that did not end cleanly leaves: a Layer 3 with one event over the sequence.
std::string CrashedRunState(const std::string& image, const std::string& recoveryPath) {
    // A separate document without a host builds the state, so none of it touches the frame under
    // test. The returned text serves twice: as the content of the recovery file and as the exact
    // result expected after a restore.
    RecordingPrompter quiet;
    CtavloDoc crashed(quiet, nullptr, false);
    EXPECT_TRUE(crashed.OnOpenDocument(image));
    crashed.model.BuildPersons().AddEntry("subject1");
    crashed.model.BuildGestures().AddEntry("wave");
    crashed.model.AddLayer(LayerType::Gestures, "hands")->Events()->Append(GestureEvent{{1, 2, true}, {2, 2, true}, 0});
    return crashed.FormatAnnotationsFor(recoveryPath);
}

TEST_F(RecoveryFrame, OfferedBackWhenNewerThanWhatWasOpened) {
    // `asked` and `restored` are the expected results, the other flags are the setup. An answer is
    // supplied in every case, even where no question is expected.
    struct Case {
        const char* name;
        bool fromAnnotationFile;
        bool annotationFileNewer;
        bool answer;
        bool asked;
        bool restored;
    };
    // In the last row a Yes stands ready although nothing may be asked, so a wrong offer would
    // show both as an extra question and as a restored layer.
    const Case cases[] = {
        {"image, Yes", false, false, true, true, true},
        {"image, No", false, false, false, true, false},
        {"older annotation file, Yes", true, false, true, true, true},
        {"newer annotation file", true, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir sequence;
        TempDir annotations;
        WriteSequence(sequence, 4);
        // Each case starts with a new document and controller, so that layers, lists and write
        // counts do not carry over from the case before.
        Restart();
        // Image 2 is opened here, while the crashed state is built with image 0. That difference
        // lets the check of `currentIndex` tell the opened image from the one in the recovery
        // file.
        std::string toOpen = ImagePath(sequence, 2);
        if (c.fromAnnotationFile) {
            RecordingPrompter quiet;
            CtavloDoc saved(quiet, nullptr, false);
            ASSERT_TRUE(saved.OnOpenDocument(ImagePath(sequence, 0)));
            saved.model.BuildPersons().AddEntry("subject1");
            // The name is set before the text is formatted, because the formatting takes the path
            // the text is meant for.
            toOpen = (annotations.Path() / "codes.txt").string();
            annotations.Write("codes.txt", saved.FormatAnnotationsFor(toOpen));
        }
        const std::string recovery = c.fromAnnotationFile
                                         ? RecoveryFilePath(dataDir_.Path().string(), toOpen,
                                                            sequence.DirWithSeparator(), "pgm")
                                         : RecoveryPath(sequence);
        const std::string state = CrashedRunState(ImagePath(sequence, 0), recovery);
        // The file is placed by hand, before the controller has written anything, so its directory
        // may not exist yet.
        fs::create_directories(fs::path(recovery).parent_path());
        std::string error;
        ASSERT_TRUE(WriteFileAtomically(recovery, state, error)) << error;
        // The recovery file is written last, but the two times could still be equal on a coarse
        // clock. Moving one file back by 60 seconds settles which is newer. The image cases have
        // no annotation file to compare with and need no shift.
        if (c.annotationFileNewer) {
            MakeOlder(recovery, std::chrono::seconds(60));
        } else if (c.fromAnnotationFile) {
            MakeOlder(toOpen, std::chrono::seconds(60));
        }

        // Worked out after the times are shifted, because the question contains the file's time,
        // and before the open, which may delete the file.
        const std::string question = RestoreQuestion(
            c.fromAnnotationFile ? "codes.txt" : sequence.DirWithSeparator() + "*.pgm",
            RecoveryTimeText(recovery));
        prompter_.questions.clear();
        prompter_.answers = {c.answer};
        ASSERT_TRUE(Open(toOpen));
        EXPECT_EQ(prompter_.questions,
                  c.asked ? std::vector<std::string>{question} : std::vector<std::string>{});
        if (c.restored) {
            EXPECT_EQ(doc_->FormatAnnotationsFor(recovery), state);
            // An annotation file brings its own current image, here index 0; a sequence opened
            // through image 2 stays at 2.
            EXPECT_EQ(doc_->sequence.currentIndex, c.fromAnnotationFile ? 0 : 2)
                << "the image opened stays the current one";
            EXPECT_EQ(doc_->annotationFileName, c.fromAnnotationFile ? toOpen : "");
            EXPECT_TRUE(fs::exists(recovery)) << "kept until a save or a clean exit";
            QTest::qWait(100);
            // After a restore the document equals the recovery file, so about ten intervals must
            // pass without a write.
            EXPECT_EQ(Controller().Writer().WriteCount(), 0) << "the file already holds it";
        } else {
            // Both a No and a newer annotation file settle the matter: the recovery file is
            // deleted and not offered again.
            EXPECT_FALSE(fs::exists(recovery));
            EXPECT_EQ(doc_->model.Layers().size(), 0u);
            // Only what was opened remains: the one person saved in the annotation file, or none
            // when an image was opened.
            EXPECT_EQ(doc_->model.Persons().Count(), c.fromAnnotationFile ? 1 : 0);
        }
        EXPECT_TRUE(prompter_.Messages().empty());
    }
}

// Two annotation files of one sequence: the unsaved state of A.txt is offered when A.txt is
// opened again, never when B.txt is (saving it would put A's annotations into B.txt).
TEST_F(RecoveryFrame, BelongsToTheAnnotationFileItCameFrom) {
    std::string files[2];
    // A.txt gets "alice" and B.txt gets "bob", so the list of persons shows later which file a
    // document came from. Both are moved back 60 seconds so that a recovery file written
    // afterwards is clearly newer.
    for (int i = 0; i < 2; ++i) {
        RecordingPrompter quiet;
        CtavloDoc saved(quiet, nullptr, false);
        ASSERT_TRUE(saved.OnOpenDocument(ImagePath(sequenceDir_, 0)));
        saved.model.BuildPersons().AddEntry(i == 0 ? "alice" : "bob");
        files[i] = sequenceDir_.DirWithSeparator() + (i == 0 ? "A.txt" : "B.txt");
        sequenceDir_.Write(i == 0 ? "A.txt" : "B.txt", saved.FormatAnnotationsFor(files[i]));
        MakeOlder(files[i], std::chrono::seconds(60));
    }
    const std::string textB = ReadFile(files[1]);

    ASSERT_TRUE(Open(files[0]));
    const std::string recovery = Controller().TargetPath();
    EXPECT_EQ(recovery, RecoveryFilePath(dataDir_.Path().string(), files[0],
                                         sequenceDir_.DirWithSeparator(), "pgm"));
    AddPerson("carol");
    ASSERT_TRUE(WaitForFile(recovery));
    Controller().Writer().Flush();
    // Kept in memory, to be compared with the document after the restore.
    const std::string unsavedA = ReadFile(recovery);
    Restart();  // the run ends without a clean exit

    ASSERT_TRUE(Open(files[1]));
    EXPECT_EQ(prompter_.questions, std::vector<std::string>{});
    EXPECT_EQ(doc_->model.Persons().Entries(), std::vector<std::string>{"bob"});
    EXPECT_NE(Controller().TargetPath(), recovery);
    EXPECT_TRUE(fs::exists(recovery)) << "A's recovery is left for A";

    const std::string question = RestoreQuestion("A.txt", RecoveryTimeText(recovery));
    // The time is formatted here separately through Qt, so that the wording and the minute format
    // of the question are checked against something other than the helpers that build it.
    const std::string written = QFileInfo(QString::fromStdString(recovery))
                                    .lastModified()
                                    .toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                    .toStdString();
    EXPECT_EQ(question, "Unsaved annotations of A.txt from " + written +
                            " were found from a run that did not end cleanly. Restore them?");
    // B is as it was opened: nothing to save, so only the restore is asked.
    prompter_.answers = {true};
    ASSERT_TRUE(Open(files[0]));
    EXPECT_EQ(prompter_.questions, (std::vector<std::string>{question}));
    // "alice" comes from A.txt and "carol" from the unsaved change. A "bob" here would mean that
    // B's list had leaked in.
    EXPECT_EQ(doc_->model.Persons().Entries(), (std::vector<std::string>{"alice", "carol"}));
    EXPECT_EQ(doc_->annotationFileName, files[0]);
    EXPECT_EQ(doc_->FormatAnnotationsFor(recovery), unsavedA);
    // Opening B.txt and then restoring A must leave B.txt as it was.
    EXPECT_EQ(ReadFile(files[1]), textB);
    EXPECT_TRUE(prompter_.Messages().empty());
}

// After Save As the unsaved changes belong to the new file: its recovery is the one written.
TEST_F(RecoveryFrame, FollowsTheDocumentToANewAnnotationFile) {
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 0)));
    const std::string sequenceRecovery = RecoveryPath(sequenceDir_);
    AddPerson("subject1");
    ASSERT_TRUE(WaitForFile(sequenceRecovery));

    const std::string file = sequenceDir_.DirWithSeparator() + "C.txt";
    frame_->SetSaveFileChooser([&](DocumentHost::FileKind, const std::string&) {
        return std::optional<std::string>(file);
    });
    ASSERT_EQ(doc_->SaveAs(), CtavloDoc::SaveResult::Saved);
    const std::string fileRecovery =
        RecoveryFilePath(dataDir_.Path().string(), file, sequenceDir_.DirWithSeparator(), "pgm");
    // The controller need not have taken up the new name when `SaveAs` returns, so the change of
    // target is waited for.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Controller().TargetPath() == fileRecovery; }, kWaitMs));
    EXPECT_FALSE(fs::exists(sequenceRecovery));
    // About ten intervals. Moving to a new path must not count as a change in itself.
    QTest::qWait(100);
    EXPECT_FALSE(fs::exists(fileRecovery)) << "just saved: nothing to recover";

    AddPerson("subject2");
    ASSERT_TRUE(WaitForFile(fileRecovery));
    Controller().Writer().Flush();
    EXPECT_EQ(ReadFile(fileRecovery), doc_->FormatAnnotationsFor(fileRecovery));
}

TEST_F(RecoveryFrame, AWriteFailureIsShownOnceInTheStatusBar) {
    // A file where the data directory's parent should be: nothing can be written below it.
    const std::string blocker = dataDir_.Write("blocker", "");
    // The parent of "data" is a regular file, so the directory cannot be created and every write
    // below it fails. This is set before the open, so that the target path lies below it.
    Controller().SetDataDirectory(blocker + "/data");
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 0)));
    const std::string path = Controller().TargetPath();
    std::string reason;
    // The same write is tried directly to learn the reason the system gives, so the expected
    // message needs no fixed wording for it.
    ASSERT_FALSE(WriteFileAtomically(path, "x", reason));
    const QString expected =
        QString::fromStdString("Cannot write the recovery file " + path + ": " + reason);

    AddPerson("subject1");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return frame_->StatusMessage()->text() != QStringLiteral("Ready"); }, kWaitMs));
    EXPECT_EQ(frame_->StatusMessage()->text(), expected);
    // Two more changes, each with about ten intervals in which to fail again, must leave the first
    // message as it is and open no message box.
    AddPerson("subject2");
    QTest::qWait(100);
    AddPerson("subject3");
    QTest::qWait(100);
    EXPECT_EQ(frame_->StatusMessage()->text(), expected);
    EXPECT_TRUE(prompter_.Messages().empty()) << "never a message box";

    // Once the disk takes the file again, the pane is given back.
    fs::remove(blocker);
    // With the blocking file gone the directories can be created. This change gives the controller
    // something to write, and a successful write must bring back the "Ready" text.
    AddPerson("subject4");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return frame_->StatusMessage()->text() == QStringLiteral("Ready"); }, kWaitMs));
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(RecoveryFrame, AFailedSaveKeepsTheFileTheRecoveryAndTheProgram) {
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 0)));
    // A short text unlike anything the document would produce, so the later check shows that the
    // failed saves did not touch the file. The name is set on the document directly, without
    // opening the file.
    const std::string annotation = sequenceDir_.Write("ann.txt", "#PATH ./\n");
    doc_->annotationFileName = annotation;
    AddPerson("subject1");
    // The recovery file follows the annotation file the document now names.
    const std::string recovery = RecoveryFilePath(dataDir_.Path().string(), annotation,
                                                  sequenceDir_.DirWithSeparator(), "pgm");
    ASSERT_TRUE(WaitForFile(recovery));
    Controller().Writer().Flush();
    const std::string recovered = ReadFile(recovery);

    // The disk is full at the moment the data would reach it.
    doc_->writeFault = WriteFault{WriteStep::Write, ENOSPC};
    // The fault stays set through this save and the exit below, so the same message is reported
    // twice. Only the reset further down lifts it.
    frame_->OnCommand(ID_FILE_SAVE);
    const std::string failed = "Cannot save \"" + annotation + "\": No space left on device.";
    EXPECT_EQ(prompter_.Messages(), std::vector<std::string>{failed});
    prompter_.answers = {true};  // "Save before exit?"
    frame_->OnCommand(ID_APP_EXIT);
    EXPECT_EQ(prompter_.Messages(), (std::vector<std::string>{failed, failed}));
    EXPECT_TRUE(Controller().TimerActive()) << "the program goes on";
    EXPECT_EQ(ReadFile(annotation), "#PATH ./\n");
    // The failed saves must leave the recovery file too, since it holds the only copy of the
    // changes on disk.
    EXPECT_EQ(ReadFile(recovery), recovered);

    doc_->writeFault.reset();
    frame_->OnCommand(ID_FILE_SAVE);
    // Without the fault the same command succeeds and replaces the short text with the whole
    // document.
    EXPECT_EQ(ReadFile(annotation), doc_->FormatAnnotations());
}

TEST(RecoveryInterval, FromTheEnvironmentOnlyWhenAPositiveNumber) {
    struct Case {
        const char* value;
        int interval;
    };
    // Zero, a negative number and a word all fall back to 60000, as an unset variable does; only
    // "250" is taken as it stands.
    const Case cases[] = {
        {nullptr, 60000}, {"250", 250}, {"0", 60000}, {"-5", 60000}, {"soon", 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
        if (c.value == nullptr) {
            qunsetenv("TAVLO_RECOVERY_INTERVAL_MS");
        } else {
            qputenv("TAVLO_RECOVERY_INTERVAL_MS", c.value);
        }
        EXPECT_EQ(RecoveryController::IntervalFromEnvironment(), c.interval);
    }
    // The environment belongs to the whole process, so the last value, "soon", would otherwise
    // reach the tests that follow.
    qunsetenv("TAVLO_RECOVERY_INTERVAL_MS");
}

// The program itself, killed after its recovery write and started again on the same sequence.
class KilledProgram : public testing::Test {
  protected:
    // Starts from the environment of the test run, so that the program still finds what it needs
    // to start, and then overrides only what has to be separate. The offscreen platform lets it
    // run without a display.
    QProcessEnvironment Environment(const QString& answers, const QString& actions) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Settings, data and caches in the temporary home, never the user's own.
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home_.Path() / "config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home_.Path() / "data").string()));
        env.insert("XDG_CACHE_HOME", QString::fromStdString((home_.Path() / "cache").string()));
        // A short interval, so that the recovery file appears soon after the change.
        env.insert("TAVLO_RECOVERY_INTERVAL_MS", "50");
        env.insert("TAVLO_TEST_ANSWERS", answers);
        env.insert("TAVLO_TEST_ACTIONS", actions);
        return env;
    }
    std::string RecoveryPath(const std::string& annotationFile) const {
        // Must match the data location the started program derives from `XDG_DATA_HOME`; otherwise
        // the test would wait for a file that is written elsewhere.
        return RecoveryFilePath((home_.Path() / "data" / "Ostrel Pelorn" / "Tavlo").string(),
                                annotationFile, sequence_.DirWithSeparator(), "pgm");
    }
    // The lines the program wrote in place of message boxes.
    static std::vector<std::string> Dialogs(QProcess& program) {
        // Reading empties the error channel, so a second call returns only newer lines. The list
        // is complete only once the program has finished. Other output, such as Qt's own warnings,
        // is passed over by the prefix check.
        std::vector<std::string> lines;
        for (const QByteArray& line : program.readAllStandardError().split('\n')) {
            if (line.startsWith("tavlo: ")) {
                lines.push_back(line.toStdString());
            }
        }
        return lines;
    }

    TempDir home_;
    TempDir sequence_;
    TempDir annotations_;
};

TEST_F(KilledProgram, OffersTheRestoreAndRestoresExactlyWhatWasThere) {
    WriteSequence(sequence_, 5);
    const std::string annotationFile = (annotations_.Path() / "codes.txt").string();
    {
        RecordingPrompter quiet;
        CtavloDoc saved(quiet, nullptr, false);
        ASSERT_TRUE(saved.OnOpenDocument(ImagePath(sequence_, 0)));
        saved.model.BuildPersons().AddEntry("subject1");
        saved.model.BuildGestures().AddEntry("wave");
        annotations_.Write("codes.txt", saved.FormatAnnotationsFor(annotationFile));
    }
    // Makes the recovery file of the first run clearly newer, without which the second run would
    // have no reason to offer it.
    MakeOlder(annotationFile, std::chrono::seconds(60));
    const std::string savedText = ReadFile(annotationFile);
    const std::string recovery = RecoveryPath(annotationFile);

    QProcess first;
    first.setProcessEnvironment(Environment("", "gesture-event"));
    first.start(QStringLiteral(TAVLO_EXECUTABLE), {QString::fromStdString(annotationFile)});
    ASSERT_TRUE(first.waitForStarted(kWaitMs));
    // The result is stored and asserted only after the kill, so that a failed wait does not end
    // the test with the program still running.
    const bool written = QTest::qWaitFor([&] { return fs::exists(recovery); }, 30000);
    first.kill();
    ASSERT_TRUE(first.waitForFinished(kWaitMs));
    ASSERT_TRUE(written) << first.readAllStandardError().toStdString();
    // Confirms that the program was stopped from outside and did not end by itself, which could
    // have removed the recovery file.
    EXPECT_EQ(first.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(Dialogs(first).empty());
    EXPECT_EQ(ReadFile(annotationFile), savedText) << "the killed run saved nothing";

    // What the killed run had: the saved lists and the new layer with its event.
    const std::string lost = ReadFile(recovery);
    // The recovery text is read back through a copy. This shows that it is a complete annotation
    // file, and it leaves the original and its time untouched for the second run.
    const std::string lostCopy = annotations_.Write("lost.txt", lost);
    test::TestDocument lostState;
    RecordingPrompter quiet;
    ASSERT_TRUE(lostState.Read(lostCopy, quiet));
    ASSERT_EQ(lostState.model.Layers().size(), 1u);
    EXPECT_EQ(lostState.model.Layers()[0]->GetName(), "test");
    EXPECT_EQ(lostState.model.Layers()[0]->GetType(), LayerType::Gestures);
    ASSERT_NE(lostState.model.Layers()[0]->Events(), nullptr);
    const GestureEvent added{{1, 2, true}, {1, 2, true}, 0};
    EXPECT_EQ(lostState.model.Layers()[0]->Events()->Events(), std::vector<GestureEvent>{added});
    EXPECT_EQ(lostState.model.Persons().Entries(), std::vector<std::string>{"subject1"});

    // Restore, then File > Exit saving: the annotation file is then exactly what was lost.
    const std::string question = RestoreQuestion("codes.txt", RecoveryTimeText(recovery));
    QProcess second;
    // The two answers are used in order: the first accepts the restore, the second the save on
    // exit. The "exit" action then ends the program, so no kill is needed.
    second.setProcessEnvironment(Environment("y,y", "exit"));
    second.start(QStringLiteral(TAVLO_EXECUTABLE), {QString::fromStdString(annotationFile)});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(Dialogs(second), (std::vector<std::string>{"tavlo: question: " + question,
                                                         "tavlo: question: Save before exit?"}));
    // The saved file must equal the recovery text exactly, so the restore and the save together
    // neither lose nor add anything.
    EXPECT_EQ(ReadFile(annotationFile), lost);
    EXPECT_FALSE(fs::exists(recovery)) << "a clean exit leaves nothing to recover";
}

}  // namespace
}  // namespace tavlo::test
