#pragma once

#include <string>
#include <vector>

#include "cli/AnnotationCommands.h"
#include "platform/AtomicFile.h"

namespace tavlo::cli {

// The commands on an annotation file's segmentation layers, with the exit statuses of the
// other annotation commands. `writeOptions` carries the writer's test fault, if any.

// tavlo-cli track FILE.txt OUT.txt --layer NAME --from IMAGE --to IMAGE [--replace]: the
// object of layer NAME on image FROM carried through every image up to TO, written as resave
// writes; one line "<image name> contours C points P" per image after FROM.
int TrackCommand(const std::vector<std::string>& args, UsageErrorFn usageError,
                 const WriteOptions& writeOptions);
// tavlo-cli outline FILE.txt OUT.txt --layer NAME --image IMAGE --box X0 Y0 X1 Y1 [--replace]:
// the object the Layer 1/2 window's Box mode makes from that rectangle (corners in contour
// point coordinates), added to image IMAGE and written as resave writes; "<image name>
// contours 1 points P".
int OutlineCommand(const std::vector<std::string>& args, UsageErrorFn usageError,
                   const WriteOptions& writeOptions);
// tavlo-cli coco FILE.txt OUT.json [--layer NAME]: the COCO export of File > Export COCO...
int CocoCommand(const std::vector<std::string>& args, UsageErrorFn usageError,
                const WriteOptions& writeOptions);

}  // namespace tavlo::cli
