/*
 * Observes and drives top-level windows through one Xlib connection, which X11Probe::Connection
 * owns and closes when destroyed. Most requests run inside checked(), which syncs before and after
 * the call and reads the code that the process-wide handler stored, so a window vanishing mid-test
 * becomes a failed result. Queries read attributes and properties such as _NET_WM_NAME, WM_STATE
 * and _NET_WM_STATE. Actions send ClientMessage events or configure requests, and any window
 * manager decides their outcome. Every probe comes from open(), which installs the handler before
 * it connects.
 */
#include "harness/x11.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <bit>
#include <mutex>
#include <thread>
#include <utility>

namespace quarle::harness {
namespace {

using namespace std::chrono_literals;

// Windows come and go while a test looks at them: an X error must not end the test process.
std::atomic<int> g_last_error{0};

// Xlib ignores the return value. Only the latest code is kept, so when several requests fail
// inside one checked() call, the last one is reported.
int record_error(Display* /*display*/, XErrorEvent* event) {
  g_last_error = event->error_code;
  return 0;
}

void install_error_handler() {
  // call_once keeps the handler from being set again when several probes are opened, even from
  // different threads.
  static std::once_flag once;
  std::call_once(once, [] { XSetErrorHandler(record_error); });
}

// Runs `fn` and reports whether the server answered it without an error.
template <typename Fn>
bool checked(Display* d, Fn&& fn) {
  // The first sync drains requests queued earlier, so their errors arrive before the reset and are
  // not blamed on `fn`. The second sync waits until the server has answered `fn`, so any error has
  // reached record_error before the test.
  XSync(d, False);
  g_last_error = 0;
  fn();
  XSync(d, False);
  return g_last_error == 0;
}

// Scales one channel of a pixel to 0..255: the masked bits are shifted down to bit 0, then scaled
// by the mask's own maximum. For example, mask 0xF800 and pixel 0xA000 give shift 11, value 20 and
// max 31, so 20*255/31 = 164. A zero mask yields 0.
std::uint8_t channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const unsigned long value = (pixel & mask) >> shift;
  const unsigned long max = mask >> shift;
  return std::uint8_t(value * 255 / max);
}

}  // namespace

struct X11Probe::Connection {
  Display* display = nullptr;
  ~Connection() {
    if (display) XCloseDisplay(display);
  }
  // With only_if_exists False, the server creates the atom when it does not exist yet, so a name
  // that no client has used still gets an atom.
  Atom atom(const char* name) { return XInternAtom(display, name, False); }
};

X11Probe::X11Probe(std::unique_ptr<Connection> c) : c_(std::move(c)) {}
X11Probe::X11Probe(X11Probe&&) noexcept = default;
X11Probe& X11Probe::operator=(X11Probe&&) noexcept = default;
X11Probe::~X11Probe() = default;

// A null `display` lets Xlib use $DISPLAY, and XDisplayName(nullptr) names that same value in the
// message. On failure, the Connection is destroyed with a null display, which its destructor
// skips.
util::Result<X11Probe> X11Probe::open(const char* display) {
  install_error_handler();
  auto c = std::make_unique<Connection>();
  c->display = XOpenDisplay(display);
  if (c->display == nullptr) {
    return util::fail(std::string("cannot open the X display ") +
                      (display ? display : XDisplayName(nullptr)));
  }
  return X11Probe(std::move(c));
}

