#include "lists/NameList.h"

#include <algorithm>
#include <iterator>

namespace tavlo {

namespace {

unsigned char Lower(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

bool NameLess(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Lower(x) < Lower(y); });
}

std::string NameList::EntryName(int index) const {
    if (index < 0 || index >= Count()) {
        return {};
    }
    return entries_[std::size_t(index)];
}

int NameList::AddEntry(const std::string& text) {
    // After the entries that compare equal, so names differing only in case keep the order in
    // which they were added.
    const auto at = std::upper_bound(entries_.begin(), entries_.end(), text, NameLess);
    const auto inserted = entries_.insert(at, text);
    return int(inserted - entries_.begin());
}

void NameList::AddEntries(std::vector<std::string> texts) {
    // Both sort and merge keep equal names in the order they came, the entries already held
    // first: where AddEntry, inserting after the equal ones, would put them.
    const auto held = std::ptrdiff_t(entries_.size());
    entries_.insert(entries_.end(), std::make_move_iterator(texts.begin()),
                    std::make_move_iterator(texts.end()));
    std::stable_sort(entries_.begin() + held, entries_.end(), NameLess);
    std::inplace_merge(entries_.begin(), entries_.begin() + held, entries_.end(), NameLess);
}

int NameList::UserAdd(const std::string& text) {
    std::string name = text;
    std::replace_if(name.begin(), name.end(), IsBlank, '_');
    return AddEntry(name);
}

bool NameList::UserDelete(int index) {
    if (locked_ || index < 0 || index >= Count()) {
        return false;
    }
    entries_.erase(entries_.begin() + index);
    return true;
}

}  // namespace tavlo
