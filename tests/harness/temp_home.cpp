/*
 * Makes a uniquely named directory with mkdtemp and builds the home, XDG and scratch directories
 * beneath it. The whole tree is deleted when the owning object is destroyed. A moved-from object
 * holds an empty root, which the destructor treats as nothing to remove.
 */
#include "harness/temp_home.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

namespace quarle::harness {

namespace fs = std::filesystem;

util::Result<TempHome> TempHome::create(std::string_view prefix) {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string pattern = (tmpdir != nullptr && *tmpdir != '\0') ? tmpdir : "/tmp";
  pattern += "/" + std::string(prefix) + ".XXXXXX";
  // mkdtemp replaces the six X characters in place, so afterwards pattern names the directory it
  // made.
  if (::mkdtemp(pattern.data()) == nullptr) {
    return util::fail("cannot make a temporary directory " + pattern + ": " + std::strerror(errno));
  }
  TempHome home{fs::path(pattern)};
  std::error_code ec;
  // create_directories also makes the intermediate home and .local directories. On failure the
  // early return destroys home, which removes the partly built tree.
  for (const auto& dir : {home.config_home(), home.data_home(), home.cache_home(),
                          home.state_home(), home.scratch()}) {
    fs::create_directories(dir, ec);
    if (ec) return util::fail("cannot make " + dir.string() + ": " + ec.message());
  }
  return home;
}

TempHome::TempHome(TempHome&& other) noexcept : root_(std::exchange(other.root_, {})) {}

TempHome& TempHome::operator=(TempHome&& other) noexcept {
  if (this != &other) {
    // The previous tree passes to gone, whose destructor deletes it when the block ends.
    TempHome gone(std::move(*this));
    root_ = std::exchange(other.root_, {});
  }
  return *this;
}

TempHome::~TempHome() {
  if (root_.empty()) return;
  std::error_code ec;
  // Removal errors are swallowed because a destructor has no way to report them.
  fs::remove_all(root_, ec);
}

EnvChanges TempHome::environment() const {
  return {
      {"HOME", home().string()},
      {"XDG_CONFIG_HOME", config_home().string()},
      {"XDG_DATA_HOME", data_home().string()},
      {"XDG_CACHE_HOME", cache_home().string()},
      {"XDG_STATE_HOME", state_home().string()},
  };
}

}  // namespace quarle::harness
