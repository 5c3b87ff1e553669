#pragma once

#include <string>
#include <vector>

#include "document/AnnotationDocument.h"

namespace tavlo::test {

using FakeLayer = DataLayer;

// An annotation document whose "directory scan" finds the names in `available`.
class MemoryDocument : public AnnotationDocument {
  public:
    bool LoadSequence(const std::string& path, const std::string& type) override {
        loadedPath = path;
        loadedType = type;
        fileNames = available;
        return !fileNames.empty();
    }

    std::vector<std::string> available;
    std::string loadedPath;
    std::string loadedType;
};

}  // namespace tavlo::test
