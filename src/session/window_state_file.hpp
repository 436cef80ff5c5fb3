#pragma once

#include <filesystem>
#include <string_view>

#include "session/window_state.hpp"
#include "util/error.hpp"

namespace quarle::session {

// Reads the state file. A missing, unreadable or malformed file counts as absent: the cache is
// empty and nothing is reported.
WindowStateCache load_window_state_file(const std::filesystem::path& file);

// New content for a file, kept in a temporary file beside it until commit() renames it into
// place, so the old content stays whole until the new one is complete on disk. Dropped without
// commit(), the temporary file is removed.
class PendingFile {
 public:
  // Creates the target's directory and its missing parents, then the temporary file (0666
  // reduced by the file-creation mask, or the mode of the file it replaces). A target that is a
  // symbolic link is resolved, so the link's destination gets the new content.
  static util::Result<PendingFile> create(const std::filesystem::path& requested);

  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  // Writes all of `bytes` and flushes them to the disk.
  util::Result<void> write(std::string_view bytes);
  // Renames the temporary file over the target.
  util::Result<void> commit();

  const std::filesystem::path& temporary_path() const { return temporary_; }

 private:
  PendingFile(std::filesystem::path target, std::filesystem::path temporary, int fd)
      : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd) {}

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  bool done_ = false;
};

// Replaces the file's content with `bytes` as one step; on any failure the old file is kept.
util::Result<void> replace_file(const std::filesystem::path& target, std::string_view bytes);

}  // namespace quarle::session
