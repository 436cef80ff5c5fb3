/*
 * Drives WebKitWebDriver over its HTTP interface through libcurl. WebDriver::start picks a free
 * loopback port, spawns the driver on it, and polls GET /status until it reports ready.
 * new_session then posts the capabilities that make the driver launch the program, and hands the
 * Session its own HttpClient. Every Session method maps to one WebDriver endpoint under
 * /session/<id>, and the as_* helpers turn the reply's "value" into a typed result or an error.
 */
#include "harness/webdriver.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "util/base64.hpp"

namespace quarle::harness {

using json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

// The key under which the driver's replies and element_reference carry an element's id.
constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// libcurl write callback: appends each chunk to the std::string passed as WRITEDATA and reports
// the whole chunk consumed, since any smaller count makes curl abort the transfer.
size_t append_body(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

struct HttpResponse {
  long status = 0;
  std::string body;
};

}  // namespace

// One connection to the driver; JSON in, JSON out.
class HttpClient {
 public:
  explicit HttpClient(std::string base) : base_(std::move(base)) {
    static std::once_flag once;
    // The call_once runs libcurl's global init a single time however many clients are built,
    // including clients built concurrently.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    curl_.reset(curl_easy_init());
  }

  void set_timeout(std::chrono::milliseconds t) { timeout_ = t; }
  std::chrono::milliseconds timeout() const { return timeout_; }

  util::Result<HttpResponse> request(const char* method, const std::string& path,
                                     const json* body) {
    // curl_easy_init can return null; the client then fails each request here.
    if (!curl_) return util::fail("curl_easy_init failed");
    CURL* c = curl_.get();
    // The handle is reused, so reset clears the previous request's method, body and headers before
    // the new options are set.
    curl_easy_reset(c);
    HttpResponse response;
    const std::string url = base_ + path;
    const std::string payload = body != nullptr ? body->dump() : std::string();
    // This list must outlive curl_easy_perform and is freed when the function returns. The JSON
    // content type goes out on GET and DELETE too.
    std::unique_ptr<curl_slist, SlistDeleter> headers(
        curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8"));
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    // Without NOSIGNAL, libcurl's time-outs may use signals, which is unsafe with other threads
    // running.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(timeout_.count()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &response.body);
    if (std::strcmp(method, "POST") == 0) {
      curl_easy_setopt(c, CURLOPT_POST, 1L);
      // The size is set before COPYPOSTFIELDS so curl copies exactly that many bytes. The copy
      // means payload need not outlive the call. With no body, an empty POST is sent.
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(payload.size()));
      curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, payload.c_str());
    } else if (std::strcmp(method, "GET") != 0) {
      // Any other method, such as DELETE, keeps GET's option set and only swaps the verb.
      curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method);
    }
    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
      return util::fail(std::string(method) + " " + path + ": " + curl_easy_strerror(rc));
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
  }

  // The "value" of a WebDriver reply, or its error as a message.
  util::Result<json> call(const char* method, const std::string& path, const json* body) {
    auto response = request(method, path, body);
    if (!response) return std::unexpected(response.error());
    // Parsing with exceptions off yields a discarded value on bad JSON instead of throwing.
    json parsed = json::parse(response->body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("value")) {
      return util::fail(std::string(method) + " " + path + ": HTTP " +
                        std::to_string(response->status) +
                        ", not a WebDriver reply: " + response->body.substr(0, 200));
    }
    json value = parsed["value"];
    // WebDriver errors arrive as non-200 replies whose value holds error and message. For example,
    // a 404 carrying {"error":"no such element","message":"x"} becomes "POST /session/s/element:
    // no such element: x".
    if (response->status != 200) {
      std::string error = "HTTP " + std::to_string(response->status);
      if (value.is_object()) {
        error = value.value("error", error) + ": " + value.value("message", std::string());
      }
      return util::fail(std::string(method) + " " + path + ": " + error);
    }
    return value;
  }

 private:
  std::string base_;
  std::unique_ptr<CURL, CurlDeleter> curl_;
  std::chrono::milliseconds timeout_ = 30s;
};

