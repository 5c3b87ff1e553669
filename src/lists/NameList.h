#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tavlo {

// One vocabulary of the annotation (persons/modalities or gestures/actions). Layers and events
// refer to entries by their position in the sorted order, which the document renumbers when
// the list changes. The list locks once the user applies an entry: from then on its entries
// stay (none is deleted), but new names still come in, since the renumbering keeps every
// reference on its name.
class NameList {
  public:
    // The text of entry `index`; an index that names no entry (a layer whose modality was never
    // applied, a file listing fewer entries) gives the empty name, wherever it is shown.
    std::string EntryName(int index) const;
    int Count() const { return int(entries_.size()); }
    const std::vector<std::string>& Entries() const { return entries_; }

    // Inserts the text unchanged at its sorted position, locked or not: the annotation file
    // reader restores the lists it wrote. Returns that position.
    int AddEntry(const std::string& text);
    // Inserts `texts` as AddEntry would one by one, in their order, with one sort: a file may
    // list its entries in any order, and one by one each inserted entry moved all entries
    // after it, which grew with the square of the entries.
    void AddEntries(std::vector<std::string> texts);
    // The user's Add: every white-space character becomes an underscore, because the files
    // separate fields by white space; locked or not, so a name missed before the first use can
    // still be added mid-session. Returns the position of the new entry. Whoever holds
    // positions into the list must renumber them (CtavloDoc::AddListEntry does).
    int UserAdd(const std::string& text);
    // The user's Delete of entry `index` (-1 for none); nothing on a locked list. Returns
    // whether an entry was removed.
    bool UserDelete(int index);

    void Lock() { locked_ = true; }
    // Puts back entries and lock as an undo found them.
    void Restore(std::vector<std::string> entries, bool locked) {
        entries_ = std::move(entries);
        locked_ = locked;
    }
    bool IsLocked() const { return locked_; }

  private:
    std::vector<std::string> entries_;
    bool locked_ = false;
};

// Ascending order without regard to ASCII letter case (letters compare as lower case).
bool NameLess(const std::string& a, const std::string& b);

}  // namespace tavlo
