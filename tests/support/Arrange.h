#pragma once

#include "annotation/Layer.h"
#include "segmentation/SegRecords.h"

namespace tavlo::test {

// A test arranges records the way a file that was read would hold them, before the model has
// any history: it writes past the commands, which the program itself cannot do. Only fixtures
// use it; what a test then checks goes through the program's own paths.
inline Layer& Arrange(const Layer& layer) {
    return const_cast<Layer&>(layer);
}
inline SegStore& Arrange(const SegStore& store) {
    return const_cast<SegStore&>(store);
}

}  // namespace tavlo::test
