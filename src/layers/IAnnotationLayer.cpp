/*
 * Builds layer window titles; the longer form extends the shorter, so a changed prefix shows in
 * both.
 */
#include "layers/IAnnotationLayer.h"

namespace tavlo {

std::string LayerTitle(int type, const std::string& name) {
    return "Annotation Layer " + std::to_string(type) + " - " + name;
}

std::string LayerTitle(int type, const std::string& name, const std::string& modalityName) {
    return LayerTitle(type, name) + " - " + modalityName;
}

}  // namespace tavlo
