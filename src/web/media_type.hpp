#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarle::web {

// The essence of a media type ("type/subtype", lower case) when the text is one: a type and a
// subtype made of token characters, optionally followed by parameters, which are not checked.
std::optional<std::string> media_type_essence(std::string_view text);

}  // namespace quarle::web
