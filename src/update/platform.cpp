/*
 * Describes the running build for the release manifest and turns that description into lookup keys
 * and request URLs. current_platform fills the package kind and the program file and leaves os and
 * arch at their defaults. platform_key_candidates and fill_endpoint_template then read the same
 * PlatformIdentity, so both use the same kind name.
 */
#include "update/platform.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace quarle::update {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // Searching resumes after the inserted text, so a value that contains the placeholder is not
  // replaced again.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The version as it goes into a URL: controls, DEL and "+" percent-encoded.
std::string encode_version(std::string_view version) {
  std::string out;
  for (const char ch : version) {
    const auto c = static_cast<unsigned char>(ch);
    // '+' is encoded because it reads as a space in a query string: "1.0.0+build" becomes
    // "1.0.0%2Bbuild". The four-byte buffer holds the three characters and the terminating NUL.
    if (c < 0x20 || c == 0x7F || c == '+') {
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

PlatformIdentity current_platform() {
  PlatformIdentity platform;
  platform.kind = package_kind();
  // An empty APPIMAGE counts as unset. When /proc/self/exe cannot be read, the error is dropped
  // and program_file stays empty.
  if (const char* appimage = std::getenv("APPIMAGE"); appimage != nullptr && *appimage != '\0') {
    platform.program_file = appimage;
  } else {
    std::error_code ec;
    platform.program_file = std::filesystem::read_symlink("/proc/self/exe", ec);
  }
  return platform;
}

std::vector<std::string> platform_key_candidates(const PlatformIdentity& platform) {
  std::vector<std::string> keys;
  const std::string base = platform.os + "-" + platform.arch;
  // A Deb build yields ["linux-x86_64-deb", "linux-x86_64"]; Pacman and Unknown builds get only
  // the base key.
  if (platform.kind != PackageKind::Unknown && platform.kind != PackageKind::Pacman) {
    keys.push_back(base + "-" + std::string(package_kind_name(platform.kind)));
  }
  keys.push_back(base);
  return keys;
}

std::string fill_endpoint_template(std::string_view endpoint, std::string_view version_text,
                                   const PlatformIdentity& platform) {
  const std::string version = encode_version(version_text);
  const std::string kind(package_kind_name(platform.kind));
  const std::pair<std::string_view, std::string_view> values[] = {
      {"current_version", version},
      {"target", platform.os},
      {"arch", platform.arch},
      {"bundle_type", kind},
  };
  std::string url(endpoint);
  // The percent-encoded forms are filled first, for endpoints whose braces were escaped when the
  // URL was written out.
  for (const auto& [name, value] : values) {
    replace_all(url, "%7B%7B" + std::string(name) + "%7D%7D", value);
  }
  for (const auto& [name, value] : values) {
    replace_all(url, "{{" + std::string(name) + "}}", value);
  }
  return url;
}

}  // namespace quarle::update
