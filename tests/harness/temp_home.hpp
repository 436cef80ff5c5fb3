#pragma once

// A fresh home directory for one test: HOME and the XDG base directories beneath it, all
// removed when the owner goes away.

#include <filesystem>
#include <string_view>

#include "harness/process.hpp"
#include "util/error.hpp"

namespace quarle::harness {

class TempHome {
 public:
  // Made under $TMPDIR (or /tmp).
  static util::Result<TempHome> create(std::string_view prefix = "quarle-test");

  TempHome(TempHome&& other) noexcept;
  TempHome& operator=(TempHome&& other) noexcept;
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  ~TempHome();

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path home() const { return root_ / "home"; }
  std::filesystem::path config_home() const { return home() / ".config"; }
  std::filesystem::path data_home() const { return home() / ".local/share"; }
  std::filesystem::path cache_home() const { return home() / ".cache"; }
  std::filesystem::path state_home() const { return home() / ".local/state"; }
  // A directory beside the home for the test's own files (logs, fixtures).
  std::filesystem::path scratch() const { return root_ / "scratch"; }

  // HOME and the XDG base directories, for the program's environment.
  EnvChanges environment() const;

 private:
  explicit TempHome(std::filesystem::path root) : root_(std::move(root)) {}
  std::filesystem::path root_;
};

}  // namespace quarle::harness
