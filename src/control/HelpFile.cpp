#include "control/HelpFile.h"

#include <system_error>

namespace tavlo {

std::filesystem::path FindUserGuide(const std::filesystem::path& programDirectory) {
    for (const char* candidate : {"docs/user-guide.md", "../share/doc/tavlo/user-guide.md",
                                  "../docs/user-guide.md", "../../docs/user-guide.md"}) {
        std::error_code ec;
        const std::filesystem::path path = programDirectory / candidate;
        if (std::filesystem::is_regular_file(path, ec)) {
            return path.lexically_normal();
        }
    }
    return {};
}

}  // namespace tavlo
