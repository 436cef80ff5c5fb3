#pragma once

// The option records of the open and save dialogs and how they become a file chooser: filter
// patterns and where the chooser starts. Window-free.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarle::services {

struct FileTypeFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct OpenDialogRequest {
  std::optional<std::string> title;
  std::vector<FileTypeFilter> filters;
  bool multiple = false;
  bool directory = false;
  bool recursive = false;
  std::optional<std::string> default_path;
};

struct SaveDialogRequest {
  std::optional<std::string> title;
  std::vector<FileTypeFilter> filters;
  std::optional<std::string> default_path;
};

// Conversions used by the argument reader: unknown members are ignored, null counts as absent,
// a member of the wrong type or a filter without "name" or "extensions" throws with the reason.
void from_json(const nlohmann::json& j, FileTypeFilter& filter);
void from_json(const nlohmann::json& j, OpenDialogRequest& request);
void from_json(const nlohmann::json& j, SaveDialogRequest& request);

// The chooser's file-name patterns for a filter: "*." + extension, "*" for "" and "*".
std::vector<std::string> filter_patterns(const FileTypeFilter& filter);

// The path without redundant separators and "." parts (".." is kept).
std::string normalise_path(std::string_view path);

// Where a chooser starts for a default path, judged by what exists there now.
struct ChooserStart {
  std::optional<std::filesystem::path> folder;
  std::optional<std::string> name;  // suggested, or preselected when it exists in `folder`
};
ChooserStart chooser_start(std::string_view default_path);

}  // namespace quarle::services
