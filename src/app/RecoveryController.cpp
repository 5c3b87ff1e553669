#include "app/RecoveryController.h"

#include <filesystem>
#include <system_error>

#include <QFile>
#include <QLabel>
#include <QStandardPaths>

#include "annotation/AnnotationFile.h"
#include "document/CtavloDoc.h"
#include "platform/Prompter.h"

namespace tavlo {

namespace {

// Whether the document's open procedure takes `path` for an annotation file: its type, the
// file name's extension (or the path's last three characters without one), is "txt".
bool IsAnnotationFilePath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = fileName.rfind('.');
    const std::string type = dot == std::string::npos
                                 ? path.substr(path.size() >= 3 ? path.size() - 3 : 0)
                                 : fileName.substr(dot + 1);
    return type == "txt";
}

}  // namespace

int RecoveryController::IntervalFromEnvironment() {
    bool ok = false;
    const int interval = qEnvironmentVariableIntValue("TAVLO_RECOVERY_INTERVAL_MS", &ok);
    return ok && interval > 0 ? interval : kDefaultIntervalMs;
}

std::string RecoveryController::DefaultDataDirectory() {
    return QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .toStdString();
}

RecoveryController::RecoveryController(CtavloDoc& doc, Prompter& prompter, QLabel* statusPane,
                                       QObject* parent)
    : QObject(parent),
      doc_(doc),
      prompter_(prompter),
      statusPane_(statusPane),
      dataDirectory_(DefaultDataDirectory()),
      writer_([this](const std::string& reason) {
          // The writer's thread: the label belongs to the GUI thread.
          const QString text = QString::fromStdString(reason);
          QMetaObject::invokeMethod(
              this, [this, text] { ShowWriteFailure(text); }, Qt::QueuedConnection);
      }) {
    timer_.setInterval(IntervalFromEnvironment());
    connect(&timer_, &QTimer::timeout, this, &RecoveryController::Tick);
    // A save makes what is saved the state to compare with: the writer stops once the last
    // change since then has reached the file.
    connect(&doc_.model.UndoStack(), &QUndoStack::cleanChanged, this, [this](bool clean) {
        if (clean && !opening_ && !target_.empty()) {
            baseline_ = doc_.FormatAnnotationsFor(target_);
        }
    });
}

RecoveryController::~RecoveryController() {
    timer_.stop();
}

void RecoveryController::BeforeOpen() {
    timer_.stop();
    opening_ = true;
    previousTarget_ = target_;
    previousTargetFileName_ = targetFileName_;
    target_.clear();
    writer_.RemoveTarget();
}

void RecoveryController::AfterOpen(bool opened, const std::string& path) {
    if (!opened) {
        opening_ = false;
        // The open stopped before the old sequence was let go: it is still there to protect.
        if (doc_.sequence.sequenceLoaded && !previousTarget_.empty()) {
            targetFileName_ = previousTargetFileName_;
            StartWriting(previousTarget_);
        }
        return;
    }
    const std::string annotationFile = IsAnnotationFilePath(path) ? path : std::string();
    const std::string target =
        RecoveryFilePath(dataDirectory_, annotationFile, doc_.sequence.sequenceDir, doc_.sequence.imageType);
    if (RecoveryIsNewer(target, annotationFile)) {
        // A restored state stays in its recovery file until the user saves or exits cleanly,
        // so the state now on screen needs no write of its own.
        OfferRestore(target, annotationFile);
    } else {
        // Older than the annotation file saved after it: nothing in it is worth offering, and
        // it would be offered wrongly the next time the sequence is opened from an image.
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
    }
    opening_ = false;
    baseline_ = doc_.FormatAnnotationsFor(target);
    changed_ = false;
    // Opening an image keeps the annotation file name of the sequence before (Save writes
    // there); only a name given after this open moves the recovery file.
    targetFileName_ = doc_.annotationFileName;
    StartWriting(target);
}

void RecoveryController::OfferRestore(const std::string& path, const std::string& annotationFile) {
    const std::string question = RestoreQuestion(
        RecoveredName(annotationFile, doc_.sequence.sequenceDir, doc_.sequence.imageType), RecoveryTimeText(path));
    if (!prompter_.AskYesNo(question)) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return;
    }
    std::string text;
    std::string error;
    if (!ReadTextFile(path, text, error)) {
        prompter_.Message("Cannot open \"" + path + "\": " + error + ".");
        return;
    }
    // A text the reader rejects has been reported by it; what it built is what there is.
    doc_.RestoreAnnotations(text);
}

void RecoveryController::StartWriting(const std::string& target) {
    target_ = target;
    writer_.SetTarget(target_);
    timer_.start();
}

void RecoveryController::OnCleanExit() {
    timer_.stop();
    target_.clear();
    previousTarget_.clear();
    writer_.RemoveTarget();
}

void RecoveryController::FollowAnnotationFile() {
    const std::string& fileName = doc_.annotationFileName;
    // A cancelled Save As forgets the name; the annotations still belong where they were.
    if (fileName == targetFileName_ || fileName.empty()) {
        return;
    }
    targetFileName_ = fileName;
    const std::string target =
        RecoveryFilePath(dataDirectory_, fileName, doc_.sequence.sequenceDir, doc_.sequence.imageType);
    if (target == target_) {
        return;
    }
    writer_.RemoveTarget();
    // Just saved there and unchanged since: nothing needs recovering until the next change.
    std::string saved;
    std::string error;
    const std::string state = doc_.FormatAnnotationsFor(fileName);
    if (ReadTextFile(fileName, saved, error) && saved == state) {
        baseline_ = doc_.FormatAnnotationsFor(target);
        changed_ = false;
    }
    StartWriting(target);
}

void RecoveryController::Tick() {
    if (opening_ || target_.empty() || !doc_.sequence.sequenceLoaded) {
        return;
    }
    FollowAnnotationFile();
    if (failureShown_ && writer_.WriteCount() > writesAtFailure_) {
        failureShown_ = false;
        if (statusPane_) {
            statusPane_->setText(statusBeforeFailure_);
        }
    }
    const std::string state = doc_.FormatAnnotationsFor(target_);
    // Once a change has been written, a return to the saved or opened state must be written
    // too (once), or the file would offer the undone change back.
    if (!changed_ && state == baseline_) {
        return;
    }
    changed_ = state != baseline_;
    writer_.Submit(state);
}

void RecoveryController::ShowWriteFailure(const QString& text) {
    if (!statusPane_) {
        return;
    }
    if (!failureShown_) {
        statusBeforeFailure_ = statusPane_->text();
    }
    failureShown_ = true;
    writesAtFailure_ = writer_.WriteCount();
    statusPane_->setText(text);
}

}  // namespace tavlo
