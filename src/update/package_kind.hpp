#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace quarle::update {

// How this copy of the program was packaged; decides the installer and the platform keys.
enum class PackageKind { Deb, Rpm, AppImage, Pacman, Msi, Nsis, Unknown };

// The kind named by the marker stored in this executable (the packaging step rewrites it).
PackageKind package_kind();

// The kind for a marker's 3-letter code; Unknown for any other text.
PackageKind package_kind_from_code(std::string_view code);

// The kind's name in URLs and platform keys: "deb", "rpm", "appimage", "msi", "nsis", else
// "unknown".
std::string_view package_kind_name(PackageKind kind);

// The marker's fixed 24-character prefix (the code follows it).
std::string package_kind_marker_prefix();

// Offsets of every marker (prefix and a 3-character upper-case code) in a file's bytes.
std::vector<std::size_t> find_package_kind_markers(std::span<const std::uint8_t> bytes);

// Rewrites the code of the one marker in `bytes`; refuses zero or several markers and a code
// that is not one of DEB, RPM, APP, PAC, MSI, NSS.
util::Result<void> set_package_kind_code(std::span<std::uint8_t> bytes, std::string_view code);

}  // namespace quarle::update
