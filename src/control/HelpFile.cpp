#include "control/HelpFile.h"

#include <system_error>

namespace tavlo {

std::string FindHelpFile(const std::filesystem::path& workingDirectory) {
    for (const char* candidate : {"help/tavlo.chm", "../help/tavlo.chm"}) {
        std::error_code ec;
        if (std::filesystem::exists(workingDirectory / candidate, ec)) {
            return candidate;
        }
    }
    return {};
}

}  // namespace tavlo
