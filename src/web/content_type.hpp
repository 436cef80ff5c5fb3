#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quarle::web {

// The content type an app-scheme response is sent with: from the path's extension when it is one
// of the program's own file kinds, else from the bytes' file signature, else from the extension.
std::string_view content_type_for(std::span<const std::uint8_t> bytes, std::string_view path);

// The type whose file signature the bytes carry: binary formats first, then HTML, XML and shell
// scripts; nothing when no signature matches.
std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> bytes);

}  // namespace quarle::web
