#pragma once

// Opening and writing files for the file-system commands, with the messages pages receive.
// The last component is never followed if it is a symbolic link. Window-free.

#include <cstddef>
#include <filesystem>
#include <span>

#include "services/fs_options.hpp"
#include "shell/resource_table.hpp"
#include "util/error.hpp"

namespace quarle::services {

// An open file descriptor, closed with its owner.
class FileHandle final : public shell::Resource {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() override;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// write_file, steps "open" and "write": creates, truncates or appends as the flags say and
// writes every byte. `shown` is the path as the messages name it.
util::Result<void> write_whole_file(const std::filesystem::path& target, const std::string& shown,
                                    const WriteFileFlags& flags, std::span<const std::byte> data);

// Opens `target` as open's flags say.
util::Result<std::shared_ptr<FileHandle>> open_file(const std::filesystem::path& target,
                                                    const std::string& shown,
                                                    const FileOpenFlags& flags);

// One write at the handle's position; the number of bytes it accepted.
util::Result<std::size_t> write_once(const FileHandle& file, std::span<const std::byte> data);

}  // namespace quarle::services
