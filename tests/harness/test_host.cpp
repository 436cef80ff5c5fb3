/*
 * Runs an HTTPS test server with libsoup on a thread that owns its own GLib main context. Tests
 * register canned replies, handler functions and static directories, and can inspect or wait for
 * recorded requests. start() blocks until listening has succeeded or failed. The destructor queues
 * a quit into the loop and joins the thread. Handlers, mounts and requests are shared under one
 * mutex, and a condition variable is notified after each recorded request. A request is answered
 * by a handler for its exact host, then a host-less handler, then a static file, and otherwise
 * gets 404.
 */
#include "harness/test_host.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "util/gobject_ptr.hpp"

namespace quarle::harness {
namespace {

namespace fs = std::filesystem;

// Compares with ASCII case folding; strings of different length never compare equal.
bool iequals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// For "[::1]:8443" the brackets give "::1". For "example.test:443" the last colon cuts it to
// "example.test". A name without a colon comes back whole because rfind yields npos.
std::string host_without_port(std::string_view host) {
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    return std::string(host.substr(1, close == std::string_view::npos ? host.size() : close - 1));
  }
  return std::string(host.substr(0, host.rfind(':')));
}

struct Static {
  std::string prefix;
  fs::path directory;
  Headers headers;
};

// A path below a static prefix as a relative file path, refusing anything that climbs out.
std::optional<fs::path> relative_file(std::string rest) {
  // Directory requests map to their index: "" becomes "index.html" and "docs/" becomes
  // "docs/index.html".
  if (rest.empty() || rest.ends_with('/')) rest += "index.html";
  fs::path result;
  std::string_view remaining = rest;
  while (!remaining.empty()) {
    const auto slash = remaining.find('/');
    const auto part = remaining.substr(0, slash);
    remaining = slash == std::string_view::npos ? std::string_view{} : remaining.substr(slash + 1);
    // Empty and "." segments are dropped, so "a//./b" becomes a/b.
    if (part.empty() || part == ".") continue;
    // A ".." segment rejects the whole path instead of being resolved. So does a NUL byte, which
    // percent-decoding can produce.
    if (part == ".." || part.find('\0') != std::string_view::npos) return std::nullopt;
    result /= std::string(part);
  }
  // Reached for input such as "." where every segment was skipped.
  if (result.empty()) return std::nullopt;
  return result;
}

}  // namespace

// The extension is lower-cased first. For example, "LOGO.PNG" yields image/png, and a missing or
// unknown extension gives application/octet-stream.
std::string content_type_for(const fs::path& file) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".woff2", "font/woff2"},
      {".xml", "application/xml"},
  };
  std::string ext = file.extension().string();
  std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto it = types.find(ext);
  return it != types.end() ? it->second : "application/octet-stream";
}

Reply Reply::text(std::string body, int status) {
  return Reply{status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::move(body)};
}
Reply Reply::html(std::string body) {
  return Reply{200, {{"Content-Type", "text/html; charset=utf-8"}}, std::move(body)};
}
Reply Reply::json(std::string body, int status) {
  return Reply{status, {{"Content-Type", "application/json"}}, std::move(body)};
}
Reply Reply::with_status(int status) {
  return Reply{status, {}, {}};
}
// request_cb pauses such a message and never resumes it, so the client waits until the host shuts
// down.
Reply Reply::hang() {
  Reply r;
  r.never_answer = true;
  return r;
}

// Content-Length announces the whole body but only the first `sent` bytes are written.
Reply Reply::stalled(std::string body, std::size_t sent) {
  Reply r{200, {{"Content-Type", "application/octet-stream"}}, std::move(body)};
  r.stall_after = sent;
  return r;
}

// Header names match case-insensitively; when a name repeats, the first occurrence wins.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (iequals(n, name)) return v;
  }
  return std::nullopt;
}

// TestHost owns this through a unique pointer, so its address stays fixed while the server thread
// uses a raw pointer to it.
struct TestHost::State {
  // Set once before the server thread starts.
  TestHostOptions options;
  // Created by start() before the thread runs, and released here only after that thread has been
  // joined.
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;
  // Read back from the server's first URI after listening succeeds.
  std::uint16_t port = 0;

  // Touched on the server thread only.
  util::GObjectPtr<SoupServer> server;
  // Holding a reference keeps each hung message alive and paused until serve() clears the list at
  // shutdown.
  std::vector<util::GObjectPtr<SoupServerMessage>> held;

