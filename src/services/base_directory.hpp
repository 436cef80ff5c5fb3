#pragma once

// The base directories that file-system paths may be relative to, and where each lies on this
// desktop: the user's standard folders and the application's own, named after its identifier.

#include <array>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "util/error.hpp"

namespace quarle::services {

enum class BaseDir {
  Audio = 1,
  Cache,
  Config,
  Data,
  LocalData,
  Document,
  Download,
  Picture,
  Public,
  Video,
  Resource,
  Temp,
  AppConfig,
  AppData,
  AppLocalData,
  AppCache,
  AppLog,
  Desktop,
  Executable,
  Font,
  Home,
  Runtime,
  Template,
};

inline constexpr int kBaseDirCount = 23;

// The number as a page sends it; any other value fails with an error listing 1 to 23.
util::Result<BaseDir> base_dir_from_json(const nlohmann::json& value);
std::string_view base_dir_name(BaseDir dir);

// The folders of the desktop session that the base directories map to; empty when unknown.
struct UserDirs {
  std::filesystem::path home;
  std::filesystem::path config;   // XDG_CONFIG_HOME
  std::filesystem::path data;     // XDG_DATA_HOME
  std::filesystem::path cache;    // XDG_CACHE_HOME
  std::filesystem::path runtime;  // XDG_RUNTIME_DIR
  std::filesystem::path temp;
  std::filesystem::path executable_folder;  // where the running program lies
  // The user's standard folders (xdg-user-dirs).
  std::filesystem::path desktop, documents, download, music, pictures, public_share, templates,
      videos;

  // Read from the environment and the user-dirs file.
  static UserDirs of_session();
};

// Where `dir` lies for the application `identifier`; fails when the desktop names no such folder.
util::Result<std::filesystem::path> base_directory(BaseDir dir, const UserDirs& dirs,
                                                   std::string_view identifier);

}  // namespace quarle::services
