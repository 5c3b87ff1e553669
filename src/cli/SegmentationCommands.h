#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"

namespace tavlo::cli {

// Reports a usage error (message and usage text on standard error) and gives exit status 2.
using UsageErrorFn = std::function<int(const std::string&)>;

// tavlo-cli track FILE.txt OUT.txt --layer NAME --from IMAGE --to IMAGE [--replace]
int TrackCommand(const std::vector<std::string>& args, const UsageErrorFn& usageError,
                 const WriteOptions& writeOptions);
// tavlo-cli coco FILE.txt OUT.json [--layer NAME]
int CocoCommand(const std::vector<std::string>& args, const UsageErrorFn& usageError,
                const WriteOptions& writeOptions);

}  // namespace tavlo::cli
