#pragma once

#include <memory>
#include <string>
#include <vector>

#include "annotation/AnnotationFile.h"
#include "layers/GestureEvent.h"
#include "layers/IAnnotationLayer.h"
#include "segmentation/SegRecords.h"

namespace tavlo::test {

// A layer without a window: enough for the file formats.
class FakeLayer : public IAnnotationLayer {
public:
    FakeLayer(int type, const NameList& persons) : type_(type), persons_(persons) {}
    void SetName(const std::string& name) override { title = StoreName(name); }
    void SetModality(int index) override { title = StoreModality(index, persons_); }
    int GetType() const override { return type_; }
    void ShowLayer(bool show) override { visible = show; }
    bool IsLayerVisible() const override { return visible; }
    void RequestRepaint() override {}
    SegStore* Segmentation() override { return type_ == 1 ? &store : nullptr; }
    const SegStore* Segmentation() const override { return type_ == 1 ? &store : nullptr; }
    EventList* Events() override { return type_ == 3 ? &events : nullptr; }
    const EventList* Events() const override { return type_ == 3 ? &events : nullptr; }

    SegStore store;
    EventList events;
    bool visible = true;
    std::string title;

private:
    int type_;
    const NameList& persons_;
};

// A document in memory: the image list the scan would find, the lists and the layers.
class MemoryDocument : public AnnotationSink {
public:
    bool LoadSequence(const std::string& path, const std::string& type) override
    {
        loadedPath = path;
        loadedType = type;
        fileNames = available;
        return !fileNames.empty();
    }
    const std::vector<std::string>& FileNames() const override { return fileNames; }
    NameList& Persons() override { return persons; }
    NameList& Gestures() override { return gestures; }
    IAnnotationLayer* AddLayer(int type, const std::string& name) override
    {
        layers.push_back(std::make_unique<FakeLayer>(type, persons));
        layers.back()->SetName(name);
        return layers.back().get();
    }

    FakeLayer& Add(int type, const std::string& name, int modality = 0)
    {
        AddLayer(type, name);
        layers.back()->SetModality(modality);
        return *layers.back();
    }

    AnnotationSource Source(const std::string& annotationFileName) const
    {
        AnnotationSource source;
        source.annotationFileName = annotationFileName;
        source.sequenceDir = sequenceDir;
        source.fileNames = &fileNames;
        source.persons = &persons;
        source.gestures = &gestures;
        for (const auto& layer : layers) {
            source.layers.push_back(layer.get());
        }
        return source;
    }

    std::vector<const IAnnotationLayer*> LayerViews() const
    {
        std::vector<const IAnnotationLayer*> views;
        for (const auto& layer : layers) {
            views.push_back(layer.get());
        }
        return views;
    }

    std::vector<std::string> available;  // what LoadSequence finds
    std::vector<std::string> fileNames;
    std::string sequenceDir;
    std::string loadedPath;
    std::string loadedType;
    NameList persons;
    NameList gestures;
    std::vector<std::unique_ptr<FakeLayer>> layers;
};

}  // namespace tavlo::test
