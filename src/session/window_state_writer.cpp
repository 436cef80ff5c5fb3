/*
 * Turns the window-state cache into the state file's JSON text, built by hand so each record's
 * keys keep a fixed order and labels follow the cache's iteration order. Only labels go through
 * the JSON library; numbers and booleans are written directly.
 */
#include "session/window_state_writer.hpp"

#include <nlohmann/json.hpp>

namespace quarle::session {

namespace {

// A label as a JSON string; labels are valid UTF-8, anything else is replaced, never thrown.
std::string quoted(const std::string& label) {
  // Indent -1 gives a one-line quoted string with escapes, and the replace handler swaps invalid
  // UTF-8 for a replacement character instead of throwing.
  return nlohmann::json(label).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

const char* boolean(bool b) {
  return b ? "true" : "false";
}

}  // namespace

std::string format_window_state(const WindowStateCache& cache) {
  if (cache.empty()) return "{}";
  std::string out = "{";
  bool first = true;
  for (const auto& [label, r] : cache) {
    // Only the first record skips the leading comma, so no record is followed by a trailing comma.
    out += first ? "\n  " : ",\n  ";
    first = false;
    out += quoted(label);
    out += ": {\n";
    out += "    \"width\": " + std::to_string(r.width) + ",\n";
    out += "    \"height\": " + std::to_string(r.height) + ",\n";
    out += "    \"x\": " + std::to_string(r.x) + ",\n";
    out += "    \"y\": " + std::to_string(r.y) + ",\n";
    out += "    \"prev_x\": " + std::to_string(r.prev_x) + ",\n";
    out += "    \"prev_y\": " + std::to_string(r.prev_y) + ",\n";
    out += std::string("    \"maximized\": ") + boolean(r.maximized) + ",\n";
    out += std::string("    \"visible\": ") + boolean(r.visible) + ",\n";
    out += std::string("    \"decorated\": ") + boolean(r.decorated) + ",\n";
    out += std::string("    \"fullscreen\": ") + boolean(r.fullscreen) + "\n";
    out += "  }";
  }
  out += "\n}";
  return out;
}

}  // namespace quarle::session
