#pragma once

#include <memory>
#include <string>
#include <vector>

#include "annotation/AnnotationFile.h"
#include "annotation/Layer.h"

namespace tavlo::test {

// The reader's side of a document whose "directory scan" finds the names in `available`: the
// file format's tests run without a file system, so that a table of texts can be read and
// written back in memory.
class MemoryDocument : public AnnotationSink {
  public:
    bool LoadSequence(const std::string& path, const std::string& type) override {
        loadedPath = path;
        loadedType = type;
        fileNames = available;
        return !fileNames.empty();
    }
    const std::vector<std::string>& FileNames() const override { return fileNames; }
    NameList& Persons() override { return persons; }
    NameList& Gestures() override { return gestures; }
    Layer* AddLayer(int type, const std::string& name) override {
        if (type != 1 && type != 3) {
            return nullptr;
        }
        layers.push_back(std::make_unique<Layer>(type));
        layers.back()->SetName(name);
        return layers.back().get();
    }

    Layer& NewLayer(int type, const std::string& name, int modality = 0) {
        AddLayer(type, name);
        layers.back()->SetModality(modality, persons);
        return *layers.back();
    }
    std::vector<const Layer*> LayerViews() const {
        std::vector<const Layer*> views;
        for (const auto& layer : layers) {
            views.push_back(layer.get());
        }
        return views;
    }
    AnnotationSource Source(const std::string& annotationFileName) const {
        AnnotationSource source;
        source.annotationFileName = annotationFileName;
        source.sequenceDir = sequenceDir;
        source.fileNames = &fileNames;
        source.persons = &persons;
        source.gestures = &gestures;
        source.layers = LayerViews();
        return source;
    }

    std::string sequenceDir;
    std::vector<std::string> fileNames;
    NameList persons;
    NameList gestures;
    std::vector<std::unique_ptr<Layer>> layers;
    std::vector<std::string> available;
    std::string loadedPath;
    std::string loadedType;
};

}  // namespace tavlo::test
