#pragma once

#include <string>

#include "lists/NameList.h"

namespace tavlo {

class EventList;
class SegStore;

// Window title of a layer of `type` (1 or 3) named `name`: "Annotation Layer 1 - hand".
std::string LayerTitle(int type, const std::string& name);
// The title once a person/modality is applied: "Annotation Layer 1 - hand - subject1".
std::string LayerTitle(int type, const std::string& name, const std::string& modalityName);

// What the rest of the program may ask of an annotation layer. A layer window derives from its
// dialog class and from this interface (class AnnotateLayer1 : public QDialog, public
// IAnnotationLayer), so the interface holds no QObject and no widget: the document, the
// annotation file and the listers reach layers through it without depending on widgets.
class IAnnotationLayer {
  public:
    virtual ~IAnnotationLayer() = default;
    IAnnotationLayer(const IAnnotationLayer&) = delete;
    IAnnotationLayer& operator=(const IAnnotationLayer&) = delete;

    // Stores the name and retitles the window (StoreName gives the title).
    virtual void SetName(const std::string& name) = 0;
    virtual std::string GetName() const { return name_; }
    // Stores the person/modality index and retitles the window (StoreModality gives the title).
    virtual void SetModality(int index) = 0;
    virtual int GetModality() const { return modality_; }
    // The same person/modality entry at its new position after the list changed around it: the
    // entry, and so the title, stay what they were.
    void RenumberModality(int index) { modality_ = index; }
    // 1 for a segmentation layer, 3 for a gesture layer; there is no type 2.
    virtual int GetType() const = 0;

    // Id of the layer's Windows menu entry.
    int GetCommandId() const { return commandId_; }
    void SetCommandId(int id) { commandId_ = id; }

    // The window operations the document needs: show or hide, ask, request a repaint.
    virtual void ShowLayer(bool visible) = 0;
    virtual bool IsLayerVisible() const = 0;
    virtual void RequestRepaint() = 0;

    // The records a layer holds: segmentation layers have a store, gesture layers events.
    virtual SegStore* Segmentation() { return nullptr; }
    virtual const SegStore* Segmentation() const { return nullptr; }
    virtual EventList* Events() { return nullptr; }
    virtual const EventList* Events() const { return nullptr; }

  protected:
    IAnnotationLayer() = default;

    // For the implementations of SetName and SetModality: store the value and return the title
    // the window is to show.
    std::string StoreName(const std::string& name) {
        name_ = name;
        return LayerTitle(GetType(), name_);
    }
    std::string StoreModality(int index, const NameList& persons) {
        modality_ = index;
        return LayerTitle(GetType(), name_, persons.EntryName(index));
    }

  private:
    std::string name_;
    int modality_ = 0;
    int commandId_ = 0;
};

}  // namespace tavlo