std::optional<std::string> X11Probe::title(XWindowId window) {
  Display* d = c_->display;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::optional<std::string> result;
  const bool ok = checked(d, [&] {
    // The length is in 32-bit units, so at most 4096 bytes are read and a longer title is cut
    // there.
    XGetWindowProperty(d, window, c_->atom("_NET_WM_NAME"), 0, 1024, False, c_->atom("UTF8_STRING"),
                       &type, &format, &count, &after, &data);
  });
  // For 8-bit data, `count` is the byte length. Copying by length keeps the bytes exactly, without
  // relying on the NUL that Xlib appends.
  if (ok && data != nullptr && format == 8) {
    result = std::string(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  // Falls back to WM_NAME only when _NET_WM_NAME gave nothing usable.
  if (result) return result;
  char* name = nullptr;
  if (checked(d, [&] { XFetchName(d, window, &name); }) && name != nullptr) result = name;
  if (name) XFree(name);
  return result;
}

// A depth-first walk of the whole tree from the root, using an explicit stack. It skips
// override-redirect and InputOnly windows. The first viewable window with a matching title is
// returned at once; otherwise the first matching window found is returned, or nothing. A window
// that disappears mid-walk fails its checked() call and is skipped together with its subtree.
std::optional<XWindowId> X11Probe::find_window(std::string_view wanted) {
  Display* d = c_->display;
  std::vector<Window> pending{DefaultRootWindow(d)};
  std::optional<XWindowId> fallback;
  while (!pending.empty()) {
    const Window w = pending.back();
    pending.pop_back();
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!checked(d, [&] { XQueryTree(d, w, &root, &parent, &children, &count); })) continue;
    for (unsigned int i = 0; i < count; ++i) pending.push_back(children[i]);
    if (children) XFree(children);
    // The root's children are already on the stack; only the root's own title check is skipped.
    if (w == DefaultRootWindow(d)) continue;

    XWindowAttributes attrs{};
    if (!checked(d, [&] { XGetWindowAttributes(d, w, &attrs); })) continue;
    if (attrs.override_redirect || attrs.c_class != InputOutput) continue;
    // A nullopt title compares unequal, so an untitled window never matches, not even an empty
    // `wanted`.
    if (title(w) != wanted) continue;
    // IsViewable means the window and all its ancestors are mapped.
    if (attrs.map_state == IsViewable) return w;
    if (!fallback) fallback = w;
  }
  return fallback;
}

bool X11Probe::viewable(XWindowId window) {
  XWindowAttributes attrs{};
  Display* d = c_->display;
  return checked(d, [&] { XGetWindowAttributes(d, window, &attrs); }) &&
         attrs.map_state == IsViewable;
}

bool X11Probe::managed(XWindowId window) {
  return wm_state(window).has_value();
}

util::Result<XWindowId> X11Probe::wait_for_window(std::string_view title,
                                                  std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // find_window may return an unmapped fallback, hence the separate viewable check. The deadline
    // is tested after each try, so a zero timeout still looks once; then it polls every 25 ms.
    if (auto w = find_window(title); w && viewable(*w)) return *w;
    if (std::chrono::steady_clock::now() >= deadline) {
      return util::fail("no viewable window titled \"" + std::string(title) + "\" within " +
                        std::to_string(timeout.count()) + " ms");
    }
    std::this_thread::sleep_for(25ms);
  }
}

util::Result<XGeometry> X11Probe::geometry(XWindowId window) {
  Display* d = c_->display;
  XWindowAttributes attrs{};
  XGeometry g;
  Window child = 0;
  // Both requests share one checked(), so a failure of either reports the window gone. Translating
  // the window's origin onto the root gives its absolute position even inside a frame, whereas the
  // x and y from the attributes are relative to the parent.
  const bool ok = checked(d, [&] {
    XGetWindowAttributes(d, window, &attrs);
    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &g.x, &g.y, &child);
  });
  if (!ok) return util::fail("the window is gone");
  g.width = attrs.width;
  g.height = attrs.height;
  return g;
}

