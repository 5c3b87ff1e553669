#pragma once

#include <filesystem>

namespace tavlo {

// Where an installed program keeps the files it reads at run time (the timeline's placeholder
// picture, the user guide), relative to the directory of its executable: <prefix>/bin/tavlo
// reads <prefix>/share/tavlo, whatever the prefix, so a package, /usr/local and a private
// prefix all work without a path compiled in. /usr/share/doc is not used for them: minimal
// systems drop it (dpkg path-exclude), and Help must work there too.
inline constexpr const char* kInstalledDataDirectory = "../share/tavlo";

// The placeholder picture shown for images not in the buffer: "nothumb.jpg" beside the program
// (where the build puts it), else in the installed data directory. When neither exists, the
// path beside the program, so that the user is told it is missing.
std::filesystem::path FindPlaceholderPicture(const std::filesystem::path& programDirectory);

}  // namespace tavlo
