#include "annotation/Layer.h"

namespace tavlo {

std::string LayerTitle(int type, const std::string& name) {
    return "Annotation Layer " + std::to_string(type) + " - " + name;
}

std::string LayerTitle(int type, const std::string& name, const std::string& modalityName) {
    return LayerTitle(type, name) + " - " + modalityName;
}

void Layer::SetName(const std::string& name) {
    name_ = name;
    title_ = LayerTitle(type_, name_);
}

void Layer::SetModality(int index, const NameList& persons) {
    modality_ = index;
    title_ = LayerTitle(type_, name_, persons.EntryName(index));
}

bool ApplyGestureEntry(Layer* currentLayer, const FrameRange* selection, int index,
                       NameList& gestures) {
    if (currentLayer == nullptr || currentLayer->GetType() != 3 || selection == nullptr ||
        !selection->active) {
        return false;
    }
    currentLayer->Events()->AddFromSelection(index, *selection);
    gestures.Lock();
    return true;
}

bool ApplyPersonEntry(Layer* currentLayer, int index, NameList& persons) {
    if (currentLayer == nullptr) {
        return false;
    }
    persons.Lock();
    currentLayer->SetModality(index, persons);
    return true;
}

}  // namespace tavlo
