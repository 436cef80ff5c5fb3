/*
 * A StateWindow test double whose queries return public fields the test sets directly, and whose
 * setters update those fields. Each query and setter first checks `failing`, and a listed name
 * returns an error without touching state. A successful setter applies its change, appends an
 * entry with its arguments to `log`, then runs `during_change`, so tests can check call order,
 * inject failures and react mid-sequence.
 */
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "session/window_state_window.hpp"

namespace quarle::session::testing {

// A window whose state the test sets directly. Every setter is logged by name; a query or setter
// named in `failing` fails with "<name> failed".
class FakeWindow : public StateWindow {
 public:
  explicit FakeWindow(std::string label = "main") : label_(std::move(label)) {}

  PhysicalSize size{800, 600};
  PhysicalPosition position{10, 20};
  bool maximized = false;
  bool minimized = false;
  bool visible = false;
  bool decorated = true;
  bool fullscreen = false;
  bool known_positions = true;
  std::vector<MonitorArea> monitor_list{{0, 0, 1920, 1080}};
  // Holds bare names such as "set_size" or "inner_size", and setter arguments play no part in the
  // match.
  std::set<std::string> failing;
  // Entries carry arguments: set_size({1024,768}) logs "set_size(1024x768)", and a bool argument
  // prints as 1 or 0, as in "set_decorations(0)". Failed calls log nothing.
  std::vector<std::string> log;
  // Runs inside every setter, as a toolkit that reports events synchronously would.
  std::function<void()> during_change;

  const std::string& label() const override { return label_; }
  // Reads the field directly and is never subject to `failing`.
  bool positions_known() const override { return known_positions; }

  util::Result<PhysicalSize> inner_size() const override { return query("inner_size", size); }
  util::Result<PhysicalPosition> outer_position() const override {
    return query("outer_position", position);
  }
  util::Result<bool> is_maximized() const override { return query("is_maximized", maximized); }
  util::Result<bool> is_minimized() const override { return query("is_minimized", minimized); }
  util::Result<bool> is_visible() const override { return query("is_visible", visible); }
  util::Result<bool> is_decorated() const override { return query("is_decorated", decorated); }
  util::Result<bool> is_fullscreen() const override { return query("is_fullscreen", fullscreen); }
  util::Result<std::vector<MonitorArea>> monitors() const override {
    return query("monitors", monitor_list);
  }

  util::Result<void> set_decorations(bool d) override {
    return change("set_decorations(" + std::to_string(d) + ")", [&] { decorated = d; });
  }
  util::Result<void> set_position(PhysicalPosition p) override {
    return change("set_position(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")",
                  [&] { position = p; });
  }
  util::Result<void> set_size(PhysicalSize s) override {
    return change("set_size(" + std::to_string(s.width) + "x" + std::to_string(s.height) + ")",
                  [&] { size = s; });
  }
  util::Result<void> maximize() override {
    return change("maximize", [&] { maximized = true; });
  }
  util::Result<void> set_fullscreen(bool f) override {
    return change("set_fullscreen(" + std::to_string(f) + ")", [&] { fullscreen = f; });
  }
  util::Result<void> show() override {
    return change("show", [&] { visible = true; });
  }
  util::Result<void> focus() override {
    // Changes no field, so only its log entry and the hook show that it ran.
    return change("focus", [] {});
  }

 private:
  template <typename T>
  util::Result<T> query(const std::string& name, const T& value) const {
    if (failing.contains(name)) return util::fail(name + " failed");
    return value;
  }
  template <typename F>
  util::Result<void> change(const std::string& entry, F apply) {
    // For "set_position(5,6)" this yields "set_position". For "maximize", find returns npos and
    // substr keeps the whole string.
    const std::string name = entry.substr(0, entry.find('('));
    if (failing.contains(name)) return util::fail(name + " failed");
    // The change is applied before logging and the hook, so `during_change` already sees the new
    // field value.
    apply();
    log.push_back(entry);
    if (during_change) during_change();
    return {};
  }

  std::string label_;
};

}  // namespace quarle::session::testing
