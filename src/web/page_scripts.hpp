#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quarle::web {

// What the start-up scripts of one web view are made from.
struct PageScriptInputs {
  std::string_view invoke_key;
  std::string_view window_label;
  std::string_view webview_label;
  std::vector<std::string> plugin_scripts;  // the services' page scripts, in registration order
  std::vector<std::string> api_scripts;     // the API global and the plug-ins' API objects
  std::vector<std::string> window_scripts;  // the window's own start-up scripts
};

// The start-up scripts in injection order: window.ipc, the bootstrap, the transport (which
// alone holds the key), the metadata, the core, each non-empty plug-in script wrapped in a
// function of its own, the API scripts, the window's scripts. Values are inserted as JSON.
std::vector<std::string> build_page_scripts(const PageScriptInputs& inputs);

// Replaces each "@NAME@" of `text` whose NAME is in `values` by that value, in one pass: what is
// inserted is never read for placeholders again. Other text, "@" included, stays as it is.
std::string fill_placeholders(std::string_view text,
                              const std::map<std::string, std::string, std::less<>>& values);

// The page's channel class: a function expression that takes the bridge global and returns the
// class (constructor(onmessage), id, onmessage, the serialise hook and toJSON giving
// "__CHANNEL__:" + id). The API global's `core.Channel` is made from it:
//   const Channel = (<this script>)(window.__QUARLE_INTERNALS__);
std::string_view channel_class_script();

}  // namespace quarle::web
