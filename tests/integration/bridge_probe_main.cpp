// A test build of the shell and the page bridge, never part of the program: a window "main"
// with the real bridge, test permission data that grants the commands of a test service
// "probe", and pages of its own. It reports on standard output every bridge scheme request
// (the command) and every script message (the command and its fall-back flag).
//
//   bridge_probe [URL]      (default quarle://localhost/index.html)
//
// The probe service's commands:
//   echo     answers with the body as it came (JSON, or the same bytes), from a worker thread
//   bytes    {size}: that many bytes (byte i is (i * 31 + (i >> 13)) & 255)
//   sink     a byte body: answers with its size
//   big      {count}: the JSON array 0, 1, ..., count - 1
//   stream   {handler, count, every}: sends {"i": i} as message i from four threads; every
//            `every`th message carries 9000 bytes of padding, so it travels through the data queue
//   key      the run's invoke key (so a test can look for it in the output)
//   noop     null, at once
//   forget   never answers
//   rss      the probe's resident memory in KiB (VmRSS), for the soak
// Requests for the commands "plugin:probe|no_origin" and "plugin:probe|no_view" reach the
// bridge without their Origin header, or as if their web view were gone.
//
// The app scheme serves /index.html, /blocked.html (whose policy refuses the bridge scheme) and
// /frames.html; the scheme "raw" answers GET /bytes?size=N, POST /sink and GET /noop as a
// baseline for the bridge benchmark.

#include <glib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "config/permission_data.hpp"
#include "config/product_config.hpp"
#include "shell/application.hpp"
#include "shell/command_service.hpp"
#include "shell/invocation.hpp"
#include "util/gobject_ptr.hpp"
#include "web/bridge.hpp"
#include "web/bridge_request.hpp"
#include "web/page_scripts.hpp"
#include "web/script_message.hpp"

