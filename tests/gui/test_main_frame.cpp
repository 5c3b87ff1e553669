/*
 * Drives the main window through its menu actions, keys, close box and drop events, then compares
 * what the window shows with the document, the settings, the recent files and the recorded
 * prompts. Apart from the About box test, each test first calls CreateFrame, and those that need
 * pictures write a small sequence to a temporary folder and open it by the path of one image.
 * Questions are answered from a list that a test fills before the action, and SetEndProgram swaps
 * the program's end for a flag, so exit paths can run inside the test process. The helpers at the
 * top turn menus into lists of text, so that a whole menu is compared at once.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include "GuiFixture.h"
#include "control/AppSettings.h"
#include "resources/CommandIds.h"
#include "ui/CAboutDlg.h"
#include "ui/CGesturesDlg.h"
#include "ui/CPersonDlg.h"
#include "ui/CVideoViewDlg.h"
#include "ui/CtavloView.h"
#include "ui/HelpWindow.h"

namespace tavlo::test {
namespace {

// The visible entries of a menu: their texts, "-" for a separator, submenus as "text >".
std::vector<std::string> Entries(const QMenu* menu) {
    std::vector<std::string> entries;
    for (const QAction* action : menu->actions()) {
        // Hidden actions leave no trace in the result, so an expected list describes what the user
        // sees and not what the menu holds. Counting menu->actions() instead includes the hidden
        // ones.
        if (!action->isVisible()) {
            continue;
        }
        // Asked before the submenu test and the plain case, because a separator would otherwise
        // come out as an entry with its own, normally empty, text.
        if (action->isSeparator()) {
            entries.push_back("-");
        } else if (action->menu() != nullptr) {
            entries.push_back(action->text().toStdString() + " >");
        } else {
            // The text is taken raw, with the "&" of the mnemonic and the tab before the key, so
            // expected strings must spell both: "&New\tCtrl+N".
            entries.push_back(action->text().toStdString());
        }
    }
    return entries;
}

// The position counts from 0 over the actions of the menu bar, so 3 is Tools and 4 is Windows. It
// must be in range, since QList::at does not tolerate a bad index.
QMenu* TopMenu(CMainFrame& frame, int position) {
    return frame.menuBar()->actions().at(position)->menu();
}

// Matches the full text, including any "&". The result is null when no action matches, and also
// when the matching action opens no submenu; Entries dereferences its argument, so a null must not
// reach it.
QMenu* Submenu(const QMenu* menu, const QString& text) {
    for (const QAction* action : menu->actions()) {
        if (action->text() == text) {
            return action->menu();
        }
    }
    return nullptr;
}

using Texts = std::vector<std::string>;

TEST_F(GuiTest, MenuBarIsExactlyTheProgramsMenus) {
    CreateFrame();
    Texts titles;
    for (const QAction* action : frame_->menuBar()->actions()) {
        // Each title is taken without looking at visibility, so a hidden top menu would also
        // appear in the list and fail the comparison.
        titles.push_back(action->text().toStdString());
    }
    EXPECT_EQ(titles, (Texts{"&File", "&Edit", "&View", "Tools", "Windows", "&Help"}));

    QMenu* file = TopMenu(*frame_, 0);
    EXPECT_EQ(Entries(file), (Texts{"&New\tCtrl+N", "&Open...\tCtrl+O", "-", "PGM Options >", "-",
                                    "&Save\tCtrl+S", "Save &As...", "-", "Export", "Export ELAN...",
                                    "Export COCO...", "-", "Recent File", "-", "E&xit"}));
    QMenu* pgm = Submenu(file, "PGM Options");
    // Stops the test here, because the next line would follow a null pointer.
    ASSERT_NE(pgm, nullptr);
    EXPECT_EQ(Entries(pgm), (Texts{"Big Endian", "Small Endian", "Bayer >"}));
    EXPECT_EQ(Entries(Submenu(pgm, "Bayer")), (Texts{"BG", "GR", "RG", "GB"}));

    EXPECT_EQ(Entries(TopMenu(*frame_, 1)), (Texts{"&Undo", "&Redo"}));
    // The menu shows the keys beside them.
    EXPECT_EQ(frame_->Action(ID_EDIT_UNDO)->shortcut().toString(), "Ctrl+Z");
    EXPECT_EQ(frame_->Action(ID_EDIT_REDO)->shortcut().toString(), "Ctrl+Y");
    EXPECT_EQ(Entries(TopMenu(*frame_, 2)), (Texts{"&Toolbar", "&Status Bar", "-", "Next Image",
                                                   "Previous Image", "-", "Always Rotate"}));
    EXPECT_EQ(Entries(TopMenu(*frame_, 3)),
              (Texts{"SlideShow FPS", "Stop Slideshow", "Purge image buffer"}));
    QMenu* windows = TopMenu(*frame_, 4);
    EXPECT_EQ(Entries(windows), (Texts{"Gesture Lister", "Person/Modality Lister", "Video Viewer",
                                       "EventLister", "-", "Add Annotation Layer >", "-"}));
    // Counts hidden actions and separators too. The list above has four windows, a separator, the
    // submenu and a closing separator, which makes seven, so no hidden entry sits among them. A
    // layer's entry raises the count to eight.
    EXPECT_EQ(windows->actions().size(), 7) << "seven fixed entries before any layer";
    EXPECT_EQ(Entries(Submenu(windows, "Add Annotation Layer")),
              (Texts{"Layer 1/2 - Segmentation", "Layer 3 - Gestures/Actions"}));
    EXPECT_EQ(Entries(TopMenu(*frame_, 5)), (Texts{"Tavlo User Manual", "&About Tavlo..."}));

    // The entries carry their command ids.
    for (int id : {ID_FILE_NEW,
                   ID_FILE_OPEN,
                   ID_PGM_BIGENDIAN,
                   ID_PGM_SMALLENDIAN,
                   ID_BAYER_BG,
                   ID_BAYER_GR,
                   ID_BAYER_RG,
                   ID_BAYER_GB,
                   ID_FILE_SAVE,
                   ID_FILE_SAVE_AS,
                   ID_FILE_EXPORT,
                   ID_FILE_MRU_FILE1,
                   ID_APP_EXIT,
                   ID_VIEW_TOOLBAR,
                   ID_VIEW_STATUS_BAR,
                   ID_VIEW_NEXTIMAGE,
                   ID_VIEW_PREVIOUSIMAGE,
                   ID_VIEW_ALWAYSROTATE,
                   ID_TOOLS_SLIDESHOW,
                   ID_TOOLS_STOPSLIDESHOW,
                   ID_TOOLS_PURGEBUFFER,
                   ID_WINDOWS_GESTURELISTER,
                   ID_WINDOWS_PERSONLISTER,
                   ID_WINDOWS_VIDEOVIEWER,
                   ID_WINDOWS_EVENTLISTER,
                   ID_ADDLAYER_SEGMENTATION,
                   ID_ADDLAYER_GESTURES,
                   ID_HELP_USERMANUAL,
                   ID_APP_ABOUT}) {
        // ASSERT leaves the test at the first missing id, since the next line dereferences the
        // action. The id is printed because the loop would not show which one failed.
        ASSERT_NE(frame_->Action(id), nullptr) << id;
        // The id stored in the action's data is what the toolbar test reads to recognise its
        // buttons.
        EXPECT_EQ(frame_->Action(id)->data().toInt(), id);
    }
}

TEST_F(GuiTest, FirstStartPlacesTheFrameAt0_0With640By480) {
    // No settings text is passed, so position, size and delay must come from the defaults.
    CreateFrame();
    EXPECT_EQ(frame_->pos(), QPoint(0, 0));
    EXPECT_EQ(frame_->size(), QSize(640, 480));
    EXPECT_EQ(frame_->playback.playDelay, 40u);
    EXPECT_EQ(frame_->playback.playStep, 1);
    EXPECT_FALSE(frame_->playback.playing);
    EXPECT_EQ(frame_->windowTitle(), QString("Untitled - Tavlo"));
}

TEST_F(GuiTest, StoredPlacementAndDelayAreUsed) {
    // The four numbers are all different, so that a swap of any two shows up. QWidget::size gives
    // width before height, while the settings hold the height first: MF3=500 and MF4=700 become
    // QSize(700, 500).
    CreateFrame("[Windows]\nMF1=30\nMF2=40\nMF3=500\nMF4=700\n[Settings]\nSlideShowTime=100\n");
    EXPECT_EQ(frame_->pos(), QPoint(30, 40));
    EXPECT_EQ(frame_->size(), QSize(700, 500)) << "MF3 is the height, MF4 the width";
    EXPECT_EQ(frame_->playback.playDelay, 100u);
}

TEST_F(GuiTest, ToolbarButtonsInOrderWithTheirTips) {
    CreateFrame();
    std::vector<int> ids;
    for (const QAction* action : frame_->ToolBar()->actions()) {
        // A separator is written as 0, so one comparison covers both the order of the buttons and
        // their grouping.
        ids.push_back(action->isSeparator() ? 0 : action->data().toInt());
    }
    EXPECT_EQ(ids,
              (std::vector<int>{ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_CUT, ID_EDIT_COPY,
                                ID_EDIT_PASTE, 0, ID_WINDOWS_GESTURELISTER, ID_WINDOWS_VIDEOVIEWER,
                                ID_WINDOWS_PERSONLISTER, ID_WINDOWS_EVENTLISTER, 0, ID_APP_ABOUT}));
    // One expected pair of texts for a command: the one for the status bar and the one shown
    // beside the pointer. They are kept apart because the event lister's two texts differ.
    struct Tip {
        int id;
        const char* status;
        const char* tool;
    };
    for (const Tip& tip :
         {Tip{ID_WINDOWS_GESTURELISTER, "Toggle Gesture Lister", "Toggle Gesture Lister"},
          Tip{ID_WINDOWS_VIDEOVIEWER, "Toggle Video Viewer", "Toggle Video Viewer"},
          Tip{ID_WINDOWS_PERSONLISTER, "Toggle Person Lister", "Toggle Person Lister"},
          Tip{ID_WINDOWS_EVENTLISTER, "Toggle Event Lister", "Shows shortcuts to actions"}}) {
        EXPECT_EQ(frame_->Action(tip.id)->statusTip(), QString(tip.status));
        EXPECT_EQ(frame_->Action(tip.id)->toolTip(), QString(tip.tool));
    }
    EXPECT_EQ(frame_->Action(ID_TOOLS_SLIDESHOW)->statusTip(), QString("Start Slideshow"));
    // These three have buttons on the toolbar but stay disabled.
    for (int id : {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE}) {
        EXPECT_FALSE(frame_->Action(id)->isEnabled()) << id;
    }
}

TEST_F(GuiTest, StatusBarSaysReadyAndHasThreeLockIndicators) {
    CreateFrame();
    EXPECT_EQ(frame_->StatusMessage()->text(), QString("Ready"));
    // findChildren searches at every depth, so a label nested in another widget of the status bar
    // counts as well. Adding any label there changes the expected six.
    const QList<QLabel*> labels = frame_->statusBar()->findChildren<QLabel*>();
    // "Ready", the frame time (empty without a video), the Modified indicator (empty while
    // nothing is edited) and the three lock keys.
    EXPECT_EQ(labels.size(), 6);
    EXPECT_EQ(frame_->FrameTimeIndicator()->text(), QString());
    EXPECT_EQ(frame_->ModifiedIndicator()->text(), QString());
}

TEST_F(GuiTest, ToolWindowTogglesFollowTheSequence) {
    CreateFrame();
    // Before the first open there is no sequence, so none of the four toggles may be used.
    for (int id : {ID_WINDOWS_GESTURELISTER, ID_WINDOWS_PERSONLISTER, ID_WINDOWS_VIDEOVIEWER,
                   ID_WINDOWS_EVENTLISTER}) {
        EXPECT_FALSE(frame_->Action(id)->isEnabled()) << id;
    }
    WriteSequence(sequenceDir_, 3);
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 1)));
    QAction* viewer = frame_->Action(ID_WINDOWS_VIDEOVIEWER);
    EXPECT_TRUE(viewer->isEnabled());
    EXPECT_TRUE(viewer->isChecked());
    EXPECT_TRUE(frame_->Action(ID_WINDOWS_GESTURELISTER)->isEnabled());
    // The event lister is made at the first open, hidden.
    EXPECT_TRUE(frame_->Action(ID_WINDOWS_EVENTLISTER)->isEnabled());
    EXPECT_FALSE(frame_->Action(ID_WINDOWS_EVENTLISTER)->isChecked());

    // One trigger has to change both the window and the check mark. The second trigger brings both
    // back, which shows that they do not drift apart.
    viewer->trigger();
    EXPECT_FALSE(frame_->VideoViewer()->isVisible());
    EXPECT_FALSE(viewer->isChecked());
    viewer->trigger();
    EXPECT_TRUE(frame_->VideoViewer()->isVisible());
    EXPECT_TRUE(viewer->isChecked());
}

TEST_F(GuiTest, PurgeBufferShowsTheBufferSizeWhenToolsOpens) {
    CreateFrame();
    WriteSequence(sequenceDir_, 5);
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 0)));
    // Let the loader finish reading ahead, so that the size holds still.
    int size = -1;
    // The loop ends when two readings 200 ms apart agree. Starting from -1 forces at least one
    // wait, since a buffer size is not negative; sizes of 2, 4, 4 would end it with 4.
    // QTest::qWait keeps events running in the meantime.
    while (size != doc_->sequence.buffer.Size()) {
        size = doc_->sequence.buffer.Size();
        QTest::qWait(200);
    }
    EXPECT_GE(size, 1);
    QMenu* tools = TopMenu(*frame_, 3);
    // The signal is sent by hand, so the entry's text is refreshed without a popup that would have
    // to be closed again. It has to be sent once more after the purge, because the number is
    // brought up to date when the menu opens.
    emit tools->aboutToShow();
    EXPECT_EQ(frame_->Action(ID_TOOLS_PURGEBUFFER)->text(), QString("Purge Buffer [%1]").arg(size));
    EXPECT_EQ(size, 4);  // image 0 and the read-ahead 1, 2, 3

    // Choosing it keeps the current image only.
    frame_->Action(ID_TOOLS_PURGEBUFFER)->trigger();
    EXPECT_EQ(doc_->sequence.buffer.BufferedIndices(), std::vector<int>{0});
    emit tools->aboutToShow();
    EXPECT_EQ(frame_->Action(ID_TOOLS_PURGEBUFFER)->text(), QString("Purge Buffer [1]"));
}

TEST_F(GuiTest, DecodingOptionCommands) {
    CreateFrame();
    const auto checked = [this](int id) { return frame_->Action(id)->isChecked(); };
    EXPECT_TRUE(checked(ID_BAYER_RG));
    // RG is checked from the start, and choosing the checked pattern switches it off. That leaves
    // pattern 0 with no entry checked, whereas BG then gives 1 and GB gives 4.
    frame_->Action(ID_BAYER_RG)->trigger();
    EXPECT_EQ(doc_->sequence.bayerPattern, 0);
    // The four are joined with "or", so a single checked entry is enough to fail the line.
    EXPECT_FALSE(checked(ID_BAYER_BG) || checked(ID_BAYER_GR) || checked(ID_BAYER_RG) ||
                 checked(ID_BAYER_GB));
    frame_->Action(ID_BAYER_BG)->trigger();
    EXPECT_EQ(doc_->sequence.bayerPattern, 1);
    EXPECT_TRUE(checked(ID_BAYER_BG));
    EXPECT_FALSE(checked(ID_BAYER_GR) || checked(ID_BAYER_RG) || checked(ID_BAYER_GB));
    frame_->Action(ID_BAYER_GB)->trigger();
    EXPECT_EQ(doc_->sequence.bayerPattern, 4);

    EXPECT_TRUE(checked(ID_PGM_BIGENDIAN));
    // The first trigger changes the byte order and the second chooses the option already checked.
    // Unlike the Bayer patterns, this pair has no "neither" state, so the second one must change
    // nothing.
    frame_->Action(ID_PGM_SMALLENDIAN)->trigger();
    frame_->Action(ID_PGM_SMALLENDIAN)->trigger();
    EXPECT_FALSE(doc_->sequence.bigEndian);
    EXPECT_TRUE(checked(ID_PGM_SMALLENDIAN)) << "choosing the checked option keeps it checked";
    EXPECT_FALSE(checked(ID_PGM_BIGENDIAN));

    frame_->Action(ID_VIEW_ALWAYSROTATE)->trigger();
    EXPECT_TRUE(doc_->sequence.alwaysRotate);
    EXPECT_TRUE(checked(ID_VIEW_ALWAYSROTATE));
}

TEST_F(GuiTest, ToolbarAndStatusBarCanBeHidden) {
    CreateFrame();
    // A child widget reports itself visible only while its window is shown. Without this the
    // checks for a hidden bar would pass for the wrong reason, and the one for the toolbar's
    // return would fail.
    frame_->show();
    frame_->Action(ID_VIEW_TOOLBAR)->trigger();
    EXPECT_FALSE(frame_->ToolBar()->isVisible());
    EXPECT_FALSE(frame_->Action(ID_VIEW_TOOLBAR)->isChecked());
    frame_->Action(ID_VIEW_STATUS_BAR)->trigger();
    EXPECT_FALSE(frame_->statusBar()->isVisible());
    frame_->Action(ID_VIEW_TOOLBAR)->trigger();
    EXPECT_TRUE(frame_->ToolBar()->isVisible());
    EXPECT_TRUE(frame_->Action(ID_VIEW_TOOLBAR)->isChecked());
}

TEST_F(GuiTest, HelpAndF1ShowTheUserGuideWithItsPictures) {
    CreateFrame();
    ShowAndActivate();
    // The build puts the guide next to the program, as it is shipped.
    const QString guide = QCoreApplication::applicationDirPath() + "/docs/user-guide.md";
    // If the guide is not there, the test stops with the path in its output, before the checks
    // that depend on its content.
    ASSERT_TRUE(QFileInfo::exists(guide)) << guide.toStdString();

    frame_->Action(ID_HELP_USERMANUAL)->trigger();
    HelpWindow* help = frame_->Help();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->windowTitle(), QString("Tavlo User Manual"));
    EXPECT_EQ(help->Browser()->source(), QUrl::fromLocalFile(QFileInfo(guide).absoluteFilePath()));
    EXPECT_TRUE(prompter_.Messages().empty());
    // Rendered as Markdown: the first heading is the document's first block, without its "#".
    QFile file(guide);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // readLine keeps the line's end, which trimmed removes. The prefix "# " is two characters
    // long, so mid(2) leaves the heading as the browser should show it.
    const QString firstLine = QString::fromUtf8(file.readLine()).trimmed();
    ASSERT_TRUE(firstLine.startsWith("# "));
    EXPECT_EQ(help->Browser()->document()->firstBlock().text(), firstLine.mid(2));
    EXPECT_EQ(help->Browser()->document()->firstBlock().blockFormat().headingLevel(), 1);
    // Pictures named by the guide are found beside it.
    EXPECT_EQ(help->Browser()->searchPaths(), QStringList{QFileInfo(guide).absolutePath()});

    // Closing must only hide the window: the pointer is used again below and has to name the same
    // object after F1.
    help->close();
    frame_->FocusView();
    QTest::keyClick(frame_->View(), Qt::Key_F1);
    EXPECT_TRUE(help->isVisible()) << "F1 shows it again";
    EXPECT_EQ(frame_->Help(), help) << "one window, reused";
}

// The tip names the first thing still lacking, in this order: a sequence, a person, and for the
// gesture layer also a gesture. With nothing lacking the command is enabled and its tip is empty.
TEST_F(GuiTest, TheAddLayerCommandsSayWhyTheyAreGreyed) {
    CreateFrame();
    QAction* segmentation = frame_->Action(ID_ADDLAYER_SEGMENTATION);
    QAction* gestures = frame_->Action(ID_ADDLAYER_GESTURES);
    EXPECT_EQ(segmentation->statusTip(), QString("Open an image sequence first"));
    WriteSequence(sequenceDir_, 3);
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 0)));
    EXPECT_FALSE(segmentation->isEnabled());
    EXPECT_EQ(segmentation->statusTip(), QString("Type a person/modality first"));
    EXPECT_EQ(gestures->statusTip(), QString("Type a person/modality first"));
    doc_->model.BuildPersons().AddEntry("anna");
    // The entry was put straight into the list, so the test asks for the refresh of the commands
    // itself before it reads their state.
    frame_->UpdateCommandUI();
    EXPECT_TRUE(segmentation->isEnabled());
    // A segmentation layer needs no gesture, so its tip is already empty while the gesture layer's
    // moves on to the next reason.
    EXPECT_EQ(segmentation->statusTip(), QString());
    EXPECT_EQ(gestures->statusTip(), QString("Type a gesture/action first"));
    EXPECT_EQ(gestures->toolTip(), QString("Type a gesture/action first"));
    doc_->model.BuildGestures().AddEntry("wave");
    frame_->UpdateCommandUI();
    EXPECT_TRUE(gestures->isEnabled());
    EXPECT_EQ(gestures->statusTip(), QString());
}

TEST_F(GuiTest, AboutBoxTexts) {
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle(), QString("About Tavlo"));
    QStringList texts;
    // The dialog is never shown; its labels exist once it is constructed. Empty ones are left out
    // to keep the joined text in a failure message readable.
    for (const QLabel* label : about.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            texts << label->text();
        }
    }
    EXPECT_TRUE(texts.contains("Pelorn Annotation Software  0.9")) << texts.join("|").toStdString();
    EXPECT_TRUE(
        texts.contains("Hint: Annotation Layer 1 Snap to Edge settings: Length 20-30, "
                       "Gradient 25-33% of length"));
}

TEST_F(GuiTest, EscapeRunsTheExitProcedure) {
    CreateFrame();
    // Set before the first request to exit. Escape and the Exit entry then each raise the same
    // counter, to 1 and to 2, which shows that both lead to the same procedure within one frame.
    doc_->passExitThrough = false;
    ShowAndActivate();
    QTest::keyClick(frame_->View(), Qt::Key_Escape);
    EXPECT_EQ(doc_->closeAndExitCalls, 1);
    frame_->Action(ID_APP_EXIT)->trigger();
    EXPECT_EQ(doc_->closeAndExitCalls, 2);
}

TEST_F(GuiTest, FileDialogsStartBesideTheWorkAndOfferTheFilters) {
    CreateFrame();
    frame_->SetSaveFileChooser(nullptr);  // the real dialogs
    WriteSequence(sequenceDir_, 2);
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 0)));
    ShowAndActivate();
    // What the last file dialog offered, copied out before it is dismissed, because the dialog may
    // not outlive the command that opened it.
    struct Seen {
        QString directory;
        QStringList filters;
    };
    Seen seen;
    // Must be called before the command that opens a dialog. The command blocks in the dialog's
    // own event loop, and the timer fires inside that loop, reads the dialog and rejects it so
    // that trigger() can return. Clearing the record first keeps an earlier dialog's values from
    // satisfying a later check.
    const auto inspectNextDialog = [&seen] {
        seen = {};
        QTimer::singleShot(0, [&seen] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = {dialog->directory().absolutePath(), dialog->nameFilters()};
            dialog->reject();
        });
    };
    // Canonical paths are compared on both sides, because a temporary folder may be reached
    // through a symbolic link and the dialog may report it in another spelling.
    const QString sequenceFolder =
        QDir(QString::fromStdString(sequenceDir_.Path().string())).canonicalPath();

    // No annotation file yet: Save As starts in the sequence's folder.
    inspectNextDialog();
    frame_->Action(ID_FILE_SAVE_AS)->trigger();
    EXPECT_EQ(QDir(seen.directory).canonicalPath(), sequenceFolder);
    EXPECT_EQ(seen.filters, (QStringList{"Tavlo TXT (*.txt)", "Tavlo XML (*.xml)"}));

    // With one, Save As and the exports start in its folder.
    TempDir notes;
    doc_->annotationFileName = (notes.Path() / "session.txt").string();
    const QString notesFolder = QDir(QString::fromStdString(notes.Path().string())).canonicalPath();
    inspectNextDialog();
    frame_->Action(ID_FILE_SAVE_AS)->trigger();
    EXPECT_EQ(QDir(seen.directory).canonicalPath(), notesFolder);
    // Set again so that the export check does not rest on what the cancelled Save As left in the
    // name.
    doc_->annotationFileName = (notes.Path() / "session.txt").string();
    inspectNextDialog();
    frame_->Action(ID_FILE_EXPORT)->trigger();
    EXPECT_EQ(QDir(seen.directory).canonicalPath(), notesFolder);

    // Open offers pictures, videos, annotation files and everything, from the sequence's folder.
    inspectNextDialog();
    frame_->Action(ID_FILE_OPEN)->trigger();
    EXPECT_EQ(seen.filters,
              (QStringList{"Images (*.pgm *.ppm *.png *.jpg *.jpeg *.bmp *.tif *.tiff)",
                           "Videos (*.mp4 *.m4v *.mov *.mkv *.webm *.avi)",
                           "Annotation files (*.txt)", "All Files (*)"}));
    // The annotation file still names the other folder here, so this shows that Open follows the
    // pictures and not the notes.
    EXPECT_EQ(QDir(seen.directory).canonicalPath(), sequenceFolder);
    EXPECT_EQ(doc_->ImageCount(), 2) << "cancelled: nothing opened";
}

TEST_F(GuiTest, CancelAtTheExitPromptKeepsTheProgramAndItsData) {
    CreateFrame();
    bool ended = false;
    frame_->SetEndProgram([&ended] { ended = true; });
    WriteSequence(sequenceDir_, 4);
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 1)));
    // A person and a layer are added through the model, which leaves unsaved changes. Without a
    // change the exit would not ask, and there would be nothing to cancel.
    doc_->model.AddListEntry(doc_->model.Persons(), "anna");
    const Layer* layer = doc_->model.UserAddLayer(LayerType::Segmentation, "hand");
    ShowAndActivate();

    // The answer must be in place before the key is sent, because the question is put and answered
    // while the key is being handled.
    prompter_.choices = {Prompter::Answer::Cancel};
    QTest::keyClick(frame_->View(), Qt::Key_Escape);
    EXPECT_EQ(prompter_.questions, (Texts{"Save before exit?"}));
    EXPECT_FALSE(ended);
    EXPECT_TRUE(frame_->isVisible());
    EXPECT_TRUE(doc_->sequence.sequenceLoaded);
    EXPECT_TRUE(doc_->sequence.buffer.LoaderRunning());
    ASSERT_EQ(doc_->model.Layers().size(), 1u);
    EXPECT_EQ(doc_->model.Layers()[0], layer);
    EXPECT_NE(frame_->VideoViewer(), nullptr);
    // Seven fixed entries and one for the layer. A cancel that had already begun to clear the
    // layers would show up here as seven.
    EXPECT_EQ(frame_->WindowsMenu()->actions().size(), 8) << "the layer's entry stays";
    EXPECT_FALSE(Settings().contains("Windows/MF1")) << "nothing stored on the way back";
    // The sequence was opened at image 1, so one step leads to 2.
    frame_->Action(ID_VIEW_NEXTIMAGE)->trigger();
    EXPECT_EQ(doc_->sequence.currentIndex, 2) << "the sequence still steps";

    // The window's close box takes the same road; No then ends without saving.
    prompter_.choices = {Prompter::Answer::Cancel, Prompter::Answer::No};
    EXPECT_FALSE(frame_->close());
    EXPECT_FALSE(ended);
    EXPECT_TRUE(frame_->close());
    EXPECT_TRUE(ended);
}

TEST_F(GuiTest, SaveQuestionsComeOnlyWithUnsavedChanges) {
    CreateFrame();
    bool ended = false;
    frame_->SetEndProgram([&ended] { ended = true; });
    WriteSequence(sequenceDir_, 3);
    TempDir other;
    WriteSequence(other, 2);

    // Opened and looked at: nothing to lose, nothing asked.
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 0)));
    // Replaces one loaded sequence with another, the step at which the question would come if
    // opening alone counted as a change.
    ASSERT_TRUE(Open(ImagePath(other, 0)));
    EXPECT_EQ(prompter_.questions, Texts{});

    // Changed, then saved: asked nothing after the save.
    doc_->model.AddListEntry(doc_->model.Persons(), "anna");
    // Gives Save a path of its own, beside the pictures, so the result depends on the write alone.
    doc_->annotationFileName = sequenceDir_.DirWithSeparator() + "a.txt";
    ASSERT_EQ(doc_->Save(), CtavloDoc::SaveResult::Saved);
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 1)));
    EXPECT_EQ(prompter_.questions, Texts{});

    // Changed and undone back to the saved state: nothing to lose either.
    doc_->model.AddListEntry(doc_->model.Persons(), "bert");
    // Being unsaved is judged by the state and not by whether anything was ever done: one change
    // and one undo lead back to where nothing is asked.
    doc_->model.UndoStack().undo();
    ASSERT_TRUE(Open(ImagePath(other, 1)));
    EXPECT_EQ(prompter_.questions, Texts{});

    // A change is asked about, at an open and at the exit.
    doc_->model.AddListEntry(doc_->model.Persons(), "carl");
    prompter_.choices = {Prompter::Answer::No};
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 2)));
    EXPECT_EQ(prompter_.questions, Texts{"Save before loading new sequence?"});
    // The answer No has already dealt with the change before it, so the exit needs a fresh one to
    // ask about.
    doc_->model.AddListEntry(doc_->model.Persons(), "dora");
    prompter_.choices = {Prompter::Answer::No};
    frame_->OnCommand(ID_APP_EXIT);
    // The recorded questions pile up over the whole test, so the expected list repeats the one
    // from the open before the one from the exit.
    EXPECT_EQ(prompter_.questions,
              (Texts{"Save before loading new sequence?", "Save before exit?"}));
    EXPECT_TRUE(ended);
}

TEST_F(GuiTest, AnOpenThatFailsAfterLettingTheOldSequenceGoLeavesNothingOfIt) {
    CreateFrame();
    TempDir gone;
    WriteSequence(gone, 2);
    ASSERT_TRUE(Open(ImagePath(gone, 0)));
    const std::string file = gone.DirWithSeparator() + "gone.txt";
    doc_->annotationFileName = file;
    // Saved while the pictures still exist. Removing them afterwards leaves an annotation file
    // that can be read but leads to no images, so the open fails late, when the old sequence has
    // already gone.
    ASSERT_EQ(doc_->Save(), CtavloDoc::SaveResult::Saved);
    std::filesystem::remove(ImagePath(gone, 0));
    std::filesystem::remove(ImagePath(gone, 1));

    WriteSequence(sequenceDir_, 6);
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 4)));
    doc_->model.AddListEntry(doc_->model.Persons(), "anna");
    EXPECT_EQ(frame_->windowTitle().toStdString(), "img0004.pgm - Tavlo");
    // The person just added is unsaved, so the open asks first; No lets it go on to the failure.
    prompter_.choices = {Prompter::Answer::No};
    EXPECT_FALSE(Open(file));
    EXPECT_EQ(prompter_.Messages(),
              Texts{"No files of type *.pgm in directory " + gone.DirWithSeparator()});
    // After the failure, the title, the loaded flag, the list of persons and its window must all
    // be empty. Anything left would mix the old sequence's data into the next one.
    EXPECT_EQ(frame_->windowTitle().toStdString(), "Untitled - Tavlo");
    EXPECT_FALSE(doc_->sequence.sequenceLoaded);
    EXPECT_EQ(doc_->model.Persons().Count(), 0);
    EXPECT_EQ(frame_->PersonLister()->ListWidget()->count(), 0);
    // The listers made for the new sequence stand apart, not on top of each other.
    EXPECT_NE(frame_->PersonLister()->pos(), frame_->GestureLister()->pos());
}

TEST_F(GuiTest, CancelBeforeLoadingANewSequenceKeepsTheOldOne) {
    CreateFrame();
    WriteSequence(sequenceDir_, 3);
    TempDir other;
    WriteSequence(other, 5);
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 2)));
    doc_->model.AddListEntry(doc_->model.Persons(), "anna");
    doc_->model.UserAddLayer(LayerType::Gestures, "talk");
    // A copy, not a reference, so that the comparison after the refused open has the old value to
    // hold against.
    const std::string oldDirectory = doc_->sequence.sequenceDir;

    prompter_.choices = {Prompter::Answer::Cancel};
    EXPECT_FALSE(Open(ImagePath(other, 0)));
    EXPECT_EQ(prompter_.questions, (Texts{"Save before loading new sequence?"}));
    EXPECT_TRUE(doc_->sequence.sequenceLoaded);
    EXPECT_EQ(doc_->sequence.sequenceDir, oldDirectory);
    EXPECT_EQ(doc_->ImageCount(), 3);
    EXPECT_EQ(doc_->sequence.currentIndex, 2);
    EXPECT_EQ(doc_->model.Layers().size(), 1u);
    EXPECT_EQ(doc_->model.Persons().Count(), 1);
    EXPECT_NE(doc_->sequence.currentImage, nullptr);
    // The refused path must not enter the recent files; only the first open is listed.
    EXPECT_EQ(recentFiles_.Entries(), (Texts{ImagePath(sequenceDir_, 2)}));

    // No goes on as before: the new sequence replaces the old one.
    prompter_.choices = {Prompter::Answer::No};
    ASSERT_TRUE(Open(ImagePath(other, 0)));
    EXPECT_EQ(doc_->ImageCount(), 5);
    EXPECT_TRUE(doc_->model.Layers().empty());
}

TEST_F(GuiTest, ClosingStopsTheLoaderStoresPlacesAndEnds) {
    CreateFrame();
    bool ended = false;
    frame_->SetEndProgram([&ended] { ended = true; });
    WriteSequence(sequenceDir_, 3);
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 0)));
    frame_->show();
    frame_->move(25, 35);
    frame_->resize(600, 420);
    // Distinct values away from the main window's, so that the two sets of settings cannot be
    // mistaken for each other.
    frame_->VideoViewer()->move(300, 10);
    frame_->VideoViewer()->resize(420, 330);

    EXPECT_TRUE(frame_->close());
    EXPECT_EQ(doc_->closeAndExitCalls, 1);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(frame_->isVisible());
    EXPECT_FALSE(doc_->sequence.buffer.LoaderRunning());
    // The viewer no longer exists after the close, yet its place is expected in the settings
    // below, so it has to be stored before the window is destroyed.
    EXPECT_EQ(frame_->VideoViewer(), nullptr);
    // The fields run left, top, height, width, as the keys do. The call resize(600, 420) above
    // therefore becomes 420 in MF3 and 600 in MF4.
    const WindowPlacement main{25, 35, 420, 600};
    EXPECT_EQ(Settings().value("Windows/MF1").toInt(), main.left);
    EXPECT_EQ(Settings().value("Windows/MF2").toInt(), main.top);
    EXPECT_EQ(Settings().value("Windows/MF3").toInt(), main.height);
    EXPECT_EQ(Settings().value("Windows/MF4").toInt(), main.width);
    EXPECT_EQ(Settings().value("Windows/VV1").toInt(), 300);
    EXPECT_EQ(Settings().value("Windows/VV2").toInt(), 10);
    EXPECT_EQ(Settings().value("Windows/VV3").toInt(), 330);
    EXPECT_EQ(Settings().value("Windows/VV4").toInt(), 420);
}

TEST_F(GuiTest, RecentFilesRecordOnlySuccessfulOpens) {
    CreateFrame();
    QAction* placeholder = frame_->Action(ID_FILE_MRU_FILE1);
    EXPECT_FALSE(placeholder->isEnabled()) << "greyed while empty";

    EXPECT_FALSE(Open((sequenceDir_.Path() / "missing.pgm").string()));
    EXPECT_TRUE(recentFiles_.Empty());

    WriteSequence(sequenceDir_, 2);
    const std::string path = ImagePath(sequenceDir_, 1);
    ASSERT_TRUE(Open(path));
    ASSERT_EQ(recentFiles_.Entries(), (Texts{path}));
    EXPECT_EQ(Settings().value("Recent File List/File1").toString().toStdString(), path);

    QMenu* file = TopMenu(*frame_, 0);
    // The recent entries are put into the menu when it opens, so the signal stands in for a click
    // on File.
    emit file->aboutToShow();
    const Texts entries = Entries(file);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "Recent File"), 0);
    // The number in front is a mnemonic, "&1" for the newest file, and the path follows in full.
    // The placeholder must be gone from the visible entries by then.
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "&1 " + path), 1);
}

TEST_F(GuiTest, ARecentEntryThatNoLongerOpensIsDropped) {
    CreateFrame();
    WriteSequence(sequenceDir_, 2);
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 0)));
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 1)));
    std::filesystem::remove(ImagePath(sequenceDir_, 0));
    ASSERT_EQ(recentFiles_.Entries().size(), 2u);

    // The newest file comes first: after opening image 0 and then image 1, the second entry is
    // image 0, whose file was just removed. The failed open must drop that entry alone.
    frame_->OnCommand(ID_FILE_MRU_FILE1 + 1);
    EXPECT_EQ(recentFiles_.Entries(), (Texts{ImagePath(sequenceDir_, 1)}));
    EXPECT_EQ(prompter_.Messages().size(), 1u) << "the open said why it failed";
}

TEST_F(GuiTest, ADroppedFileOpens) {
    CreateFrame();
    frame_->setAcceptDrops(true);
    WriteSequence(sequenceDir_, 4);
    const std::string path = ImagePath(sequenceDir_, 2);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    // Both events keep only a pointer to the mime data, so it has to live until the drop has been
    // handled.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame_.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame_.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The open need not be finished when the drop event returns. QTRY_VERIFY runs the event loop
    // until the sequence is loaded or its time limit passes, and only then are the index and the
    // recent file compared.
    QTRY_VERIFY(doc_->sequence.sequenceLoaded);
    EXPECT_EQ(doc_->sequence.currentIndex, 2);
    EXPECT_EQ(recentFiles_.Entries(), (Texts{path}));
}

TEST_F(GuiTest, NewLetsTheImageGoAndKeepsTheSequence) {
    CreateFrame();
    WriteSequence(sequenceDir_, 3);
    ASSERT_TRUE(Open(ImagePath(sequenceDir_, 1)));
    EXPECT_EQ(frame_->windowTitle(), QString("img0001.pgm - Tavlo"));
    EXPECT_NE(doc_->sequence.currentImage, nullptr);
    frame_->Action(ID_FILE_NEW)->trigger();
    // New lets go of the displayed image and the name in the title, while the sequence stays
    // loaded with its three images.
    EXPECT_EQ(doc_->sequence.currentImage, nullptr);
    EXPECT_TRUE(doc_->sequence.sequenceLoaded);
    EXPECT_EQ(doc_->ImageCount(), 3);
    EXPECT_EQ(frame_->windowTitle(), QString("Untitled - Tavlo"));
}

}  // namespace
}  // namespace tavlo::test
