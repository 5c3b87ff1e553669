/*
 * Tries a fixed list of places relative to the program's directory, where the order decides which
 * guide wins if several exist.
 */
#include "control/HelpFile.h"

#include <system_error>

#include "control/DataFiles.h"

namespace tavlo {

std::filesystem::path FindUserGuide(const std::filesystem::path& programDirectory) {
    const std::filesystem::path installed =
        std::filesystem::path(kInstalledDataDirectory) / "docs/user-guide.md";
    for (const std::filesystem::path& candidate :
         {std::filesystem::path("docs/user-guide.md"), installed,
          std::filesystem::path("../docs/user-guide.md"),
          std::filesystem::path("../../docs/user-guide.md")}) {
        std::error_code ec;
        const std::filesystem::path path = programDirectory / candidate;
        // Errors count as "not there", so an unreadable folder does not stop the search of the
        // later candidates.
        if (std::filesystem::is_regular_file(path, ec)) {
            return path.lexically_normal();
        }
    }
    return {};
}

}  // namespace tavlo
