#pragma once

// Internal to the shell: the WebKit context of a window's web view.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>

#include "util/error.hpp"
#include "util/gobject_ptr.hpp"

namespace quarle::shell {

// True when the shell's automation variable is exactly "true".
bool automation_allowed_by_environment();

struct WebContextOptions {
  std::filesystem::path data_directory;  // data, caches and the text cookie file "cookies"
  bool automation_allowed = false;
};

// A context with a persistent data store in `data_directory`, which must exist.
util::GObjectPtr<WebKitWebContext> make_web_context(const WebContextOptions& options);

}  // namespace quarle::shell
