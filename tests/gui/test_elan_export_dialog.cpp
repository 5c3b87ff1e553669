/*
 * Checks the ELAN export at two levels: the dialog that asks for a frame rate, and the frame's
 * command that runs this dialog, asks for a file name and writes the file. The dialog is modal, so
 * a command test first queues a zero-delay timer, which then works the dialog from inside the
 * command's own event loop. The fixture's file chooser notes each request in asked_ and returns
 * answer_, so answer_ has to be set before the command runs. The text written is compared with
 * FormatElanFile run on an input the test fills itself.
 */
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "GuiFixture.h"
#include "annotation/AnnotationFile.h"
#include "annotation/ElanExport.h"
#include "layers/GestureEvent.h"
#include "platform/AtomicFile.h"
#include "resources/CommandIds.h"
#include "ui/ElanExportDialog.h"

namespace tavlo::test {
namespace {

TEST(ElanExportDialog, ProposesThePlaybackRateExactly) {
    ElanExportDialog dialog(nullptr, ElanFrameRateForDelay(33));
    EXPECT_EQ(dialog.FrameRateEdit()->text(), QString("30.303"));
    // 1000 / 33 is 30.3030..., so a rate parsed back from the shown "30.303" would fail this exact
    // comparison.
    EXPECT_EQ(dialog.FrameRate(), 1000.0 / 33) << "the untouched proposal, not its text";
    EXPECT_TRUE(dialog.OkButton()->isEnabled());

    // A delay of 0 gives no rate to compute; the proposal is then 25.
    ElanExportDialog never(nullptr, ElanFrameRateForDelay(0));
    EXPECT_EQ(never.FrameRateEdit()->text(), QString("25"));
}

TEST(ElanExportDialog, OkOnlyForRatesElanCanHold) {
    struct Case {
        const char* text;
        bool valid;
        double fps;
    };
    // The accepted range runs from above 0 up to and including 1000, and spaces around the number
    // do no harm. The 0 in the refused rows is only a filler, as the rate is compared for valid
    // texts alone.
    const Case cases[] = {
        {"29.97", true, 29.97}, {"1000", true, 1000}, {" 60 ", true, 60},   {"0.5", true, 0.5},
        {"0", false, 0},        {"-25", false, 0},    {"1000.5", false, 0}, {"inf", false, 0},
        {"nan", false, 0},      {"", false, 0},       {"fast", false, 0},
    };
    // One dialog takes all the texts in turn, so the button has to follow every edit, not just the
    // first.
    ElanExportDialog dialog(nullptr, 25);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dialog.FrameRateEdit()->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(dialog.OkButton()->isEnabled(), c.valid);
        EXPECT_EQ(dialog.HasValidFrameRate(), c.valid);
        if (c.valid) {
            EXPECT_EQ(dialog.FrameRate(), c.fps);
        }
    }
}

// The frame with a loaded sequence holding a Layer 3 with two events.
class ElanExportCommand : public GuiTest {
  protected:
    void SetUp() override {
        // Expected() uses this name as the author, so the variable is set before the frame exists
        // and any export runs.
        qputenv("USER", "coder");
        CreateFrame();
        WriteSequence(sequenceDir_, 6);
        ASSERT_TRUE(Open(ImagePath(sequenceDir_, 0)));
        doc_->model.BuildPersons().AddEntry("subject1");
        doc_->model.BuildGestures().AddEntry("point");
        doc_->model.BuildGestures().AddEntry("wave");
        EventList* events = doc_->model.AddLayer(LayerType::Gestures, "hands")->Events();
        // Gesture on images 1 to 3, stroke on image 2, gesture index 1: the second entry, "wave".
        events->Append(GestureEvent{{1, 3, true}, {2, 2, true}, 1});
        events->Append(GestureEvent{{4, 4, true}, {4, 4, true}, 0});
        // The lambda reads answer_ when it is called, so a test can still change the answer after
        // SetUp.
        frame_->SetSaveFileChooser([this](DocumentHost::FileKind kind, const std::string& initial) {
            asked_.push_back({kind, initial});
            return answer_;
        });
    }

    // Runs "Export ELAN..." with `fpsText` typed into its dialog (none: Cancel).
    void Export(std::optional<QString> fpsText) {
        // Queued before the command because OnCommand returns only once the dialog is closed. The
        // text is captured by value.
        QTimer::singleShot(0, frame_.get(), [fpsText] {
            auto* dialog = qobject_cast<ElanExportDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (fpsText) {
                dialog->FrameRateEdit()->setText(*fpsText);
                dialog->OkButton()->click();
            } else {
                dialog->CancelButton()->click();
            }
        });
        frame_->OnCommand(ID_FILE_EXPORT_ELAN);
    }

