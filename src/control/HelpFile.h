#pragma once

#include <filesystem>
#include <string>

namespace tavlo {

// The help file, looked up relative to the working directory: "help/tavlo.chm", else
// "../help/tavlo.chm". Returns the relative path found, or an empty string when neither
// exists (the user is then told "Help File Is Unavailable.").
std::string FindHelpFile(const std::filesystem::path& workingDirectory);

inline constexpr const char* kHelpUnavailable = "Help File Is Unavailable.";

}  // namespace tavlo
