#pragma once

#include <filesystem>
#include <string>

namespace tavlo {

// The user guide (Markdown, with its pictures beside it) shipped with the program. Looked up
// from the directory of the running program: "docs/user-guide.md" next to it (the build tree
// and a copied program), then "../share/tavlo/docs/user-guide.md" (an installed program, see
// DataFiles.h), then "../docs/user-guide.md" and "../../docs/user-guide.md" (a program run
// from a build directory inside the source tree). Returns the path found, or an empty path when
// there is none (the user is then told "Help File Is Unavailable.").
std::filesystem::path FindUserGuide(const std::filesystem::path& programDirectory);

inline constexpr const char* kHelpUnavailable = "Help File Is Unavailable.";
inline constexpr const char* kHelpWindowTitle = "Tavlo User Manual";

}  // namespace tavlo
