#pragma once

#include <string_view>

#include "shell/invocation.hpp"
#include "shell/uri_scheme.hpp"

namespace quarle::web {

// Answers of the bridge scheme. Every one lets pages of any origin read it, including the
// outcome header.

// 200 with the result (JSON or bytes) and outcome "ok", or with the error value as JSON and
// outcome "error".
shell::SchemeResponse outcome_response(shell::Outcome outcome);
// 500, text/plain, the message; no outcome header, so the page's error callback gets the text.
shell::SchemeResponse failure_response(std::string_view message);
// The answer to a preflight.
shell::SchemeResponse options_response();
// 405 for any method but POST and OPTIONS.
shell::SchemeResponse method_not_allowed_response();

}  // namespace quarle::web