util::Result<XImageData> X11Probe::pixels(XWindowId window, std::optional<XGeometry> area) {
  Display* d = c_->display;
  XWindowAttributes attrs{};
  if (!checked(d, [&] { XGetWindowAttributes(d, window, &attrs); })) {
    return util::fail("the window is gone");
  }
  // The area must lie wholly inside the current window. For a 100x50 window, {90,40,10,10} passes
  // but {95,40,10,10} fails, since 95+10 > 100.
  const XGeometry a = area.value_or(XGeometry{0, 0, attrs.width, attrs.height});
  if (a.width <= 0 || a.height <= 0 || a.x < 0 || a.y < 0 || a.x + a.width > attrs.width ||
      a.y + a.height > attrs.height) {
    return util::fail("the area is not inside the window");
  }
  XImage* image = nullptr;
  // Failure shows up as the null image that XGetImage returns; checked() still keeps the error
  // from ending the process.
  checked(d, [&] {
    image =
        XGetImage(d, window, a.x, a.y, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  });
  if (image == nullptr) return util::fail("XGetImage failed (is the window viewable?)");
  XImageData out;
  out.width = a.width;
  out.height = a.height;
  out.pixels.reserve(std::size_t(a.width) * std::size_t(a.height));
  // Row by row, to match XImageData::at, converting each pixel through the image's own masks.
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      out.pixels.push_back({channel(p, image->red_mask), channel(p, image->green_mask),
                            channel(p, image->blue_mask)});
    }
  }
  XDestroyImage(image);
  return out;
}

util::Result<void> X11Probe::close(XWindowId window) {
  Display* d = c_->display;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = c_->atom("WM_PROTOCOLS");
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(c_->atom("WM_DELETE_WINDOW"));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask, the server delivers the event to the client that created the window,
  // whatever that client selected. Success means only that the server accepted it, not that the
  // program closed.
  if (!checked(d, [&] { XSendEvent(d, window, False, NoEventMask, &event); })) {
    return util::fail("cannot send WM_DELETE_WINDOW");
  }
  return {};
}

util::Result<void> X11Probe::resize(XWindowId window, int width, int height) {
  Display* d = c_->display;
  // Checked before the cast, where a negative size would become a huge unsigned value.
  if (width <= 0 || height <= 0) return util::fail("not a window size");
  if (!checked(d, [&] { XResizeWindow(d, window, unsigned(width), unsigned(height)); })) {
    return util::fail("cannot resize the window");
  }
  return {};
}

util::Result<void> X11Probe::move(XWindowId window, int x, int y) {
  Display* d = c_->display;
  if (!checked(d, [&] { XMoveWindow(d, window, x, y); })) return util::fail("cannot move");
  return {};
}

util::Result<void> X11Probe::iconify(XWindowId window) {
  Display* d = c_->display;
  Status sent = 0;
  // A zero status is Xlib refusing to send the state-change message, which checked() alone would
  // not see.
  if (!checked(d, [&] { sent = XIconifyWindow(d, window, DefaultScreen(d)); }) || sent == 0) {
    return util::fail("cannot ask for the window to be minimised");
  }
  return {};
}

bool X11Probe::iconic(XWindowId window) {
  // A window without WM_STATE gives nullopt, which compares unequal, so the result is false.
  return wm_state(window) == IconicState;
}

// The window manager's WM_STATE of `window` (its first field), when it has set one.
std::optional<long> X11Probe::wm_state(XWindowId window) {
  Display* d = c_->display;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const Atom wm_state = c_->atom("WM_STATE");
  const bool ok = checked(d, [&] {
    // Two longs are requested, but only the first field, the state, is used. The property must
    // have type WM_STATE itself.
    XGetWindowProperty(d, window, wm_state, 0, 2, False, wm_state, &type, &format, &count, &after,
                       &data);
  });
  std::optional<long> state;
  if (ok && type == wm_state && data != nullptr && format == 32 && count > 0) {
    // Xlib hands format-32 data back as an array of long, whatever the platform's word size.
    state = reinterpret_cast<long*>(data)[0];
  }
  if (data) XFree(data);
  return state;
}