// Binding to port 0 lets the kernel choose a port, and getsockname reads which one. The socket is
// closed again, so the port is only free until another process binds it.
util::Result<std::uint16_t> free_tcp_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return util::fail(std::string("socket: ") + std::strerror(errno));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
  // errno is saved first because close may overwrite it.
  const int err = errno;
  ::close(fd);
  if (!ok) return util::fail(std::string("no free port: ") + std::strerror(err));
  return ntohs(addr.sin_port);
}

// ---- WebDriver ----

util::Result<std::unique_ptr<WebDriver>> WebDriver::start(WebDriverOptions options) {
  auto port = free_tcp_port();
  if (!port) return std::unexpected(port.error());
  // The defaults come first; options.env is merged over them.
  EnvChanges env = merged({{"QUARLE_WEBVIEW_AUTOMATION", "true"}}, options.env);
  auto process = Process::spawn({.argv = {options.executable, "--port=" + std::to_string(*port)},
                                 .env = env,
                                 .working_directory = {},
                                 .stdout_path = options.stdout_path,
                                 .stderr_path = options.stderr_path});
  if (!process) return std::unexpected(process.error());

  HttpClient http("http://127.0.0.1:" + std::to_string(*port));
  // Each probe has a short time-out, so a hung driver cannot consume the whole start_timeout in
  // one call.
  http.set_timeout(2s);
  const auto deadline = std::chrono::steady_clock::now() + options.start_timeout;
  std::string last_error = "no answer";
  while (std::chrono::steady_clock::now() < deadline) {
    // A driver that has already exited fails at once instead of waiting out the deadline.
    if (auto s = process->wait_for(0ms)) {
      return util::fail("WebKitWebDriver ended at start (" + s->describe() + ")");
    }
    if (auto status = http.call("GET", "/status", nullptr)) {
      if (status->value("ready", false)) {
        return std::unique_ptr<WebDriver>(new WebDriver(std::move(*process), *port));
      }
      last_error = "not ready";
    } else {
      last_error = status.error().message;
    }
    std::this_thread::sleep_for(50ms);
  }
  return util::fail("WebKitWebDriver did not become ready: " + last_error);
}

WebDriver::~WebDriver() {
  process_.stop(3s);
}

util::Result<std::unique_ptr<Session>> WebDriver::new_session(const std::filesystem::path& binary,
                                                              const std::vector<std::string>& args,
                                                              std::chrono::milliseconds timeout,
                                                              const json& capabilities) {
  // Each session gets its own client, so its time-out settings do not touch other sessions.
  auto http = std::make_unique<HttpClient>("http://127.0.0.1:" + std::to_string(port_));
  // The caller's time-out covers POST /session, during which the driver launches the binary.
  // Afterwards the default of 30 s applies.
  http->set_timeout(timeout);
  json always = capabilities;
  // These browser options overwrite any of the same name in capabilities.
  always["webkitgtk:browserOptions"] = {{"binary", binary.string()}, {"args", args}};
  const json body = {{"capabilities", {{"alwaysMatch", always}}}};
  auto value = http->call("POST", "/session", &body);
  if (!value) return std::unexpected(value.error());
  if (!value->is_object() || !(*value)["sessionId"].is_string()) {
    return util::fail("POST /session: no session id in " + value->dump());
  }
  http->set_timeout(30s);
  return std::unique_ptr<Session>(new Session(std::move(http),
                                              (*value)["sessionId"].get<std::string>(),
                                              value->value("capabilities", json::object())));
}

// ---- Session ----

Session::Session(std::unique_ptr<HttpClient> http, std::string id, json capabilities)
    : http_(std::move(http)), id_(std::move(id)), capabilities_(std::move(capabilities)) {}

Session::~Session() {
  if (open_) {
    // The time-out is bounded so destruction cannot block for a long call time-out. Any close
    // error is dropped.
    http_->set_timeout(10s);
    (void)close();
  }
}

void Session::set_call_timeout(std::chrono::milliseconds timeout) {
  http_->set_timeout(timeout);
}

util::Result<json> Session::call(const char* method, const std::string& path, const json* body) {
  return http_->call(method, "/session/" + id_ + path, body);
}

