#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/AtomicFile.h"

namespace tavlo {

// The recovery file in `dataDirectory` of the annotations that belong to the annotation file
// `annotationFile`, or, when that is empty, to the sequence of `imageType` images in
// `sequenceDir`. Two annotation files of one sequence have recovery files of their own, so that
// the state of one is never offered for the other; reopening the same file (or the sequence
// from an image) finds it.
std::string RecoveryFilePath(const std::string& dataDirectory, const std::string& annotationFile,
                             const std::string& sequenceDir, const std::string& imageType);

// Whether `recoveryPath` exists and is newer than `annotationPath` (an annotation file that
// does not exist, or none, counts as older than any recovery file).
bool RecoveryIsNewer(const std::string& recoveryPath, const std::string& annotationPath);

// What the restore question calls the annotations: the annotation file's name without its
// directory, or, for a sequence opened from an image, "<sequence directory>*.<type>", the
// images it is made of.
std::string RecoveredName(const std::string& annotationFile, const std::string& sequenceDir,
                          const std::string& imageType);
// When `recoveryPath` was last written, local time, "yyyy-MM-dd HH:mm"; empty if it is gone.
std::string RecoveryTimeText(const std::string& recoveryPath);
// "Unsaved annotations of <name> from <time> were found from a run that did not end cleanly.
// Restore them?"
std::string RestoreQuestion(const std::string& name, const std::string& time);

// Writes the annotation state to a recovery file on a thread of its own, so that the interface
// never waits for the disk. Only a state that differs from the last one written is written.
class RecoveryWriter {
  public:
    // `onError` is called (on the writer's thread) with a reason for the first failure after a
    // success or after the target changed; repeated failures stay quiet.
    explicit RecoveryWriter(std::function<void(const std::string&)> onError = {});
    ~RecoveryWriter();
    RecoveryWriter(const RecoveryWriter&) = delete;
    RecoveryWriter& operator=(const RecoveryWriter&) = delete;

    // The file the following states go to; an empty path stops writing.
    void SetTarget(const std::string& path);
    // Hands over the current state; returns at once. Equal to the last state: nothing is done.
    void Submit(const std::string& state);
    // Waits until the writer is idle (for tests and before removing).
    void Flush();
    // Removes the recovery file of the current target (clean exit, another sequence) and stops
    // writing to it.
    void RemoveTarget();
    // Number of files written so far.
    int WriteCount() const;
    // Tests: a step of the following writes made to fail.
    void SetWriteFault(std::optional<WriteFault> fault);

  private:
    void Run();

    std::function<void(const std::string&)> onError_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string target_;
    std::string lastWritten_;
    std::optional<std::string> pending_;
    bool busy_ = false;
    bool quiet_ = false;  // a failure has been reported
    bool stop_ = false;
    int writes_ = 0;
    std::optional<WriteFault> fault_;
    std::thread thread_;
};

}  // namespace tavlo
