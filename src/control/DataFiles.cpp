/*
 * Checks the disk anew at each call and settles for the first regular file among the candidates.
 */
#include "control/DataFiles.h"

#include <system_error>

namespace tavlo {

std::filesystem::path FindPlaceholderPicture(const std::filesystem::path& programDirectory) {
    const std::filesystem::path beside = programDirectory / "nothumb.jpg";
    const std::filesystem::path installed =
        programDirectory / kInstalledDataDirectory / "nothumb.jpg";
    for (const std::filesystem::path& path : {beside, installed}) {
        std::error_code ec;
        // The `error_code` overload makes a path that cannot be examined count as absent instead
        // of throwing.
        if (std::filesystem::is_regular_file(path, ec)) {
            return path.lexically_normal();
        }
    }
    return beside;
}

}  // namespace tavlo
