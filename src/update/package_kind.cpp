#include "update/package_kind.hpp"

#include <algorithm>
#include <array>

namespace quarle::update {
namespace {

constexpr std::size_t kPrefixLength = 24;
constexpr std::size_t kCodeLength = 3;

// The marker: a fixed prefix and the package-kind code, rewritten in place in the executable by
// the packaging step. Volatile so that every read sees the bytes of the file, not a constant
// folded in at build time; kept by the linker even if nothing else referred to it.
[[gnu::used]] volatile const char kMarker[] = "QUARLE_CLOUD_BUNDLE_KINDAPP";
static_assert(sizeof kMarker == kPrefixLength + kCodeLength + 1);

constexpr std::array<std::string_view, 6> kCodes = {"DEB", "RPM", "APP", "PAC", "MSI", "NSS"};

}  // namespace

PackageKind package_kind() {
  std::string code(kCodeLength, '\0');
  for (std::size_t i = 0; i < kCodeLength; ++i) code[i] = kMarker[kPrefixLength + i];
  return package_kind_from_code(code);
}

PackageKind package_kind_from_code(std::string_view code) {
  if (code == "DEB") return PackageKind::Deb;
  if (code == "RPM") return PackageKind::Rpm;
  if (code == "APP") return PackageKind::AppImage;
  if (code == "PAC") return PackageKind::Pacman;
  if (code == "MSI") return PackageKind::Msi;
  if (code == "NSS") return PackageKind::Nsis;
  return PackageKind::Unknown;
}

std::string_view package_kind_name(PackageKind kind) {
  switch (kind) {
    case PackageKind::Deb:
      return "deb";
    case PackageKind::Rpm:
      return "rpm";
    case PackageKind::AppImage:
      return "appimage";
    case PackageKind::Msi:
      return "msi";
    case PackageKind::Nsis:
      return "nsis";
    case PackageKind::Pacman:
    case PackageKind::Unknown:
      break;
  }
  return "unknown";
}

std::string package_kind_marker_prefix() {
  // Taken from the marker itself, so that the prefix exists only once in the executable.
  std::string prefix(kPrefixLength, '\0');
  for (std::size_t i = 0; i < kPrefixLength; ++i) prefix[i] = kMarker[i];
  return prefix;
}

std::vector<std::size_t> find_package_kind_markers(std::span<const std::uint8_t> bytes) {
  const std::string prefix = package_kind_marker_prefix();
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::vector<std::size_t> found;
  for (std::size_t at = text.find(prefix); at != std::string_view::npos;
       at = text.find(prefix, at + 1)) {
    if (at + kPrefixLength + kCodeLength > text.size()) break;
    const auto code = text.substr(at + kPrefixLength, kCodeLength);
    if (std::ranges::all_of(code, [](char c) { return c >= 'A' && c <= 'Z'; })) {
      found.push_back(at);
    }
  }
  return found;
}

util::Result<void> set_package_kind_code(std::span<std::uint8_t> bytes, std::string_view code) {
  if (std::ranges::find(kCodes, code) == kCodes.end()) {
    return util::fail("unknown package kind code \"" + std::string(code) +
                      "\" (expected DEB, RPM, APP, PAC, MSI or NSS)");
  }
  const auto markers = find_package_kind_markers(bytes);
  if (markers.empty()) return util::fail("no package kind marker found");
  if (markers.size() > 1) {
    return util::fail(std::to_string(markers.size()) + " package kind markers found, expected one");
  }
  std::ranges::copy(code,
                    bytes.begin() + static_cast<std::ptrdiff_t>(markers.front() + kPrefixLength));
  return {};
}

}  // namespace quarle::update
