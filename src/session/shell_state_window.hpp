/*
 * Declares the adapter through which the window-state service reads and changes a shell window,
 * and the conversion of shell geometry events into the service's window events. The adapter owns
 * its label and its geometry object; geometry() exposes the same object that every override
 * forwards to.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "session/window_state_window.hpp"
#include "shell/window_geometry.hpp"

namespace quarle::session {

// A window of the shell as the window-state service sees it.
class ShellStateWindow final : public StateWindow {
 public:
  // geometry must not be null: every method dereferences it without a check.
  ShellStateWindow(std::string label, std::unique_ptr<shell::WindowGeometry> geometry);

  shell::WindowGeometry& geometry() { return *geometry_; }

  const std::string& label() const override { return label_; }
  bool positions_known() const override;

  util::Result<PhysicalSize> inner_size() const override;
  util::Result<PhysicalPosition> outer_position() const override;
  util::Result<bool> is_maximized() const override;
  util::Result<bool> is_minimized() const override;
  util::Result<bool> is_visible() const override;
  util::Result<bool> is_decorated() const override;
  util::Result<bool> is_fullscreen() const override;
  util::Result<std::vector<MonitorArea>> monitors() const override;

  util::Result<void> set_decorations(bool decorated) override;
  util::Result<void> set_position(PhysicalPosition position) override;
  util::Result<void> set_size(PhysicalSize size) override;
  util::Result<void> maximize() override;
  util::Result<void> set_fullscreen(bool fullscreen) override;
  util::Result<void> show() override;
  util::Result<void> focus() override;

 private:
  // label() returns it by reference, so the reference lives only as long as this window.
  std::string label_;
  // Sole owner of the geometry, released with the window.
  std::unique_ptr<shell::WindowGeometry> geometry_;
};

// A shell window event in the service's terms.
WindowEvent to_window_event(const shell::GeometryEvent& event);

}  // namespace quarle::session
