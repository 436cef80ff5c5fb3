#pragma once

// Which URLs and paths pages may hand to the desktop: the "url" and "path" entries of the
// scopes the permission check gave the call, deny entries first. Window- and bus-free.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/permission_data.hpp"

namespace quarle::services {

// Whether `url` matches a "url" entry (a URL pattern) of an allow list and none of a deny list.
bool url_in_scope(const std::vector<config::Scope>& scopes, std::string_view url);

// Whether the path pattern `pattern` matches `path` (absolute, normalised). A leading "$HOME"
// stands for `home`; "*" matches within one path component, "**" across components, "?" one
// character other than "/", and "\" makes the next character plain. Any other leading
// variable matches nothing.
bool path_pattern_matches(std::string_view pattern, std::string_view path,
                          const std::filesystem::path& home);

// Whether `path` matches a "path" entry of an allow list and none of a deny list.
bool path_in_scope(const std::vector<config::Scope>& scopes, const std::filesystem::path& path,
                   const std::filesystem::path& home);

// The path that opening `path` reaches: absolute, with every symbolic link of the part that
// exists resolved and no "." or ".." left. Empty for a relative path.
std::filesystem::path resolved_path(std::string_view path);

}  // namespace quarle::services
