#pragma once

#include <string>

namespace tavlo {

// Opens `path` for reading only when it is a regular file. The open never waits: a named pipe
// without a writer, a terminal or a device would otherwise hold the reader (and a window
// waiting for it) forever. Returns the descriptor, or -1 with `reason` set to the system's
// text for a failed open, or "Is a named pipe", "Is a directory" and so on for anything that
// is not a regular file, in which case `kind` (when given) is set to its FileKindName. The
// caller closes the descriptor.
int OpenRegularFile(const std::string& path, std::string& reason, const char** kind = nullptr);

// What a file of this mode is, for messages: "a named pipe", "a directory", "a character
// device", "a block device", "a socket", "a symbolic link" or "a special file".
const char* FileKindName(unsigned mode);

}  // namespace tavlo
