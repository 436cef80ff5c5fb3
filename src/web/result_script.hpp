#pragma once

// The scripts by which outcomes and channel messages reach a page when no HTTP response can
// carry them. Pure functions of their inputs: no toolkit, no state.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/page_value.hpp"

namespace quarle::web {

// JSON of more than this many bytes that is an object or an array reaches a result script as a
// string for JSON.parse rather than as a literal.
inline constexpr std::size_t kLiteralJsonLimit = 10240;
// The longest JSON.parse expression a result script builds; longer ones use the literal.
inline constexpr std::size_t kMaxParseExpression = 1073741821;
// Channel messages below these sizes travel inside the script; larger ones are fetched.
inline constexpr std::size_t kInlineBytesLimit = 1024;
inline constexpr std::size_t kInlineJsonLimit = 8192;

// The argument expression that gives the page the value of the JSON text `json`: the text
// itself, or, for an object or array longer than kLiteralJsonLimit or one whose literal could
// mean something else ("__proto__" keys, escapes), JSON.parse of a single-quoted string holding
// it.
std::string json_argument(std::string_view json);

// Runs the page's callback `id` with the value of the JSON text `json`.
std::string result_script(std::uint32_t id, std::string_view json);

// Shows `message` with console.error in the page.
std::string console_error_script(std::string_view message);

// The JSON array of the byte values: "[104,105]".
std::string byte_array_json(std::span<const std::uint8_t> bytes);

// Whether a channel message travels inside a script (see the limits above).
bool fits_in_script(const shell::PageValue& value);

// Delivers a channel message inside a script: bytes as an ArrayBuffer, JSON as its value;
// wrapped as {message, index} when `index` is given, bare otherwise.
std::string channel_message_script(std::uint32_t id, std::optional<std::uint64_t> index,
                                   const shell::PageValue& value);

// Has the page fetch the channel message stored under `data_id` and then deliver it like
// channel_message_script; a failed fetch is logged with console.error.
std::string channel_fetch_script(std::uint32_t id, std::optional<std::uint64_t> index,
                                 std::uint32_t data_id);

}  // namespace quarle::web
