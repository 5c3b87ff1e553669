#pragma once

#include <string>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "annotation/Recovery.h"

class QLabel;

namespace tavlo {

class CtavloDoc;
class Prompter;

// Keeps a recovery file of the loaded sequence's annotations, so that a crash, a power cut or a
// killed process costs at most one interval of work, and offers it back when the sequence is
// opened again. The state is formatted on the GUI thread, which owns the layers, and written by
// a RecoveryWriter on its own thread, so the interface never waits for the disk.
class RecoveryController : public QObject {
    Q_OBJECT

  public:
    static constexpr int kDefaultIntervalMs = 60 * 1000;
    // TAVLO_RECOVERY_INTERVAL_MS when it holds a positive number of milliseconds (tests wait
    // for a write), otherwise once a minute.
    static int IntervalFromEnvironment();
    // The program's data location, QStandardPaths::AppDataLocation.
    static std::string DefaultDataDirectory();

    // A failure to write is shown in `statusPane` (the status bar's message pane) until a later
    // write succeeds; it is never shown as a message box, which would come back every interval.
    RecoveryController(CtavloDoc& doc, Prompter& prompter, QLabel* statusPane,
                       QObject* parent = nullptr);
    ~RecoveryController() override;

    // Where recovery files go; takes effect at the next open.
    void SetDataDirectory(const std::string& directory) { dataDirectory_ = directory; }
    const std::string& DataDirectory() const { return dataDirectory_; }
    void SetInterval(int milliseconds) { timer_.setInterval(milliseconds); }
    int Interval() const { return timer_.interval(); }
    bool TimerActive() const { return timer_.isActive(); }

    // Around CtavloDoc::OnOpenDocument. Before: the recovery file of what is on screen is
    // removed (the open asks about saving it) and writing pauses, since the questions of the
    // open let the timer run while the document is half replaced. After: `path` is what was
    // opened; on success its recovery file (the annotation file's when `path` is one, the
    // sequence's when it is an image), when one is left from a run that did not end cleanly,
    // is offered back, and writing starts for it. A failed open that left the old sequence
    // loaded goes on writing for that one.
    void BeforeOpen();
    void AfterOpen(bool opened, const std::string& path);
    // A clean exit: the user has been asked about saving, nothing is left to recover.
    void OnCleanExit();

    // One interval: the current state goes to the writer when it differs from the state the
    // sequence was opened (or restored) with, or when a change has already been written. Once
    // the document has been saved under a name of its own, its recovery file is that file's.
    void Tick();

    // The recovery file being written; empty while none is.
    const std::string& TargetPath() const { return target_; }
    RecoveryWriter& Writer() { return writer_; }

  private:
    // Asks RestoreQuestion about the recovery file at `path`, the recovery of `annotationFile`
    // (empty: of the sequence): Yes restores its state, No deletes it.
    void OfferRestore(const std::string& path, const std::string& annotationFile);
    // After a Save As: the recovery file moves to the document's new annotation file.
    void FollowAnnotationFile();
    void StartWriting(const std::string& target);
    void ShowWriteFailure(const QString& text);

    CtavloDoc& doc_;
    Prompter& prompter_;
    QPointer<QLabel> statusPane_;
    QString statusBeforeFailure_;
    bool failureShown_ = false;
    int writesAtFailure_ = 0;
    std::string dataDirectory_;
    std::string target_;
    std::string previousTarget_;
    // The annotation file name the document had when the recovery target was chosen.
    std::string targetFileName_;
    std::string previousTargetFileName_;
    // The state that needs no recovery file: as opened from disk, or as just restored from one.
    std::string baseline_;
    bool changed_ = false;
    bool opening_ = false;
    QTimer timer_;
    // Last member: its thread is joined first, before anything its error callback reaches.
    RecoveryWriter writer_;
};

}  // namespace tavlo
