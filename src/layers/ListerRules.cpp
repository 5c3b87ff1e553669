/*
 * Picks one of two fixed titles for each lister from its lock flag, keeping no state.
 */
#include "layers/ListerRules.h"

namespace tavlo {

std::string GestureListerTitle(bool locked) {
    return locked ? "Gesture/Action Lister - Locked" : "Gesture/Action Lister";
}

std::string PersonListerTitle(bool locked) {
    return locked ? "Person/Modality Lister - Locked" : "Person/Modality Lister";
}

}  // namespace tavlo
