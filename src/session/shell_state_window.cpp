/*
 * Adapts a shell window's geometry object to the StateWindow interface of the window-state
 * service. Each query and command forwards to the owned geometry; sizes, positions and monitor
 * lists are copied member by member into the service's own types, and errors pass through
 * unchanged.
 */
#include "session/shell_state_window.hpp"

#include <utility>

namespace quarle::session {

ShellStateWindow::ShellStateWindow(std::string label,
                                   std::unique_ptr<shell::WindowGeometry> geometry)
    : label_(std::move(label)), geometry_(std::move(geometry)) {}

bool ShellStateWindow::positions_known() const {
  return geometry_->positions_known();
}

util::Result<PhysicalSize> ShellStateWindow::inner_size() const {
  auto size = geometry_->inner_size();
  // The error is rewrapped because the geometry's result carries a different value type.
  if (!size) return std::unexpected(size.error());
  return PhysicalSize{size->width, size->height};
}

util::Result<PhysicalPosition> ShellStateWindow::outer_position() const {
  auto position = geometry_->outer_position();
  if (!position) return std::unexpected(position.error());
  return PhysicalPosition{position->x, position->y};
}

util::Result<bool> ShellStateWindow::is_maximized() const {
  return geometry_->is_maximized();
}
util::Result<bool> ShellStateWindow::is_minimized() const {
  return geometry_->is_minimized();
}
util::Result<bool> ShellStateWindow::is_visible() const {
  return geometry_->is_visible();
}
util::Result<bool> ShellStateWindow::is_decorated() const {
  return geometry_->is_decorated();
}
util::Result<bool> ShellStateWindow::is_fullscreen() const {
  return geometry_->is_fullscreen();
}

util::Result<std::vector<MonitorArea>> ShellStateWindow::monitors() const {
  auto listed = geometry_->monitors();
  if (!listed) return std::unexpected(listed.error());
  // Each monitor becomes an area of origin x, origin y, width and height, in that order.
  std::vector<MonitorArea> areas;
  areas.reserve(listed->size());
  for (const auto& m : *listed) {
    areas.push_back({m.origin.x, m.origin.y, m.size.width, m.size.height});
  }
  return areas;
}

util::Result<void> ShellStateWindow::set_decorations(bool decorated) {
  return geometry_->set_decorations(decorated);
}
util::Result<void> ShellStateWindow::set_position(PhysicalPosition position) {
  return geometry_->set_position({position.x, position.y});
}
util::Result<void> ShellStateWindow::set_size(PhysicalSize size) {
  return geometry_->set_size({size.width, size.height});
}
util::Result<void> ShellStateWindow::maximize() {
  return geometry_->maximize();
}
util::Result<void> ShellStateWindow::set_fullscreen(bool fullscreen) {
  return geometry_->set_fullscreen(fullscreen);
}
util::Result<void> ShellStateWindow::show() {
  return geometry_->show();
}
util::Result<void> ShellStateWindow::focus() {
  return geometry_->focus();
}

// Resized and Moved carry their size or position; CloseRequested, and any kind the switch does not
// name, becomes a close request.
WindowEvent to_window_event(const shell::GeometryEvent& event) {
  switch (event.kind) {
    case shell::GeometryEvent::Kind::Resized:
      return WindowResized{{event.size.width, event.size.height}};
    case shell::GeometryEvent::Kind::Moved:
      return WindowMoved{{event.position.x, event.position.y}};
    case shell::GeometryEvent::Kind::CloseRequested:
      break;
  }
  return WindowCloseRequested{};
}

}  // namespace quarle::session