  mutable std::mutex mutex;
  mutable std::condition_variable recorded;
  // An empty host is the fallback entry, looked up after the exact host misses.
  std::map<std::pair<std::string, std::string>, Handler> handlers;  // (host or "", path)
  std::vector<Static> statics;
  std::vector<RecordedRequest> requests;

  ~State() {
    if (loop) g_main_loop_unref(loop);
    if (context) g_main_context_unref(context);
  }

  // Copies the mounts under the lock and reads files without it, so disk reads do not block the
  // test thread. Mounts are tried in registration order. A prefix match whose file is not a
  // regular file falls through to the next mount.
  std::optional<Reply> static_reply(const std::string& path) const {
    std::vector<Static> copy;
    {
      std::lock_guard lock(mutex);
      copy = statics;
    }
    for (const auto& s : copy) {
      if (!path.starts_with(s.prefix)) continue;
      char* decoded = g_uri_unescape_string(path.c_str() + s.prefix.size(), nullptr);
      // g_uri_unescape_string returns null for malformed escapes such as "%zz", which is answered
      // with 400.
      if (decoded == nullptr) return Reply::with_status(400);
      const std::string rest(decoded);
      g_free(decoded);
      const auto relative = relative_file(rest);
      // A refused path ends the lookup with 403 at once, without trying later mounts.
      if (!relative) return Reply::with_status(403);
      const fs::path file = s.directory / *relative;
      std::error_code ec;
      if (!fs::is_regular_file(file, ec)) continue;
      std::ifstream in(file, std::ios::binary);
      std::ostringstream body;
      body << in.rdbuf();
      // The mount's own headers come first; Content-Type and no-store are appended after them.
      Reply r{200, s.headers, body.str()};
      r.headers.emplace_back("Content-Type", content_type_for(file));
      r.headers.emplace_back("Cache-Control", "no-store");
      return r;
    }
    return std::nullopt;
  }

  // The handler is copied out under the lock and called unlocked, so a handler may itself register
  // replies. For example, with handlers for ("a.test", "/x") and ("", "/x"), a request for
  // b.test/x gets the second one.
  Reply reply_for(const RecordedRequest& request) const {
    Handler handler;
    {
      std::lock_guard lock(mutex);
      auto it = handlers.find({request.host, request.path});
      if (it == handlers.end()) it = handlers.find({std::string(), request.path});
      if (it != handlers.end()) handler = it->second;
    }
    if (handler) return handler(request);
    if (auto r = static_reply(request.path)) return *r;
    return Reply::text("not found\n", 404);
  }