util::Result<json> Session::execute(std::string_view script, json args) {
  // The nlohmann initializer builds {"script": ..., "args": [...]}. args must be an array for the
  // driver to pass them to the script.
  const json body = {{"script", script}, {"args", std::move(args)}};
  return call("POST", "/execute/sync", &body);
}

util::Result<json> Session::execute_async(std::string_view script, json args) {
  const json body = {{"script", script}, {"args", std::move(args)}};
  return call("POST", "/execute/async", &body);
}

namespace {

util::Result<std::string> as_string(util::Result<json> value) {
  if (!value) return std::unexpected(value.error());
  if (!value->is_string()) return util::fail("expected a string, got " + value->dump());
  return value->get<std::string>();
}

util::Result<void> as_void(util::Result<json> value) {
  if (!value) return std::unexpected(value.error());
  return {};
}

util::Result<Element> as_element(util::Result<json> value) {
  if (!value) return std::unexpected(value.error());
  if (!value->is_object() || !(*value)[kElementKey].is_string()) {
    return util::fail("expected an element, got " + value->dump());
  }
  return Element{(*value)[kElementKey].get<std::string>()};
}

util::Result<WindowRect> as_rect(util::Result<json> value) {
  if (!value) return std::unexpected(value.error());
  if (!value->is_object()) return util::fail("expected a window rect, got " + value->dump());
  // Missing fields read as 0.
  return WindowRect{value->value("x", 0), value->value("y", 0), value->value("width", 0),
                    value->value("height", 0)};
}

}  // namespace

util::Result<std::string> Session::url() {
  return as_string(call("GET", "/url"));
}
util::Result<std::string> Session::title() {
  return as_string(call("GET", "/title"));
}

util::Result<void> Session::navigate(std::string_view url) {
  const json body = {{"url", url}};
  return as_void(call("POST", "/url", &body));
}

util::Result<void> Session::back() {
  // The endpoint takes a POST with a JSON body, so an empty object is sent.
  const json body = json::object();
  return as_void(call("POST", "/back", &body));
}

util::Result<Element> Session::find(std::string_view css) {
  const json body = {{"using", "css selector"}, {"value", css}};
  return as_element(call("POST", "/element", &body));
}

util::Result<void> Session::click(const Element& element) {
  const json body = json::object();
  return as_void(call("POST", "/element/" + element.id + "/click", &body));
}

util::Result<void> Session::perform_actions(const json& sources) {
  const json body = {{"actions", sources}};
  auto performed = as_void(call("POST", "/actions", &body));
  // The release runs even when the actions failed, so no key or button stays pressed. The actions'
  // error wins over the release's.
  auto released = as_void(call("DELETE", "/actions"));
  return performed ? released : performed;
}

json Session::element_reference(const Element& element) {
  return {{kElementKey, element.id}};
}

util::Result<std::string> Session::text(const Element& element) {
  return as_string(call("GET", "/element/" + element.id + "/text"));
}

util::Result<Element> Session::active_element() {
  return as_element(call("GET", "/element/active"));
}

util::Result<std::vector<std::uint8_t>> Session::screenshot() {
  auto encoded = as_string(call("GET", "/screenshot"));
  if (!encoded) return std::unexpected(encoded.error());
  // The driver returns the PNG as a base64 string.
  auto png = util::base64_decode(*encoded);
  if (!png) return util::fail("the screenshot is not base64");
  return *png;
}

util::Result<WindowRect> Session::window_rect() {
  return as_rect(call("GET", "/window/rect"));
}

util::Result<WindowRect> Session::set_window_rect(std::optional<int> x, std::optional<int> y,
                                                  std::optional<int> width,
                                                  std::optional<int> height) {
  // Only the given fields are sent, so the driver keeps the others. With all four empty, the body
  // is {}.
  json body = json::object();
  if (x) body["x"] = *x;
  if (y) body["y"] = *y;
  if (width) body["width"] = *width;
  if (height) body["height"] = *height;
  return as_rect(call("POST", "/window/rect", &body));
}

util::Result<void> Session::close() {
  // open_ is cleared before the call, so a failed close is not retried by the destructor.
  open_ = false;
  return as_void(http_->call("DELETE", "/session/" + id_, nullptr));
}

}  // namespace quarle::harness
