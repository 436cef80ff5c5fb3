#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "update/package_kind.hpp"

namespace quarle::update {

// What the release manifest is asked about: this build's system, architecture and package kind,
// and the program file that an update replaces.
struct PlatformIdentity {
  std::string os = "linux";
  std::string arch = "x86_64";
  PackageKind kind = PackageKind::Unknown;
  std::filesystem::path program_file;
};

// This process: the kind from its marker; the program file from APPIMAGE when set, else the
// running executable. Read it once at start-up.
PlatformIdentity current_platform();

// Platform keys tried in the manifest, in order: "<os>-<arch>-<kind>" (for a known kind other
// than pacman), then "<os>-<arch>".
std::vector<std::string> platform_key_candidates(const PlatformIdentity& platform);

// An endpoint with its placeholders (plain and percent-encoded) filled in.
std::string fill_endpoint_template(std::string_view endpoint, std::string_view version_text,
                                   const PlatformIdentity& platform);

}  // namespace quarle::update
