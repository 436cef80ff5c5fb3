/*
 * Turns the JSON option records of the open and save dialogs into request structs, and those into
 * chooser settings. The from_json overloads let nlohmann's get build the structs. They refuse
 * non-objects, leave defaults for absent or null members, and let get throw on a member of the
 * wrong type. filter_patterns, normalise_path and chooser_start then turn a request's filters and
 * default path into the chooser's patterns, starting folder and suggested name.
 */
#include "services/dialog_request.hpp"

#include <stdexcept>
#include <system_error>

namespace quarle::services {
namespace {

using nlohmann::json;

// The member `key` when present and not null.
const json* member(const json& j, const char* key) {
  // A non-object yields null here, so read leaves every default in place; expect_record reports
  // that case on its own.
  if (!j.is_object()) return nullptr;
  const auto it = j.find(key);
  return it == j.end() || it->is_null() ? nullptr : &*it;
}

template <typename T>
void read(const json& j, const char* key, T& out) {
  if (const json* v = member(j, key)) out = v->get<T>();
}

// The optional overload assigns a plain T, so a present member fills the optional and an absent
// one leaves it empty.
template <typename T>
void read(const json& j, const char* key, std::optional<T>& out) {
  if (const json* v = member(j, key)) out = v->get<T>();
}

void expect_record(const json& j) {
  if (!j.is_object())
    throw std::invalid_argument(std::string("invalid type: ") + j.type_name() +
                                ", expected a record");
}

}  // namespace

void from_json(const json& j, FileTypeFilter& filter) {
  expect_record(j);
  const json* name = member(j, "name");
  // Both members are required, and a null value counts as missing.
  if (name == nullptr) throw std::invalid_argument("missing field `name`");
  const json* extensions = member(j, "extensions");
  if (extensions == nullptr) throw std::invalid_argument("missing field `extensions`");
  filter.name = name->get<std::string>();
  filter.extensions = extensions->get<std::vector<std::string>>();
}

void from_json(const json& j, OpenDialogRequest& request) {
  expect_record(j);
  read(j, "title", request.title);
  read(j, "filters", request.filters);
  read(j, "multiple", request.multiple);
  read(j, "directory", request.directory);
  read(j, "recursive", request.recursive);
  read(j, "defaultPath", request.default_path);
}

void from_json(const json& j, SaveDialogRequest& request) {
  expect_record(j);
  read(j, "title", request.title);
  read(j, "filters", request.filters);
  read(j, "defaultPath", request.default_path);
}

std::vector<std::string> filter_patterns(const FileTypeFilter& filter) {
  std::vector<std::string> patterns;
  patterns.reserve(filter.extensions.size());
  for (const auto& extension : filter.extensions)
    patterns.push_back(extension.empty() || extension == "*" ? "*" : "*." + extension);
  return patterns;
}

// Worked example: "//a/./b/" becomes "/a/b" and "a//b" becomes "a/b". A leading slash survives
// only as the first character.
std::string normalise_path(std::string_view path) {
  std::string out;
  if (path.starts_with('/')) out = "/";
  std::size_t start = 0;
  // Using <= makes the loop visit the part after the last slash; when start equals the size, that
  // part is empty and skipped.
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const auto part = path.substr(start, end - start);
    if (!part.empty() && part != ".") {
      if (!out.empty() && out.back() != '/') out += '/';
      out += part;
    }
    start = end + 1;
  }
  return out;
}

ChooserStart chooser_start(std::string_view default_path) {
  const std::filesystem::path path(normalise_path(default_path));
  ChooserStart start;
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  // The error_code form never throws, so a failed lookup counts as not existing and falls through.
  // status follows symbolic links, so a link to a folder opens that folder.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    start.folder = path;
    return start;
  }
  // A file or a missing path splits into folder and name. For example, "/tmp/new.txt" gives folder
  // "/tmp" and name "new.txt", while "notes" gives only the name.
  const auto parent = path.parent_path();
  const bool has_parent = !parent.empty();
  if (has_parent) start.folder = parent;
  if (path.has_filename()) start.name = path.filename().string();
  if (!has_parent && !start.name && !path.empty()) start.folder = path;
  return start;
}

}  // namespace quarle::services
