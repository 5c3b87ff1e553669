#include "layers/ListerRules.h"

namespace tavlo {

std::string GestureListerTitle(bool locked) {
    return locked ? "Gesture/Action Lister - Locked" : "Gesture/Action Lister";
}

std::string PersonListerTitle(bool locked) {
    return locked ? "Person/Modality Lister - Locked" : "Person/Modality Lister";
}

bool ApplyGestureEntry(IAnnotationLayer* currentLayer, const FrameRange* selection, int index,
                       NameList& gestures) {
    if (currentLayer == nullptr || currentLayer->GetType() != 3 || selection == nullptr ||
        !selection->active) {
        return false;
    }
    EventList* events = currentLayer->Events();
    if (events == nullptr) {
        return false;
    }
    events->AddFromSelection(index, *selection);
    currentLayer->RequestRepaint();
    gestures.Lock();
    return true;
}

bool ApplyPersonEntry(IAnnotationLayer* currentLayer, int index, NameList& persons) {
    if (currentLayer == nullptr) {
        return false;
    }
    persons.Lock();
    currentLayer->SetModality(index);
    return true;
}

}  // namespace tavlo
