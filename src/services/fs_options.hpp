#pragma once

// The option records of the file-system commands, and the bytes a page sends to write.
// Window-free. Errors carry the reason only; the caller names the argument.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "services/base_directory.hpp"
#include "shell/page_value.hpp"
#include "util/error.hpp"

namespace quarle::services {

// Options of write_file.
struct WriteFileFlags {
  bool append = false;
  bool create = true;
  bool create_new = false;
  unsigned mode = 0666;  // before the umask
  std::optional<BaseDir> base_dir;
};

// Options of open.
struct FileOpenFlags {
  bool read = true;
  bool write = false;
  bool append = false;
  bool truncate = false;
  bool create = false;
  bool create_new = false;
  unsigned mode = 0666;
  std::optional<BaseDir> base_dir;
};

// The "options" header of write_file: absent, "null" or "undefined" give the defaults; anything
// else must be a JSON record.
util::Result<WriteFileFlags> write_file_flags(std::optional<std::string_view> header);
// The `options` argument of open; null gives the defaults.
util::Result<FileOpenFlags> file_open_flags(const nlohmann::json& options);

// What write_file writes: a byte body as it is, a JSON array of integers 0-255 as those bytes.
util::Result<shell::Bytes> bytes_to_write(const nlohmann::json& body);

}  // namespace quarle::services
