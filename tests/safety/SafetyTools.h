#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace tavlo::test {

// A tmpfs of `kilobytes` mounted on a fresh directory for the life of the object, unmounted and
// removed after. Mounting needs privileges: Mounted() tells whether it worked, Reason() why not.
class ScratchMount {
  public:
    explicit ScratchMount(int kilobytes);
    ~ScratchMount();
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Reason() const { return reason_; }
    const std::filesystem::path& Path() const { return path_; }
    // Fills every free block with a file named "filler"; false with a reason when it could not.
    bool Fill(std::string& reason) const;
    // Makes the file system read-only.
    bool MakeReadOnly(std::string& reason) const;

  private:
    std::filesystem::path path_;
    std::string options_;
    bool mounted_ = false;
    std::string reason_;
};

// The names of the entries of `dir`, hidden ones included.
std::set<std::string> Listing(const std::filesystem::path& dir);

// Sets an environment variable for the life of the object, then restores what was there.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

}  // namespace tavlo::test
