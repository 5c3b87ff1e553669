#pragma once

#include <string>
#include <vector>

#include <QSettings>

namespace tavlo {

// The most recently opened files, newest first, kept in section "Recent File List" as "File1"
// to "File5". Only files that opened successfully are added.
class RecentFileList {
  public:
    static constexpr int kSize = 5;

    // Replaces the entries with those in the settings; empty values are skipped.
    void Load(const QSettings& settings);
    // Writes every slot, clearing the ones without an entry.
    void Save(QSettings& settings) const;

    // Puts `path` at the top; an equal entry further down is dropped, and the oldest entry
    // falls off when the list is full.
    void Add(const std::string& path);
    // Drops the entry at `index`, if there is one (an entry that failed to open).
    void Remove(int index);

    const std::vector<std::string>& Entries() const { return entries_; }
    bool Empty() const { return entries_.empty(); }

    // The menu text of entry `index`: "&<n> <display name>", with the ampersands of the name
    // doubled so that they are not taken as mnemonics.
    static std::string MenuText(int index, const std::string& displayName);

  private:
    std::vector<std::string> entries_;
};

}  // namespace tavlo
