#include "annotation/Layer.h"

namespace tavlo {

std::optional<LayerType> LayerTypeFromNumber(int number) {
    switch (number) {
        case 1:
            return LayerType::Segmentation;
        case 3:
            return LayerType::Gestures;
        default:
            return std::nullopt;
    }
}

std::string LayerTitle(LayerType type, const std::string& name) {
    return "Annotation Layer " + std::to_string(LayerTypeNumber(type)) + " - " + name;
}

std::string LayerTitle(LayerType type, const std::string& name, const std::string& modalityName) {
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
    if (currentLayer == nullptr || currentLayer->GetType() != LayerType::Gestures || selection == nullptr ||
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
