/*
 * Builds the list of scripts injected into each web view, in a fixed order: the bridge's built-in
 * scripts with their @NAME@ placeholders filled, then each non-empty plug-in script wrapped in its
 * own function, then the API scripts and window scripts as given. Placeholder values are JSON
 * texts, so the key and labels land in the script as quoted, escaped literals.
 */
#include "web/page_scripts.hpp"

#include <nlohmann/json.hpp>

#include "web/bridge_names.hpp"
#include "web/json_text.hpp"
#include "web/page_script_sources.hpp"

namespace quarle::web {

std::string fill_placeholders(std::string_view text,
                              const std::map<std::string, std::string, std::less<>>& values) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto open = text.find('@', at);
    // An unmatched '@' ends the scan; the rest is copied unchanged after the loop.
    if (open == std::string_view::npos) break;
    const auto close = text.find('@', open + 1);
    if (close == std::string_view::npos) break;
    const auto value = values.find(text.substr(open + 1, close - open - 1));
    // E.g. with NAME known, "a@b@NAME@" gives "a@b" plus NAME's value: "b" is tried first and kept
    // with its "@", and the search restarts at "b".
    if (value == values.end()) {
      // Not a placeholder: keep the "@" and look again from the next character.
      out.append(text.substr(at, open + 1 - at));
      at = open + 1;
      continue;
    }
    out.append(text.substr(at, open - at));
    out += value->second;
    at = close + 1;
  }
  out.append(text.substr(at));
  return out;
}

std::vector<std::string> build_page_scripts(const PageScriptInputs& in) {
  const std::map<std::string, std::string, std::less<>> values = {
      {"INVOKE_KEY", to_json_text(std::string(in.invoke_key))},
      {"WINDOW_LABEL", to_json_text(std::string(in.window_label))},
      {"WEBVIEW_LABEL", to_json_text(std::string(in.webview_label))},
      {"PATTERN", to_json_text(nlohmann::json{{"pattern", "brownfield"}})},
  };
  std::vector<std::string> scripts;
  for (const std::string_view source :
       {js::ipc(), js::bootstrap(), js::transport(), js::metadata(), js::core()}) {
    scripts.push_back(fill_placeholders(source, values));
  }
  for (const auto& script : in.plugin_scripts) {
    // Each plug-in script gets its own function scope, so its top-level declarations stay out of
    // the page's global scope.
    if (!script.empty()) scripts.push_back("(function () { " + script + " })();");
  }
  scripts.insert(scripts.end(), in.api_scripts.begin(), in.api_scripts.end());
  scripts.insert(scripts.end(), in.window_scripts.begin(), in.window_scripts.end());
  return scripts;
}

std::string_view channel_class_script() {
  return js::channel();
}

}  // namespace quarle::web