namespace {

// "maximized" expands to both maximised atoms; any other string is used as an atom name as it
// stands.
std::vector<std::string> state_atoms(std::string_view state) {
  if (state == "maximized") {
    return {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"};
  }
  return {std::string(state)};
}

}  // namespace

util::Result<void> X11Probe::request_state(XWindowId window, std::string_view state, bool on) {
  Display* d = c_->display;
  const auto atoms = state_atoms(state);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = c_->atom("_NET_WM_STATE");
  event.xclient.format = 32;
  event.xclient.data.l[0] = on ? 1 : 0;  // _NET_WM_STATE_ADD or _REMOVE
  event.xclient.data.l[1] = long(c_->atom(atoms[0].c_str()));
  // Zero leaves the second property slot empty when only one atom is asked for.
  event.xclient.data.l[2] = atoms.size() > 1 ? long(c_->atom(atoms[1].c_str())) : 0;
  event.xclient.data.l[3] = 1;  // a normal application asks
  if (!checked(d, [&] {
        // Sent to the root with the substructure masks, so the window manager, which selects them
        // there, receives the request; the result shows only that the send went through.
        XSendEvent(d, DefaultRootWindow(d), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
      })) {
    return util::fail("cannot send _NET_WM_STATE");
  }
  return {};
}

bool X11Probe::has_state(XWindowId window, std::string_view state) {
  Display* d = c_->display;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const bool ok = checked(d, [&] {
    XGetWindowProperty(d, window, c_->atom("_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type, &format,
                       &count, &after, &data);
  });
  // Reads at most 64 atoms. Every wanted atom must be present, so "maximized" holds only with both
  // VERT and HORZ. A missing property gives false.
  bool all = ok && data != nullptr && format == 32;
  if (all) {
    const auto* held = reinterpret_cast<Atom*>(data);
    for (const auto& name : state_atoms(state)) {
      const Atom wanted = c_->atom(name.c_str());
      bool found = false;
      for (unsigned long i = 0; i < count; ++i) found = found || held[i] == wanted;
      all = all && found;
    }
  }
  if (data) XFree(data);
  return all;
}

util::Result<std::optional<XSize>> X11Probe::min_size(XWindowId window) {
  Display* d = c_->display;
  XSizeHints hints{};
  long supplied = 0;
  Status status = 0;
  if (!checked(d, [&] { status = XGetWMNormalHints(d, window, &hints, &supplied); })) {
    return util::fail("the window is gone");
  }
  // Three outcomes: an X error fails, a window without hints or without PMinSize gives an empty
  // optional, otherwise the minimum size.
  if (status == 0 || (hints.flags & PMinSize) == 0) return std::optional<XSize>{};
  return std::optional<XSize>(XSize{hints.min_width, hints.min_height});
}

XWindowId X11Probe::selection_owner(std::string_view selection) {
  const std::string name(selection);
  // Returns None, which is 0, when the selection has no owner.
  return XGetSelectionOwner(c_->display, c_->atom(name.c_str()));
}

util::Result<std::string> X11Probe::selection_text(std::string_view selection,
                                                   std::chrono::milliseconds timeout) {
  Display* d = c_->display;
  const std::string name(selection);
  // The owner writes the text into a property of a window of ours.
  const Window requestor = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom property = c_->atom("QUARLE_SELECTION_TEXT");
  XConvertSelection(d, c_->atom(name.c_str()), c_->atom("UTF8_STRING"), property, requestor,
                    CurrentTime);
  XFlush(d);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  XEvent event{};
  // Polls the already-queued events every 10 ms for that window's SelectionNotify. The requestor
  // is destroyed on every exit path.
  while (!XCheckTypedWindowEvent(d, requestor, SelectionNotify, &event)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      XDestroyWindow(d, requestor);
      return util::fail("no answer for the selection " + name);
    }
    std::this_thread::sleep_for(10ms);
  }
  util::Result<std::string> text = util::fail("the selection " + name + " has no text");
  // A None property in the notify means the owner refused the conversion.
  if (event.xselection.property != None) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Up to 1<<20 32-bit units are read, and passing True deletes the property after reading.
    XGetWindowProperty(d, requestor, property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                       &count, &after, &data);
    if (data != nullptr && format == 8) text = std::string(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
  }
  XDestroyWindow(d, requestor);
  return text;
}

}  // namespace quarle::harness
