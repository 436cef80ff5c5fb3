#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "update/package_kind.hpp"
#include "util/error.hpp"

namespace quarle::update {

// The steps of an installation, in the order they run.
enum class InstallStep {
  ReadMetadata,    // the program file's permissions and device
  CreateWorkDir,   // one work directory candidate
  MoveOut,         // the program file into the work directory
  WritePayload,    // the new program file (AppImage) or the package file (Debian, RPM)
  SetPermissions,  // the new program file gets the old one's permission bits
  RunInstaller,    // pkexec, or the password prompt and sudo
  RemoveWorkDir,
};

struct InstallTarget {
  PackageKind kind = PackageKind::AppImage;
  std::filesystem::path program_file;
  // Empty: default_work_dir_candidates(program_file).
  std::vector<std::filesystem::path> work_dir_candidates;
  // Called before each step; an error makes that step fail (tests inject failures with it).
  std::function<util::Result<void>(InstallStep)> before_step;
};

// Installs a verified package. AppImage (and every kind but Debian and RPM): replaces the program
// file, and on any failure puts the old one back. Debian and RPM: hands the package to the
// system's installer.
util::Result<void> install_update(std::span<const std::uint8_t> payload,
                                  const InstallTarget& target);

// The two installers, for install_update.
util::Result<void> install_appimage(std::span<const std::uint8_t> payload,
                                    const InstallTarget& target);
util::Result<void> install_system_package(std::span<const std::uint8_t> payload,
                                          const InstallTarget& target);

}  // namespace quarle::update
