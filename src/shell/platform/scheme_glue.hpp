#pragma once

// Internal to the shell: connects a SchemeHandler to WebKit's custom-scheme requests.

#include <webkit2/webkit2.h>

#include <string>

#include "shell/uri_scheme.hpp"

namespace quarle::shell {

// Registers `scheme` on the context, as a secure scheme that pages may fetch with CORS.
void register_scheme(WebKitWebContext* context, const std::string& scheme, SchemeHandler handler);

// The label a web view was registered under, for the requests it makes.
void set_web_view_label(WebKitWebView* view, const std::string& label);

}  // namespace quarle::shell
