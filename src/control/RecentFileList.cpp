/*
 * Holds a short list of file paths in memory and copies it to and from numbered settings slots;
 * Add and Remove change only the memory copy, so a change outlasts the program only after Save.
 */
#include "control/RecentFileList.h"

#include <algorithm>

namespace tavlo {

namespace {

// Slots count from 1, entries from 0: entry 0 is stored as "File1".
QString SlotKey(int slot) {
    return QStringLiteral("Recent File List/File%1").arg(slot);
}

}  // namespace

void RecentFileList::Load(const QSettings& settings) {
    entries_.clear();
    for (int slot = 1; slot <= kSize; ++slot) {
        const QString value = settings.value(SlotKey(slot)).toString();
        if (!value.isEmpty()) {
            entries_.push_back(value.toStdString());
        }
    }
}

void RecentFileList::Save(QSettings& settings) const {
    for (int slot = 1; slot <= kSize; ++slot) {
        const std::size_t index = std::size_t(slot - 1);
        if (index < entries_.size()) {
            settings.setValue(SlotKey(slot), QString::fromStdString(entries_[index]));
        } else {
            // A slot left over from a longer list would come back at the next Load.
            settings.remove(SlotKey(slot));
        }
    }
}

void RecentFileList::Add(const std::string& path) {
    if (path.empty()) {
        return;
    }
    // Erasing first keeps a full list from losing its last entry when a listed path is added
    // again.
    entries_.erase(std::remove(entries_.begin(), entries_.end(), path), entries_.end());
    entries_.insert(entries_.begin(), path);
    if (entries_.size() > std::size_t(kSize)) {
        entries_.resize(kSize);
    }
}

void RecentFileList::Remove(int index) {
    if (index >= 0 && std::size_t(index) < entries_.size()) {
        entries_.erase(entries_.begin() + index);
    }
}

std::string RecentFileList::MenuText(int index, const std::string& displayName) {
    std::string text = "&";
    text += std::to_string(index + 1);
    text += ' ';
    // "A&B" at index 0 becomes "&1 A&&B".
    for (char c : displayName) {
        text += c;
        if (c == '&') {
            text += '&';
        }
    }
    return text;
}

}  // namespace tavlo
