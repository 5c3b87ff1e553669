#include "annotation/EventListerLines.h"

#include <cstdio>

#include "layers/GestureEvent.h"

namespace tavlo {

std::vector<EventListerLine> BuildEventListerLines(const std::vector<const Layer*>& layers,
                                                   const NameList& persons,
                                                   const NameList& gestures, int imageCount,
                                                   bool filter) {
    std::vector<const EventList*> eventLists;
    for (const Layer* layer : layers) {
        const bool listed = layer->GetType() == LayerType::Gestures && (!filter || layer->IsLayerVisible());
        eventLists.push_back(listed ? layer->Events() : nullptr);
    }
    std::vector<EventListerLine> lines;
    EnumerateEvents(imageCount, eventLists, [&](const GestureEvent& e, int layer, int number) {
        const std::string person = persons.EntryName(layers[std::size_t(layer)]->GetModality());
        const std::string gesture = gestures.EntryName(e.gestureIndex);
        char text[256];
        std::snprintf(text, sizeof text,
                      "%04li    %02i    %-20.20s    %-20.20s    %12u    %12u    %12u    %12u",
                      long(number), layer, person.c_str(), gesture.c_str(), e.gesture.start,
                      e.stroke.start, e.stroke.end, e.gesture.end);
        lines.push_back(EventListerLine{text, e.gesture.start});
        return true;
    });
    return lines;
}

}  // namespace tavlo