namespace {

using quarle::shell::Invocation;
namespace shell = quarle::shell;
namespace web = quarle::web;

void say(const std::string& line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

shell::Bytes pattern(std::size_t size) {
  shell::Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = std::uint8_t((i * 31 + (i >> 13)) & 255);
  return bytes;
}

// VmRSS of this process in KiB, 0 when it cannot be read.
std::uint64_t resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::strtoull(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

class ProbeService final : public shell::CommandService {
 public:
  ProbeService() : CommandService("probe") {
    add_command("echo", [](Invocation call) {
      call.app.spawn([call] {
        if (const auto* bytes = call.bytes()) {
          call.reply.resolve_bytes(*bytes);
        } else {
          call.reply.resolve(*call.json());
        }
      });
    });
    add_command("bytes", [](Invocation call) {
      auto size = call.arg<std::size_t>("size");
      if (!size) return call.reply.reject(size.error().message);
      call.reply.resolve_bytes(pattern(*size));
    });
    add_command("sink", [](Invocation call) {
      call.reply.resolve(call.bytes() != nullptr ? call.bytes()->size() : 0);
    });
    add_command("big", [](Invocation call) {
      auto count = call.arg<std::size_t>("count");
      if (!count) return call.reply.reject(count.error().message);
      nlohmann::json items = nlohmann::json::array();
      for (std::size_t i = 0; i < *count; ++i) items.push_back(i);
      call.reply.resolve(items);
    });
    add_command("stream", [](Invocation call) { stream(std::move(call)); });
    add_command("key", [](Invocation call) { call.reply.resolve(call.app.invoke_key()); });
    add_command("noop", [](Invocation call) { call.reply.resolve(nullptr); });
    add_command("forget", [](Invocation /*call*/) {});
    add_command("rss", [](Invocation call) { call.reply.resolve(resident_kib()); });
  }

  static constexpr const char* kCommands[] = {"echo", "bytes", "sink",   "big", "stream",
                                              "key",  "noop",  "forget", "rss"};

 private:
  static void stream(Invocation call) {
    auto channel = call.channel_arg("handler");
    auto count = call.arg<int>("count");
    auto every = call.arg<int>("every");
    if (!channel || !count || !every) {
      return call.reply.reject(!channel ? channel.error().message
                                        : (!count ? count.error() : every.error()).message);
    }
    // Four threads take turns; a number is taken and sent under one lock, so message i has the
    // index i. The channel closes when the last thread lets go of it.
    struct Turns {
      std::mutex mutex;
      int next = 0;
    };
    auto turns = std::make_shared<Turns>();
    for (int t = 0; t < 4; ++t) {
      call.app.spawn([channel = *channel, turns, count = *count, every = *every] {
        while (true) {
          std::lock_guard lock(turns->mutex);
          const int i = turns->next++;
          if (i >= count) return;
          nlohmann::json message{{"i", i}};
          if (every > 0 && i % every == every - 1) message["pad"] = std::string(9000, 'p');
          channel.send(message);
        }
      });
    }
    call.reply.resolve(nullptr);
  }
};

// The real bridge, watched: reports what reaches it, and makes the two broken requests.
class ObservedBridge final : public shell::PageBridge {
 public:
  explicit ObservedBridge(std::shared_ptr<shell::PageBridge> inner) : inner_(std::move(inner)) {}

  std::string scheme() const override { return inner_->scheme(); }
  std::string message_handler() const override { return inner_->message_handler(); }
  std::vector<std::unique_ptr<shell::Service>> services() override { return inner_->services(); }
  std::vector<std::string> page_scripts(const shell::AppHandle& app,
                                        const quarle::config::WindowDefinition& window) override {
    return inner_->page_scripts(app, window);
  }
  void handle_request(const shell::AppHandle& app, shell::SchemeRequest request,
                      shell::SchemeResponder responder) override {
    const std::string command = web::command_from_uri(request.uri);
    say("request " + request.method + " " + command);
    if (command == "plugin:probe|no_origin") {
      std::erase_if(request.headers, [](const auto& h) { return h.first == "Origin"; });
    } else if (command == "plugin:probe|no_view") {
      request.web_view_label.clear();
    }
    inner_->handle_request(app, std::move(request), std::move(responder));
  }
  void handle_script_message(const shell::AppHandle& app, shell::ScriptMessage message) override {
    const auto parsed = web::parse_script_message(message.text, message.page_url);
    say(parsed ? "script-message " + parsed->call.command +
                     " blocked=" + (parsed->custom_protocol_ipc_blocked ? "true" : "false")
               : "script-message unreadable");
    inner_->handle_script_message(app, std::move(message));
  }

 private:
  std::shared_ptr<shell::PageBridge> inner_;
};

std::shared_ptr<const quarle::config::PermissionData> probe_permissions() {
  auto vocabulary = quarle::config::build_permission_vocabulary();
  quarle::config::PermissionManifest probe;
  probe.default_set = {"allow-all"};
  for (const char* command : ProbeService::kCommands) {
    probe.permissions["allow-all"].allow.emplace_back(command);
  }
  vocabulary["probe"] = probe;
  quarle::config::Capability capability;
  capability.windows = {"main"};
  capability.local = true;
  capability.remote_urls = {std::string("https://") + QUARLE_CLOUD_HOST_VALUE + "/*"};
  capability.permissions = {{"probe:default", {}, {}}};
  auto data = quarle::config::resolve_permissions({capability}, std::move(vocabulary));
  if (!data) {
    say("permissions: " + data.error().message);
    std::exit(3);
  }
  return *data;
}

shell::SchemeResponse response(int status, std::string type, std::string_view body,
                               shell::HeaderList extra = {}) {
  shell::SchemeResponse r{status,
                          {{"Content-Type", std::move(type)}, {"Access-Control-Allow-Origin", "*"}},
                          {body.begin(), body.end()}};
  r.headers.insert(r.headers.end(), extra.begin(), extra.end());
  return r;
}

constexpr const char* kPage = "<!doctype html><title>probe</title><p>probe";
constexpr const char* kFrames =
    "<!doctype html><title>frames</title>"
    "<iframe id=blank src='about:blank'></iframe>"
    "<iframe id=srcdoc srcdoc='<p>inline'></iframe>"
    "<iframe id=data src='data:text/html,<p>data'></iframe>";

void serve_app(shell::SchemeRequest request, shell::SchemeResponder responder) {
  const std::string path = request.uri.substr(std::min<std::size_t>(request.uri.size(), 18));
  if (path == "/blocked.html") {
    return responder.respond(
        response(200, "text/html", kPage,
                 {{"Content-Security-Policy", "default-src 'self'; connect-src 'none'"}}));
  }
  responder.respond(response(200, "text/html", path == "/frames.html" ? kFrames : kPage));
}

// The baseline of the benchmark: the same bytes from a plain custom scheme.
void serve_raw(const shell::AppHandle& app, shell::SchemeRequest request,
               shell::SchemeResponder responder) {
  const std::string& uri = request.uri;
  if (uri.starts_with("raw://localhost/noop")) {
    return responder.respond(response(200, "application/json", "null"));
  }
  if (uri.starts_with("raw://localhost/sink")) {
    return responder.respond(
        response(200, "application/json", std::to_string(request.body.size())));
  }
  if (const auto at = uri.find("size="); at != std::string::npos) {
    const auto size = std::strtoull(uri.c_str() + at + 5, nullptr, 10);
    auto r = response(200, "application/octet-stream", "");
    r.body = pattern(size);
    return responder.respond(std::move(r));
  }
  (void)app;
  responder.respond(response(404, "text/plain", "not found"));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string url = argc > 1 ? argv[1] : "quarle://localhost/index.html";
  auto app = shell::Application::create();
  app.register_service(std::make_unique<ProbeService>());
  auto bridge = std::make_shared<web::Bridge>(
      app.handle().invoke_key(), web::BridgeSettings{probe_permissions(), {}, {"raw"}});
  app.set_bridge(std::make_shared<ObservedBridge>(bridge));
  app.set_setup([url](shell::AppHandle& handle) -> quarle::util::Result<void> {
    quarle::config::WindowDefinition window;
    window.label = "main";
    window.title = "Bridge probe";
    window.url = url;
    window.inner_size = {640, 480};
    // The page's channel class, as the API global will offer it.
    window.initialization_scripts = {"window.ProbeChannel = (" +
                                     std::string(web::channel_class_script()) +
                                     ")(window.__QUARLE_INTERNALS__);"};
    const auto data = std::filesystem::path(std::getenv("HOME")) / "probe-data";
    std::filesystem::create_directories(data);
    if (auto made = handle.create_window(window, {data, {}}); !made) {
      return std::unexpected(made.error());
    }
    say("window-created");
    return {};
  });
  if (auto built = app.build(quarle::config::build_product_config()); !built) {
    say("build failed: " + built.error().message);
    return 3;
  }
  auto handle = app.handle();
  handle.register_uri_scheme("quarle", serve_app);
  handle.register_uri_scheme("raw", [handle](auto request, auto responder) {
    serve_raw(handle, std::move(request), std::move(responder));
  });
  app.run();
}
