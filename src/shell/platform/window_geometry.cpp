/*
 * Reads and changes a window's size, position and state, converting between GTK's logical pixels
 * and physical pixels by the toplevel's scale factor. WindowGeometry::of takes its own reference
 * to the toplevel and marks it gone on destroy; from then on every query and command fails with
 * "the window is gone". subscribe installs one handler and listens to configure and delete events:
 * each configure event restarts a settle timer, and when it fires report_geometry emits Resized or
 * Moved only for values that differ from the last report. A close request first flushes any
 * pending report, then emits CloseRequested.
 */
#include "shell/window_geometry.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <utility>

#include "shell/window.hpp"
#include "util/gobject_ptr.hpp"

namespace quarle::shell {

namespace {

// How long the window's geometry must stay unchanged before a change is reported: a window
// manager that maximises a window may move it twice in a row, which is one move to the user.
constexpr guint kSettleMs = 150;

}  // namespace

struct WindowGeometry::Impl {
  util::GObjectPtr<GtkWindow> window;
  // Set by the destroy signal, or at creation when the toplevel is already being destroyed.
  bool gone = false;
  std::function<void(const GeometryEvent&)> handler;
  // Last reported values in logical pixels; empty until subscribe records the window's starting
  // geometry.
  std::optional<std::pair<int, int>> last_size;
  std::optional<std::pair<int, int>> last_position;
  // The pending settle timer; its id is 0 when none is waiting.
  util::SourceId settling;
  util::SignalConnection on_destroy;
  util::SignalConnection on_configure;
  util::SignalConnection on_delete;

  GtkWidget* widget() const { return GTK_WIDGET(window.get()); }
  // Never below 1, so conversions never multiply or divide by zero: 2 on a doubled HiDPI screen.
  int scale() const { return std::max(1, gtk_widget_get_scale_factor(widget())); }

  util::Result<void> alive() const {
    if (gone) return util::fail("the window is gone");
    return {};
  }

  // A toplevel not yet realised has no GdkWindow and reports an empty state, so it is neither
  // minimised nor fullscreen.
  GdkWindowState gdk_state() const {
    GdkWindow* gdk = gtk_widget_get_window(widget());
    return gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState{};
  }

  // The content's size and the frame's position, in logical pixels.
  std::pair<int, int> logical_size() const {
    int width = 0;
    int height = 0;
    gtk_window_get_size(window.get(), &width, &height);
    return {width, height};
  }
  std::pair<int, int> logical_position() const {
    int x = 0;
    int y = 0;
    gtk_window_get_position(window.get(), &x, &y);
    return {x, y};
  }

  // Handler exceptions are logged here, so none crosses back into a GTK signal emission.
  void emit(const GeometryEvent& event) const {
    if (!handler) return;
    try {
      handler(event);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "window event handler failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "window event handler failed\n");
    }
  }

  // Reports what changed since the last report.
  void report_geometry() {
    // Logical 800 by 600 at scale 2 changes last_size and emits Resized 1600 by 1200; an unchanged
    // position emits no Moved.
    const auto size = logical_size();
    const auto position = logical_position();
    const int s = scale();
    if (size != last_size) {
      last_size = size;
      GeometryEvent event{GeometryEvent::Kind::Resized, {}, {}};
      // Negative values are clamped to 0 before the unsigned cast.
      event.size = {static_cast<std::uint32_t>(std::max(0, size.first * s)),
                    static_cast<std::uint32_t>(std::max(0, size.second * s))};
      emit(event);
    }
    if (position != last_position) {
      last_position = position;
      GeometryEvent event{GeometryEvent::Kind::Moved, {}, {}};
      event.position = {position.first * s, position.second * s};
      emit(event);
    }
  }

