#pragma once

#include <string>
#include <string_view>

namespace quarle::update {

// The standard reason phrase of an HTTP status code, or "<unknown status code>".
std::string_view http_reason_phrase(long status);

// "404 Not Found": the code and its reason phrase.
std::string http_status_text(long status);

}  // namespace quarle::update
