#pragma once

#include <string>
#include <vector>

namespace tavlo {

// One vocabulary of the annotation (persons/modalities or gestures/actions). Layers and events
// refer to entries by their position in the sorted order, which is why the list locks once
// anything refers to it: an insertion would silently change what those positions name.
class NameList {
  public:
    // The text of entry `index`; an index that names no entry (a layer whose modality was never
    // applied, a file listing fewer entries) gives the empty name, wherever it is shown.
    std::string EntryName(int index) const;
    int Count() const { return int(entries_.size()); }
    const std::vector<std::string>& Entries() const { return entries_; }

    // Inserts the text unchanged at its sorted position, locked or not: the annotation file
    // reader restores the lists it wrote.
    void AddEntry(const std::string& text);
    // The user's Add: every white-space character becomes an underscore, because the files
    // separate fields by white space; a locked list is not changed.
    void UserAdd(const std::string& text);
    // The user's Delete of entry `index` (-1 for none); nothing on a locked list.
    void UserDelete(int index);

    void Lock() { locked_ = true; }
    bool IsLocked() const { return locked_; }

  private:
    std::vector<std::string> entries_;
    bool locked_ = false;
};

// Ascending order without regard to ASCII letter case (letters compare as lower case).
bool NameLess(const std::string& a, const std::string& b);

}  // namespace tavlo
