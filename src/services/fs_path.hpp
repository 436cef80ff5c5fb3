#pragma once

// Paths as the file-system commands receive them and as they check them. Window-free.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "services/opener_scope.hpp"  // resolved_path
#include "util/error.hpp"

namespace quarle::services {

// Where writing `path` lands: its folder with every symbolic link and ".." of the existing part
// resolved, then its last component as given (it is opened without following a link). A path
// that ends in "/", "." or ".." is resolved whole. Empty for a relative path.
std::filesystem::path write_target(std::string_view path);

// The "path" header of write_file: percent-decoded, then required to be UTF-8.
util::Result<std::string> path_from_header(std::optional<std::string_view> header);

// A path as a page names it: a "file:" URL becomes its path (only without a host or with
// "localhost"); anything else is taken as it is.
util::Result<std::string> path_from_page(std::string text);

}  // namespace quarle::services
