/*
 * Maps the numbered base directories that pages send to real folders of the desktop session.
 * base_dir_from_json accepts only the numbers 1 to 23, and base_dir_name looks each one up in a
 * table indexed by number minus one. UserDirs::of_session reads the session's folders from GLib
 * and the environment. base_directory then picks one of those folders, joining the application
 * identifier for the App kinds. It fails whenever the result is empty or relative, so an unknown
 * folder never leaks out as a usable path.
 */
#include "services/base_directory.hpp"

#include <glib.h>
#include <unistd.h>

#include <array>
#include <string>
#include <system_error>

#include "shell/invocation.hpp"

namespace quarle::services {
namespace {

// The order must follow the enum: entry n-1 names the value numbered n, so Audio (1) is index 0
// and Template (23) is index 22.
constexpr std::array<std::string_view, kBaseDirCount> kNames = {
    "Audio",  "Cache",   "Config",     "Data", "LocalData", "Document", "Download",     "Picture",
    "Public", "Video",   "Resource",   "Temp", "AppConfig", "AppData",  "AppLocalData", "AppCache",
    "AppLog", "Desktop", "Executable", "Font", "Home",      "Runtime",  "Template"};

// Produces "1, 2, …, 22 or 23". Each number after the first is preceded by ", ", except the last,
// which is preceded by " or ".
std::string accepted_numbers() {
  std::string text;
  for (int n = 1; n <= kBaseDirCount; ++n) {
    if (n > 1) text += n == kBaseDirCount ? " or " : ", ";
    text += std::to_string(n);
  }
  return text;
}

// GLib may return null for an unknown folder. That becomes an empty path, which base_directory
// later reports as "no such folder".
std::filesystem::path from_glib(const char* value) {
  return value != nullptr ? std::filesystem::path(value) : std::filesystem::path();
}

std::filesystem::path special(GUserDirectory which) {
  return from_glib(g_get_user_special_dir(which));
}

// Reads the /proc/self/exe link without throwing. If it cannot be read, the empty result makes
// Resource fail rather than point somewhere wrong.
std::filesystem::path running_program_folder() {
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : exe.parent_path();
}

}  // namespace

util::Result<BaseDir> base_dir_from_json(const nlohmann::json& value) {
  // A value that is not a usable int, or lies outside 1..23, fails. Numbers such as 24 get
  // "invalid value"; any other JSON type, such as the string "3", gets "invalid type".
  const auto n = shell::detail::checked_integer<int>(value);
  if (!n || *n < 1 || *n > kBaseDirCount) {
    return util::fail(std::string(value.is_number() ? "invalid value: " : "invalid type: ") +
                      value.dump() + ", expected one of " + accepted_numbers());
  }
  // The cast is valid because the enum starts at 1 and has exactly kBaseDirCount values.
  return static_cast<BaseDir>(*n);
}

std::string_view base_dir_name(BaseDir dir) {
  // at() throws std::out_of_range for a BaseDir outside 1..23, such as one cast from 0. Values
  // from base_dir_from_json are always in range.
  return kNames.at(std::size_t(static_cast<int>(dir) - 1));
}

UserDirs UserDirs::of_session() {
  UserDirs d;
  d.home = from_glib(g_get_home_dir());
  d.config = from_glib(g_get_user_config_dir());
  d.data = from_glib(g_get_user_data_dir());
  d.cache = from_glib(g_get_user_cache_dir());
  // GLib falls back to the cache folder; only a real runtime folder counts.
  if (const char* runtime = g_getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/')
    d.runtime = runtime;
  d.temp = from_glib(g_get_tmp_dir());
  d.executable_folder = running_program_folder();
  d.desktop = special(G_USER_DIRECTORY_DESKTOP);
  d.documents = special(G_USER_DIRECTORY_DOCUMENTS);
  d.download = special(G_USER_DIRECTORY_DOWNLOAD);
  d.music = special(G_USER_DIRECTORY_MUSIC);
  d.pictures = special(G_USER_DIRECTORY_PICTURES);
  d.public_share = special(G_USER_DIRECTORY_PUBLIC_SHARE);
  d.templates = special(G_USER_DIRECTORY_TEMPLATES);
  d.videos = special(G_USER_DIRECTORY_VIDEOS);
  return d;
}

// For example, AppLog with data "/home/u/.local/share" and identifier "com.x" gives
// "/home/u/.local/share/com.x/logs". The App kinds join only onto a non-empty parent, so the
// identifier alone never becomes the result.
util::Result<std::filesystem::path> base_directory(BaseDir dir, const UserDirs& dirs,
                                                   std::string_view identifier) {
  const std::filesystem::path app(identifier);
  std::filesystem::path folder;
  switch (dir) {
    case BaseDir::Audio:
      folder = dirs.music;
      break;
    case BaseDir::Cache:
      folder = dirs.cache;
      break;
    case BaseDir::Config:
      folder = dirs.config;
      break;
    // Data and LocalData share one folder, as do AppData and AppLocalData below.
    case BaseDir::Data:
    case BaseDir::LocalData:
      folder = dirs.data;
      break;
    case BaseDir::Document:
      folder = dirs.documents;
      break;
    case BaseDir::Download:
      folder = dirs.download;
      break;
    case BaseDir::Picture:
      folder = dirs.pictures;
      break;
    case BaseDir::Public:
      folder = dirs.public_share;
      break;
    case BaseDir::Video:
      folder = dirs.videos;
      break;
    case BaseDir::Resource:
      folder = dirs.executable_folder;
      break;
    case BaseDir::Temp:
      folder = dirs.temp;
      break;
    case BaseDir::AppConfig:
      if (!dirs.config.empty()) folder = dirs.config / app;
      break;
    case BaseDir::AppData:
    case BaseDir::AppLocalData:
      if (!dirs.data.empty()) folder = dirs.data / app;
      break;
    case BaseDir::AppCache:
      if (!dirs.cache.empty()) folder = dirs.cache / app;
      break;
    case BaseDir::AppLog:
      if (!dirs.data.empty()) folder = dirs.data / app / "logs";
      break;
    case BaseDir::Desktop:
      folder = dirs.desktop;
      break;
    case BaseDir::Executable:
      // Derived from home alone; no XDG variable is consulted for it.
      if (!dirs.home.empty()) folder = dirs.home / ".local" / "bin";
      break;
    case BaseDir::Font:
      if (!dirs.data.empty()) folder = dirs.data / "fonts";
      break;
    case BaseDir::Home:
      folder = dirs.home;
      break;
    case BaseDir::Runtime:
      folder = dirs.runtime;
      break;
    case BaseDir::Template:
      folder = dirs.templates;
      break;
  }
  // Both an empty and a relative folder are refused, so callers only ever receive absolute paths.
  if (folder.empty() || !folder.is_absolute())
    return util::fail("this desktop has no " + std::string(base_dir_name(dir)) + " folder");
  return folder;
}

}  // namespace quarle::services
