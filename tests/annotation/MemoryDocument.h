#pragma once

#include <string>
#include <vector>

#include "support/TestDocument.h"

namespace tavlo::test {

// The program's document whose "directory scan" finds the names in `available`: the file
// format's tests run without a file system, so that a table of texts can be read and written
// back in memory.
class MemoryDocument : public TestDocument {
  public:
    std::vector<std::string> available;
    std::string loadedPath;
    std::string loadedType;

  protected:
    bool LoadSequence(const std::string& path, const std::string& type) override {
        loadedPath = path;
        loadedType = type;
        sequence.fileNames = available;
        return !sequence.fileNames.empty();
    }
};

}  // namespace tavlo::test
