#pragma once

#include <string>
#include <string_view>

namespace tavlo {

// Writes `bytes` to `path` through a temporary file in the same directory that is renamed over
// the target, so that a failed or interrupted write never destroys the file that was there.
// Returns false with a reason in `error` when the file could not be written.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace tavlo
