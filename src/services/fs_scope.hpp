#pragma once

// Which paths the file-system commands may touch: what the dialogs returned in this run. Paths
// are compared in their resolved form (fs_path.hpp), so a picked folder admits no path that a
// symbolic link or ".." would lead out of it. Window-free; any thread.

#include <filesystem>
#include <mutex>
#include <vector>

namespace quarle::services {

class FsScope {
 public:
  // How far an entry reaches.
  enum class Reach {
    File,         // the path itself
    Children,     // the folder and its direct entries
    Descendants,  // the folder and everything below it
  };
  struct Entry {
    std::filesystem::path path;  // resolved
    Reach reach = Reach::File;
  };

  // Adds a picked file or folder, as the user picked it; its resolved form is stored. A path
  // that cannot be resolved (relative, or links that never settle) adds nothing.
  void allow_file(const std::filesystem::path& picked);
  void allow_folder(const std::filesystem::path& picked, bool recursive);

  // Whether `target`, already resolved (write_target), lies within an entry.
  bool allows(const std::filesystem::path& target) const;
  std::vector<Entry> entries() const;

 private:
  void add(Entry entry);

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace quarle::services
