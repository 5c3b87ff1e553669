#include "annotation/PetsExport.h"

#include <cstdio>

#include "layers/GestureEvent.h"

namespace tavlo {

namespace {

std::string Number(const char* format, long value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Names go out as held: a PETS file is never read back, so the escapes that let the annotation
// file read a name back as one token would only garble it for whoever reads the export.
const std::string& ImageName(const std::vector<std::string>& fileNames, std::uint32_t index) {
    static const std::string kNone;
    return index < fileNames.size() ? fileNames[index] : kNone;
}

}  // namespace

std::string FormatPetsFile(const NameList& persons, const NameList& gestures,
                           const std::vector<const Layer*>& layers,
                           const std::vector<std::string>& fileNames) {
    std::string out = "\n#Person_List\n\n";
    for (int i = 0; i < persons.Count(); ++i) {
        out += Number("%02li ", i) + persons.EntryName(i) + "\n";
    }
    out += "\n#Action_Gesture_List\n\n";
    for (int i = 0; i < gestures.Count(); ++i) {
        out += Number("%02li ", i) + gestures.EntryName(i) + "\n";
    }
    out += "\nEvent Person Gesture Action_Start   Stroke_Start   Stroke_End     Gesture_End\n\n";

    std::vector<const EventList*> eventLists;
    for (const Layer* layer : layers) {
        eventLists.push_back(layer->GetType() == LayerType::Gestures ? layer->Events() : nullptr);
    }
    EnumerateEvents(
        int(fileNames.size()), eventLists, [&](const GestureEvent& e, int layer, int number) {
            out += Number("%04li    ", number) +
                   Number("%02li     ", layers[std::size_t(layer)]->GetModality()) +
                   Number("%02li    ", e.gestureIndex);
            out += ImageName(fileNames, e.gesture.start) + " " +
                   ImageName(fileNames, e.stroke.start) + " " + ImageName(fileNames, e.stroke.end) +
                   " " + ImageName(fileNames, e.gesture.end) + "\n";
            return true;
        });
    return out;
}

}  // namespace tavlo
