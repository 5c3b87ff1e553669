#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavlo {

// The steps of a file write, in order. Writes go straight to the kernel (no user-space buffer),
// so there is no separate flush: what the kernel still holds is pushed out by Sync, and Close
// reports what a file system defers to the close (NFS, for one).
enum class WriteStep { Open, Write, Sync, Close, Rename };

// A step made to fail with `error` (an errno value) as if the system had refused it, for tests
// of the paths that a real file system cannot be made to fail at on demand.
struct WriteFault {
    WriteStep step = WriteStep::Write;
    int error = 0;
};

struct WriteOptions {
    // Refuse a symbolic link found at the path instead of writing to the file it points to:
    // for files written into folders that others may write to as well.
    bool refuseSymlink = false;
    std::optional<WriteFault> fault;
};

// Writes `bytes` to `path` through a new temporary file in the same directory that is synced
// and renamed over the target, so that a failed or interrupted write never destroys the file
// that was there. Every step is checked; on any failure the temporary file is removed, the old
// file stays as it was, and `error` holds the system's reason ("No space left on device").
// An existing file keeps its permission bits; a new one gets 0666 less the umask. A symbolic
// link at `path` is followed to the file it names unless `options.refuseSymlink` is set.
// The first write into a directory in a run of the program also removes the temporary files
// that killed saves left there: our own regular files of the temporary-name shape, last written
// before the program started and not locked by a save still running.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error,
                         const WriteOptions& options = {});

// The step named "open", "write", "sync", "close" or "rename"; nothing for any other text.
std::optional<WriteStep> WriteStepNamed(std::string_view name);

// The reason a symbolic link at a path is refused.
inline constexpr const char* kSymlinkRefusedReason =
    "A symbolic link is at this name; it is not written through";

}  // namespace tavlo
