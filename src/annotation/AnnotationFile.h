#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "annotation/Layer.h"
#include "lists/NameList.h"

namespace tavlo {

class Prompter;

// Names in the annotation file are single white-space separated tokens. Every byte the reader
// takes for white space (blank, tab, line feed, vertical tab, form feed, carriage return) and
// "%" itself are written as "%" and two upper-case hex digits ("%20", "%09", "%0A", "%0B",
// "%0C", "%0D", "%25"), and an empty name as a lone "%", so every name reads back byte for
// byte; every other byte is written exactly as held.
std::string EscapeName(const std::string& name);
std::string UnescapeName(const std::string& token);

// What the writer reads of the document.
struct AnnotationSource {
    std::string annotationFileName;  // where the file goes; decides "#PATH ./"
    std::string sequenceDir;
    const std::vector<std::string>* fileNames = nullptr;
    // "#TYPE" when not empty (a video's "clip.mp4#"); otherwise the first image's extension.
    std::string sequenceType;
    const NameList* persons = nullptr;
    const NameList* gestures = nullptr;
    std::vector<const Layer*> layers;  // in layer-list order
};

// The whole annotation file as text.
std::string FormatAnnotationFile(const AnnotationSource& source);

// What the reader builds into: the document's side.
class AnnotationSink {
  public:
    virtual ~AnnotationSink() = default;
    // "#PATH"/"#TYPE": `path` is the directory token read (empty for "./", which keeps the
    // annotation file's own directory). Rebuilds the image list; false when it is empty (the
    // scan has reported why).
    virtual bool LoadSequence(const std::string& path, const std::string& type) = 0;
    // The image list as rebuilt by LoadSequence; names in the file resolve against it.
    virtual const std::vector<std::string>& FileNames() const = 0;
    virtual NameList& Persons() = 0;
    virtual NameList& Gestures() = 0;
    // Creates a layer of `type` under `name`, shown and current.
    virtual Layer* AddLayer(LayerType type, const std::string& name) = 0;
};

// Reads annotation file text into `sink`. Reports "File Corrupted" messages through `prompter`
// and returns false on failure; whatever was created before the failure stays.
bool ParseAnnotationFile(std::string_view text, AnnotationSink& sink, Prompter& prompter);

// A whole file's bytes.
struct FileBytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::string_view View() const { return {data.get(), size}; }
};

// The largest file ReadFileBytes reads. Annotation and recovery files are far smaller; a
// larger one (or a sparse file claiming terabytes) would otherwise be read into memory whole.
inline constexpr std::size_t kMaxTextFileBytes = std::size_t(1) << 30;

// Reads a whole regular file; false with the system's reason when it cannot be read, or
// "the file is larger than 1 GiB". The buffer is not cleared before the read: for a long file
// clearing it cost as much as reading it.
bool ReadFileBytes(const std::string& path, FileBytes& bytes, std::string& error);
// The same, into a string.
bool ReadTextFile(const std::string& path, std::string& text, std::string& error);

}  // namespace tavlo
