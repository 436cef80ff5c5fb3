#pragma once

#include <cstdint>
#include <span>

namespace quarle::update {

// What an AppImage update package holds: a gzip-compressed tar archive or the program itself.
enum class AppImagePayload { Archive, Elf, Invalid };

AppImagePayload appimage_payload_kind(std::span<const std::uint8_t> payload);

// A Debian package: an ar archive whose first member is debian-binary.
bool is_deb_payload(std::span<const std::uint8_t> payload);
// An RPM package: the RPM lead's magic number.
bool is_rpm_payload(std::span<const std::uint8_t> payload);

}  // namespace quarle::update