  static void destroy_cb(GtkWidget* /*widget*/, gpointer data) {
    static_cast<Impl*>(data)->gone = true;
  }
  // A configure event: report once the geometry has settled. The timer runs below the
  // priority of window events, so that a state change the window manager sent with the
  // configure (a maximise) is known before the size is reported, even on a busy machine.
  static gboolean configure_cb(GtkWidget* /*widget*/, GdkEventConfigure* /*event*/, gpointer data) {
    // Every configure event starts a new 150 ms timer held in settling, so a burst of events is
    // reported once things settle; FALSE leaves GTK's own handling to run.
    auto* self = static_cast<Impl*>(data);
    self->settling = util::SourceId(
        g_timeout_add_full(G_PRIORITY_DEFAULT + 1, kSettleMs, settled_cb, self, nullptr));
    return FALSE;
  }
  static gboolean settled_cb(gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // The source removes itself by returning G_SOURCE_REMOVE, so its id is only dropped, not
    // removed a second time.
    self->settling.forget();
    self->report_geometry();
    return G_SOURCE_REMOVE;
  }
  // A close request: what is still settling is reported first.
  static gboolean delete_cb(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // A pending timer is cancelled and reported now, so the final size and position arrive before
    // CloseRequested.
    if (self->settling.get() != 0) {
      self->settling.reset();
      self->report_geometry();
    }
    self->emit(GeometryEvent{GeometryEvent::Kind::CloseRequested, {}, {}});
    // FALSE lets the close go ahead; the handler is informed and cannot veto.
    return FALSE;
  }
};

std::unique_ptr<WindowGeometry> WindowGeometry::of(Window& window) {
  auto impl = std::make_unique<Impl>();
  // A reference of its own keeps the GtkWindow usable for queries after the Window object is gone;
  // gone then answers them.
  impl->window = util::GObjectPtr<GtkWindow>::ref(static_cast<GtkWindow*>(window.toplevel()));
  impl->gone = gtk_widget_in_destruction(impl->widget());
  impl->on_destroy = util::SignalConnection::connect(impl->window.get(), "destroy",
                                                     G_CALLBACK(Impl::destroy_cb), impl.get());
  return std::make_unique<WindowGeometry>(std::move(impl));
}

WindowGeometry::WindowGeometry(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WindowGeometry::~WindowGeometry() = default;

// Only X11 lets a client read and set its position; on other backends, such as Wayland, positions
// are not known.
bool WindowGeometry::positions_known() const {
  return GDK_IS_X11_DISPLAY(gtk_widget_get_display(impl_->widget()));
}

util::Result<PixelSize> WindowGeometry::inner_size() const {
  if (auto ok = impl_->alive(); !ok) return std::unexpected(ok.error());
  const auto [width, height] = impl_->logical_size();
  const int s = impl_->scale();
  return PixelSize{static_cast<std::uint32_t>(std::max(0, width * s)),
                   static_cast<std::uint32_t>(std::max(0, height * s))};
}

// The frame's position scaled to physical pixels: logical (100, 50) at scale 2 gives (200, 100).
util::Result<PixelPoint> WindowGeometry::outer_position() const {
  if (auto ok = impl_->alive(); !ok) return std::unexpected(ok.error());
  const auto [x, y] = impl_->logical_position();
  const int s = impl_->scale();
  return PixelPoint{x * s, y * s};
}

util::Result<bool> WindowGeometry::is_maximized() const {
  if (auto ok = impl_->alive(); !ok) return std::unexpected(ok.error());
  return gtk_window_is_maximized(impl_->window.get()) != FALSE;
}

util::Result<bool> WindowGeometry::is_minimized() const {
  if (auto ok = impl_->alive(); !ok) return std::unexpected(ok.error());
  return (impl_->gdk_state() & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

util::Result<bool> WindowGeometry::is_visible() const {
  if (auto ok = impl_->alive(); !ok) return std::unexpected(ok.error());
  return gtk_widget_get_visible(impl_->widget()) != FALSE;
}

util::Result<bool> WindowGeometry::is_decorated() const {
  if (auto ok = impl_->alive(); !ok) return std::unexpected(ok.error());
  return gtk_window_get_decorated(impl_->window.get()) != FALSE;
}

util::Result<bool> WindowGeometry::is_fullscreen() const {
  if (auto ok = impl_->alive(); !ok) return std::unexpected(ok.error());
  return (impl_->gdk_state() & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

// Each monitor uses its own scale factor: a monitor at logical x 1920 with scale 2 reports x 3840.
// A null monitor is skipped, so the list may hold fewer than count entries.
util::Result<std::vector<PixelRect>> WindowGeometry::monitors() const {
  if (auto ok = impl_->alive(); !ok) return std::unexpected(ok.error());
  GdkDisplay* display = gtk_widget_get_display(impl_->widget());
  std::vector<PixelRect> found;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (monitor == nullptr) continue;
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    const int s = std::max(1, gdk_monitor_get_scale_factor(monitor));
    found.push_back({{area.x * s, area.y * s},
                     {static_cast<std::uint32_t>(std::max(0, area.width * s)),
                      static_cast<std::uint32_t>(std::max(0, area.height * s))}});
  }
  return found;
}

util::Result<void> WindowGeometry::set_decorations(bool decorated) {
  if (auto ok = impl_->alive(); !ok) return ok;
  gtk_window_set_decorated(impl_->window.get(), decorated ? TRUE : FALSE);
  return {};
}

util::Result<void> WindowGeometry::set_position(PixelPoint position) {
  if (auto ok = impl_->alive(); !ok) return ok;
  // Where positions are not known the request succeeds without moving the window.
  if (!positions_known()) return {};
  const int s = impl_->scale();
  // Integer division rounds down: physical (301, 0) at scale 2 moves to logical (150, 0).
  gtk_window_move(impl_->window.get(), position.x / s, position.y / s);
  return {};
}

util::Result<void> WindowGeometry::set_size(PixelSize size) {
  if (auto ok = impl_->alive(); !ok) return ok;
  const auto s = static_cast<std::uint32_t>(impl_->scale());
  const auto logical = [s](std::uint32_t physical) {
    // Each side ends in 1..32767 logical pixels: 0 becomes 1, and 3001 at scale 2 becomes 1500.
    return static_cast<int>(std::clamp<std::uint32_t>(physical / s, 1, G_MAXINT16));
  };
  gtk_window_resize(impl_->window.get(), logical(size.width), logical(size.height));
  return {};
}

util::Result<void> WindowGeometry::maximize() {
  if (auto ok = impl_->alive(); !ok) return ok;
  gtk_window_maximize(impl_->window.get());
  return {};
}

util::Result<void> WindowGeometry::set_fullscreen(bool fullscreen) {
  if (auto ok = impl_->alive(); !ok) return ok;
  if (fullscreen) {
    gtk_window_fullscreen(impl_->window.get());
  } else {
    gtk_window_unfullscreen(impl_->window.get());
  }
  return {};
}

util::Result<void> WindowGeometry::show() {
  if (auto ok = impl_->alive(); !ok) return ok;
  gtk_widget_show_all(impl_->widget());
  return {};
}

util::Result<void> WindowGeometry::focus() {
  if (auto ok = impl_->alive(); !ok) return ok;
  // A hidden or minimised window is neither shown nor restored here; the call succeeds and does
  // nothing.
  if (!gtk_widget_get_visible(impl_->widget()) ||
      (impl_->gdk_state() & GDK_WINDOW_STATE_ICONIFIED) != 0) {
    return {};
  }
  gtk_window_present_with_time(impl_->window.get(), GDK_CURRENT_TIME);
  return {};
}

util::Result<void> WindowGeometry::deiconify() {
  if (auto ok = impl_->alive(); !ok) return ok;
  gtk_window_deiconify(impl_->window.get());
  return {};
}

// The handler is stored even for a gone window, but no signals are connected then, so it is never
// called.
void WindowGeometry::subscribe(std::function<void(const GeometryEvent&)> handler) {
  impl_->handler = std::move(handler);
  if (impl_->gone) return;
  // What the window has already been given counts as known: a window that appears where it
  // was placed has not moved.
  impl_->last_size = impl_->logical_size();
  impl_->last_position = impl_->logical_position();
  impl_->on_configure = util::SignalConnection::connect(
      impl_->window.get(), "configure-event", G_CALLBACK(Impl::configure_cb), impl_.get());
  impl_->on_delete = util::SignalConnection::connect(impl_->window.get(), "delete-event",
                                                     G_CALLBACK(Impl::delete_cb), impl_.get());
}

}  // namespace quarle::shell