    // What the export should have gathered from the document. The persons and gestures are
    // pointers into doc_, so the result is usable only while doc_ lives; imageCount repeats the
    // six images of SetUp.
    ElanInput Expected(double fps, const std::string& date) const {
        ElanInput input;
        input.fps = fps;
        input.author = "coder";
        input.date = date;
        input.sequenceDir = doc_->sequence.sequenceDir;
        input.imageType = "pgm";
        input.persons = &doc_->model.Persons();
        input.gestures = &doc_->model.Gestures();
        input.layers = doc_->model.LayerViews();
        input.imageCount = 6;
        return input;
    }

    struct Asked {
        DocumentHost::FileKind kind;
        std::string initial;
    };
    std::vector<Asked> asked_;
    // Without a value it stands for a cancelled file chooser.
    std::optional<std::string> answer_;
    TempDir outDir_;
};

TEST_F(ElanExportCommand, WritesTheGestureLayersAtTheRateTyped) {
    const std::string path = (outDir_.Path() / "hands.eaf").string();
    answer_ = path;
    Export(QString("30"));
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].kind, DocumentHost::FileKind::Elan);
    EXPECT_EQ(asked_[0].initial, doc_->sequence.sequenceDir)
        << "opened from an image: no annotation file to name it by, its folder is the sequence's";

    std::string eaf;
    std::string error;
    ASSERT_TRUE(ReadTextFile(path, eaf, error)) << error;
    std::smatch date;
    // The date is the one part the test can't know beforehand, so it is taken from the written
    // file and put into the expected text. The match points into eaf, which must stay unchanged
    // while date is used.
    ASSERT_TRUE(std::regex_search(eaf, date, std::regex("DATE=\"([^\"]*)\"")));
    std::string expected;
    ASSERT_TRUE(FormatElanFile(Expected(30, date[1]), expected, error)) << error;
    EXPECT_EQ(eaf, expected);
    EXPECT_TRUE(prompter_.Messages().empty());
}

TEST_F(ElanExportCommand, NamedAfterTheAnnotationFileAndProposingThePlaybackRate) {
    doc_->annotationFileName = (outDir_.Path() / "session.txt").string();
    frame_->playback.playDelay = 0;
    const std::string path = (outDir_.Path() / "session.eaf").string();
    answer_ = path;
    // Export() would type a rate; here the proposal has to be read and accepted untouched.
    QTimer::singleShot(0, frame_.get(), [] {
        auto* dialog = qobject_cast<ElanExportDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->FrameRateEdit()->text(), QString("25"));
        dialog->OkButton()->click();
    });
    frame_->OnCommand(ID_FILE_EXPORT_ELAN);
    ASSERT_EQ(asked_.size(), 1u);
    // The proposed name is the annotation file's with its ending replaced: session.txt gives
    // session.eaf in the same folder.
    EXPECT_EQ(asked_[0].initial, path);
    std::string eaf;
    std::string error;
    ASSERT_TRUE(ReadTextFile(path, eaf, error)) << error;
    EXPECT_NE(eaf.find("<PROPERTY NAME=\"frameRate\">25</PROPERTY>"), std::string::npos) << eaf;
}

TEST_F(ElanExportCommand, CancellingEitherDialogWritesNothing) {
    Export(std::nullopt);
    EXPECT_TRUE(asked_.empty()) << "no file name without a frame rate";

    answer_ = std::nullopt;
    Export(QString("25"));
    // This one request comes from the second run; the first stopped at the rate dialog.
    EXPECT_EQ(asked_.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(outDir_.Path()));
    EXPECT_TRUE(prompter_.Messages().empty());
}

TEST_F(ElanExportCommand, AFailureNamesTheFile) {
    const std::string path = (outDir_.Path() / "missing" / "hands.eaf").string();
    answer_ = path;
    std::string reason;
    // The folder "missing" does not exist, so the write fails. Doing the same write here first
    // yields the system's own wording of the reason, which the message must repeat.
    ASSERT_FALSE(WriteFileAtomically(path, "x", reason));
    Export(QString("25"));
    EXPECT_EQ(prompter_.Messages(),
              std::vector<std::string>{"Cannot save \"" + path + "\": " + reason + "."});
}

}  // namespace
}  // namespace tavlo::test
