#pragma once

#include <memory>
#include <string>
#include <vector>

#include "annotation/AnnotationFile.h"
#include "layers/GestureEvent.h"
#include "layers/IAnnotationLayer.h"
#include "segmentation/SegRecords.h"

namespace tavlo {

class Prompter;

// A layer without a window: its records and a visibility flag. Used where annotation files are
// handled without the program's windows (the command-line tool, the tests).
class DataLayer : public IAnnotationLayer {
  public:
    DataLayer(int type, const NameList& persons) : type_(type), persons_(persons) {}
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
    std::string title;  // what a window would show

  private:
    int type_;
    const NameList& persons_;
};

// The annotations of one sequence in memory, read from or written to an annotation file.
class AnnotationDocument : public AnnotationSink {
  public:
    // Reads `path`; messages (file errors, "File Corrupted", "No files of type ...") go to
    // `prompter`. Returns false on failure.
    bool Read(const std::string& path, Prompter& prompter);

    // AnnotationSink
    bool LoadSequence(const std::string& path, const std::string& type) override;
    const std::vector<std::string>& FileNames() const override { return fileNames; }
    NameList& Persons() override { return persons; }
    NameList& Gestures() override { return gestures; }
    IAnnotationLayer* AddLayer(int type, const std::string& name) override;

    // Appends a layer and gives it a modality, as a user would.
    DataLayer& Add(int type, const std::string& name, int modality = 0);
    AnnotationSource Source(const std::string& annotationFileName) const;
    std::vector<const IAnnotationLayer*> LayerViews() const;

    std::string annotationFileName;
    std::string sequenceDir;
    std::string imageType;
    std::vector<std::string> fileNames;
    NameList persons;
    NameList gestures;
    std::vector<std::unique_ptr<DataLayer>> layers;

  private:
    Prompter* prompter_ = nullptr;
};

}  // namespace tavlo
