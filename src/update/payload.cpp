/*
 * Recognises update packages by their leading magic bytes: gzip or ELF for an AppImage, an ar
 * archive whose first member is debian-binary for Debian, and the RPM lead for RPM. Each test
 * compares a prefix and a minimum length and never parses further, so a match means only that the
 * bytes start right.
 */
#include "update/payload.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace quarle::update {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Compares each character as its unsigned byte, so a literal holding "\x7F" matches the byte 0x7F
// whatever the signedness of char.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

AppImagePayload appimage_payload_kind(std::span<const std::uint8_t> payload) {
  constexpr std::array<std::uint8_t, 3> kGzip = {0x1F, 0x8B, 0x08};
  if (starts_with(payload, kGzip)) return AppImagePayload::Archive;
  // An ELF file is at least as long as the smallest ELF header (52 bytes) plus one byte.
  if (starts_with(payload, std::string_view("\x7F"
                                            "ELF")) &&
      payload.size() > 52) {
    return AppImagePayload::Elf;
  }
  return AppImagePayload::Invalid;
}

bool is_deb_payload(std::span<const std::uint8_t> payload) {
  return payload.size() > 20 && starts_with(payload, std::string_view("!<arch>\ndebian-binary"));
}

bool is_rpm_payload(std::span<const std::uint8_t> payload) {
  constexpr std::array<std::uint8_t, 4> kLead = {0xED, 0xAB, 0xEE, 0xDB};
  return payload.size() > 96 && starts_with(payload, kLead);
}

}  // namespace quarle::update
