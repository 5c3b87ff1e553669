#include "annotation/Recovery.h"

#include <filesystem>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include "platform/AtomicFile.h"
#include "sequence/FrameSource.h"

namespace tavlo {

std::string RecoveryFilePath(const std::string& dataDirectory, const std::string& annotationFile,
                             const std::string& sequenceDir, const std::string& imageType) {
    std::string key;
    if (!annotationFile.empty()) {
        // One file under whatever name it was opened by (relative, through a link).
        std::error_code ec;
        std::filesystem::path file = std::filesystem::weakly_canonical(annotationFile, ec);
        if (ec) {
            file = std::filesystem::absolute(annotationFile, ec).lexically_normal();
        }
        key = "file\n" + (ec ? annotationFile : file.string());
    } else {
        key = sequenceDir + '\n' + imageType;
    }
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha1).toHex();
    std::string dir = dataDirectory;
    if (!dir.empty() && dir.back() != '/') {
        dir += '/';
    }
    return dir + "recovery-" + hash.toStdString() + ".txt";
}

std::string RecoveredName(const std::string& annotationFile, const std::string& sequenceDir,
                          const std::string& imageType) {
    if (annotationFile.empty()) {
        // A video's sequence is the video itself.
        const std::string video = VideoOfSavedType(imageType);
        return sequenceDir + (video.empty() ? "*." + imageType : video);
    }
    const std::size_t slash = annotationFile.rfind('/');
    return slash == std::string::npos ? annotationFile : annotationFile.substr(slash + 1);
}

std::string RecoveryTimeText(const std::string& recoveryPath) {
    const QDateTime written = QFileInfo(QFile::decodeName(recoveryPath.c_str())).lastModified();
    return written.isValid() ? written.toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString()
                             : std::string();
}

std::string RestoreQuestion(const std::string& name, const std::string& time) {
    return "Unsaved annotations of " + name + " from " + time +
           " were found from a run that did not end cleanly. Restore them?";
}

bool RecoveryIsNewer(const std::string& recoveryPath, const std::string& annotationPath) {
    std::error_code ec;
    const auto recoveryTime = std::filesystem::last_write_time(recoveryPath, ec);
    if (ec) {
        return false;
    }
    if (annotationPath.empty()) {
        return true;
    }
    const auto annotationTime = std::filesystem::last_write_time(annotationPath, ec);
    return ec || recoveryTime > annotationTime;
}

RecoveryWriter::RecoveryWriter(std::function<void(const std::string&)> onError)
    : onError_(std::move(onError)), thread_(&RecoveryWriter::Run, this) {}

RecoveryWriter::~RecoveryWriter() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void RecoveryWriter::SetTarget(const std::string& path) {
    Flush();
    std::lock_guard lock(mutex_);
    if (path != target_) {
        target_ = path;
        lastWritten_.clear();
        quiet_ = false;
    }
}

void RecoveryWriter::Submit(const std::string& state) {
    {
        std::lock_guard lock(mutex_);
        if (target_.empty() || (!busy_ && !pending_ && state == lastWritten_)) {
            return;
        }
        pending_ = state;
    }
    changed_.notify_all();
}

void RecoveryWriter::Flush() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_ && !busy_; });
}

void RecoveryWriter::RemoveTarget() {
    Flush();
    std::lock_guard lock(mutex_);
    if (!target_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(target_, ignored);
    }
    target_.clear();
    lastWritten_.clear();
}

int RecoveryWriter::WriteCount() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

void RecoveryWriter::SetWriteFault(std::optional<WriteFault> fault) {
    std::lock_guard lock(mutex_);
    fault_ = fault;
}

void RecoveryWriter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || pending_.has_value(); });
        if (stop_) {
            return;
        }
        std::string state = std::move(*pending_);
        pending_.reset();
        if (state == lastWritten_) {
            continue;
        }
        const std::string target = target_;
        const WriteOptions options{false, fault_};
        busy_ = true;
        lock.unlock();

        std::string error;
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
        const bool ok = WriteFileAtomically(target, state, error, options);

        lock.lock();
        busy_ = false;
        if (ok && target == target_) {
            lastWritten_ = std::move(state);
            ++writes_;
            quiet_ = false;
        } else if (!ok && !quiet_) {
            quiet_ = true;
            lock.unlock();
            if (onError_) {
                onError_("Cannot write the recovery file " + target + ": " + error);
            }
            lock.lock();
        }
        changed_.notify_all();
    }
}

}  // namespace tavlo