  // The Host header, minus any port, is preferred over the host in the URI.
  static RecordedRequest record_of(SoupServerMessage* msg) {
    RecordedRequest r;
    r.time = std::chrono::steady_clock::now();
    r.method = soup_server_message_get_method(msg);
    GUri* uri = soup_server_message_get_uri(msg);
    r.path = g_uri_get_path(uri);
    if (const char* q = g_uri_get_query(uri)) r.query = q;
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value))
      r.headers.emplace_back(name, value);
    if (const char* host = soup_message_headers_get_one(headers, "Host")) {
      r.host = host_without_port(host);
    } else if (const char* h = g_uri_get_host(uri)) {
      r.host = h;
    }
    SoupMessageBody* body = soup_server_message_get_request_body(msg);
    if (GBytes* bytes = soup_message_body_flatten(body)) {
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
      // The "" fallback keeps a null data pointer away from assign when the body is empty.
      r.body.assign(data != nullptr ? data : "", size);
      g_bytes_unref(bytes);
    }
    return r;
  }

  static void apply(SoupServerMessage* msg, const Reply& reply) {
    soup_server_message_set_status(msg, guint(reply.status), nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    for (const auto& [name, value] : reply.headers) {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    SoupMessageBody* body = soup_server_message_get_response_body(msg);
    // A stall point at or past the body size sends the whole body as usual.
    if (reply.stall_after && *reply.stall_after < reply.body.size()) {
      // The body is never completed: the server sends what it has and waits for more.
      soup_message_headers_set_content_length(headers, goffset(reply.body.size()));
      soup_message_body_append(body, SOUP_MEMORY_COPY, reply.body.data(), *reply.stall_after);
      return;
    }
    soup_message_body_append(body, SOUP_MEMORY_COPY, reply.body.data(), reply.body.size());
  }

  struct Delayed {
    util::GObjectPtr<SoupServerMessage> msg;
    Reply reply;
    bool gone = false;
    util::SignalConnection on_disconnect;
  };

  static void request_cb(SoupServer* /*server*/, SoupServerMessage* msg, const char* /*path*/,
                         GHashTable* /*query*/, gpointer data) {
    // Runs on the server thread. The request is recorded and waiters are woken before any delay or
    // hang, so a test can see a request that will never be answered.
    auto* self = static_cast<State*>(data);
    try {
      RecordedRequest record = record_of(msg);
      // The reply is computed before the push below, so a handler calling requests() does not see
      // the request it is answering.
      Reply reply = self->reply_for(record);
      {
        std::lock_guard lock(self->mutex);
        self->requests.push_back(std::move(record));
      }
      self->recorded.notify_all();
      if (reply.never_answer) {
        soup_server_message_pause(msg);
        self->held.push_back(util::GObjectPtr<SoupServerMessage>::ref(msg));
        return;
      }
      if (reply.delay.count() <= 0) {
        apply(msg, reply);
        return;
      }
      soup_server_message_pause(msg);
      // release() hands Delayed to the timer source, and its destroy notify deletes it once the
      // source is removed.
      auto delayed = std::make_unique<Delayed>();
      delayed->msg = util::GObjectPtr<SoupServerMessage>::ref(msg);
      delayed->reply = std::move(reply);
      delayed->on_disconnect = util::SignalConnection(
          msg,
          g_signal_connect(msg, "disconnected", G_CALLBACK(+[](SoupServerMessage*, gpointer d) {
                             static_cast<Delayed*>(d)->gone = true;
                           }),
                           delayed.get()));
      GSource* timer = g_timeout_source_new(guint(delayed->reply.delay.count()));
      g_source_set_callback(
          timer,
          [](gpointer d) -> gboolean {
            auto* delayed = static_cast<Delayed*>(d);
            // A client that disconnected during the delay gets no reply and the message is not
            // resumed.
            if (!delayed->gone) {
              apply(delayed->msg.get(), delayed->reply);
              soup_server_message_unpause(delayed->msg.get());
            }
            return G_SOURCE_REMOVE;
          },
          delayed.release(), [](gpointer d) { delete static_cast<Delayed*>(d); });
      // This is the server context that serve() pushed as thread default, so the timer fires on
      // the server thread.
      g_source_attach(timer, g_main_context_get_thread_default());
      g_source_unref(timer);
    } catch (...) {
      // If record_of or reply_for throws, the request was never pushed, so it stays unrecorded.
      soup_server_message_set_status(msg, 500, nullptr);
    }
  }

  // Runs on the server thread: listen, report, serve until the loop quits, then shut down.
  void serve(std::promise<util::Result<void>>& ready) {
    // Pushing the context makes the server's sockets and timers attach to this thread's context
    // rather than the global default.
    g_main_context_push_thread_default(context);
    auto started = listen();
    const bool ok = started.has_value();
    // ready lives on start()'s stack and start() returns once it is set, so it must not be touched
    // after this line.
    ready.set_value(std::move(started));
    if (ok) g_main_loop_run(loop);
    // Teardown runs on this thread because the server and the held messages belong to its context.
    if (server) soup_server_disconnect(server.get());
    held.clear();
    server.reset();
    // Let pending destroy notifications run before the context goes.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
  }

  util::Result<void> listen() {
    // A certificate given in the options wins; otherwise the paths come from the variables that
    // sealed-run exports.
    const char* cert = options.certificate.empty() ? std::getenv("QUARLE_TEST_TLS_CERT")
                                                   : options.certificate.c_str();
    const char* key =
        options.key.empty() ? std::getenv("QUARLE_TEST_TLS_KEY") : options.key.c_str();
    if (cert == nullptr || key == nullptr) {
      return util::fail(
          "no TLS certificate: QUARLE_TEST_TLS_CERT/_KEY are not set "
          "(run inside sealed-run)");
    }
    util::GErrorPtr error;
    auto certificate = util::GObjectPtr<GTlsCertificate>::adopt(
        g_tls_certificate_new_from_files(cert, key, util::out(error)));
    if (!certificate)
      return util::fail("cannot load the TLS certificate: " + util::message_of(error));
    server = util::GObjectPtr<SoupServer>::adopt(soup_server_new(
        "tls-certificate", certificate.get(), "server-header", "quarle-test-host", nullptr));
    // A null path registers request_cb for every path. this is valid as user data because State
    // outlives the thread.
    soup_server_add_handler(server.get(), nullptr, request_cb, this, nullptr);
    auto address = util::GObjectPtr<GSocketAddress>::adopt(
        g_inet_socket_address_new_from_string(options.address.c_str(), options.port));
    if (!address) return util::fail("not an IP address: " + options.address);
    if (!soup_server_listen(server.get(), address.get(), SOUP_SERVER_LISTEN_HTTPS,
                            util::out(error))) {
      return util::fail("cannot listen on " + options.address + ":" + std::to_string(options.port) +
                        ": " + util::message_of(error));
    }
    GSList* uris = soup_server_get_uris(server.get());
    if (uris != nullptr) port = std::uint16_t(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    return {};
  }
};

util::Result<std::unique_ptr<TestHost>> TestHost::start(TestHostOptions options) {
  auto state = std::make_unique<State>();
  state->options = std::move(options);
  state->context = g_main_context_new();
  state->loop = g_main_loop_new(state->context, FALSE);
  std::promise<util::Result<void>> ready;
  auto started = ready.get_future();
  State* raw = state.get();
  // ready is captured by reference, which holds only because serve() sets it before start()
  // returns.
  state->thread = std::thread([raw, &ready] { raw->serve(ready); });
  if (auto ok = started.get(); !ok) {
    // After a failed listen, serve() never runs the loop, so this join returns once teardown is
    // done.
    state->thread.join();
    return std::unexpected(ok.error());
  }
  return std::unique_ptr<TestHost>(new TestHost(std::move(state)));
}

TestHost::TestHost(std::unique_ptr<State> state) : state_(std::move(state)) {}

TestHost::~TestHost() {
  // Quit from inside the loop: a quit before the loop has started running would be lost.
  GSource* quit = g_idle_source_new();
  g_source_set_callback(
      quit,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      state_->loop, nullptr);
  g_source_attach(quit, state_->context);
  g_source_unref(quit);
  if (state_->thread.joinable()) state_->thread.join();
}

std::uint16_t TestHost::port() const {
  return state_->port;
}

void TestHost::reply(std::string path, Reply reply) {
  this->reply(std::string(), std::move(path), std::move(reply));
}

void TestHost::reply(std::string host, std::string path, Reply reply) {
  handle(std::move(host), std::move(path),
         [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void TestHost::handle(std::string path, Handler handler) {
  handle(std::string(), std::move(path), std::move(handler));
}

void TestHost::handle(std::string host, std::string path, Handler handler) {
  std::lock_guard lock(state_->mutex);
  // Registering the same (host, path) again replaces the earlier handler.
  state_->handlers[{std::move(host), std::move(path)}] = std::move(handler);
}

void TestHost::serve_directory(std::string prefix, fs::path directory, Headers headers) {
  // The trailing slash makes "/assets" match "/assets/x" but not "/assetsx".
  if (!prefix.ends_with('/')) prefix += '/';
  std::lock_guard lock(state_->mutex);
  state_->statics.push_back({std::move(prefix), std::move(directory), std::move(headers)});
}

std::vector<RecordedRequest> TestHost::requests() const {
  std::lock_guard lock(state_->mutex);
  // A copy is returned, so callers can read it without holding the lock.
  return state_->requests;
}

void TestHost::clear_requests() {
  std::lock_guard lock(state_->mutex);
  state_->requests.clear();
}

std::optional<RecordedRequest> TestHost::wait_for_request(std::string_view path,
                                                          std::chrono::milliseconds timeout,
                                                          std::string_view host) const {
  // An empty host matches a request for any host.
  return wait_for_request(
      [&](const RecordedRequest& r) { return r.path == path && (host.empty() || r.host == host); },
      timeout);
}

std::optional<RecordedRequest> TestHost::wait_for_request(
    const std::function<bool(const RecordedRequest&)>& match,
    std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  std::optional<RecordedRequest> found;
  // The predicate is checked before waiting and after every notification, so a request recorded
  // earlier is found at once. The earliest match in recording order is returned, or nullopt after
  // the timeout.
  state_->recorded.wait_for(lock, timeout, [&] {
    const auto it = std::ranges::find_if(state_->requests, match);
    if (it == state_->requests.end()) return false;
    // Copied while the lock is held, because the vector may grow once the lock is released.
    found = *it;
    return true;
  });
  return found;
}

}  // namespace quarle::harness
