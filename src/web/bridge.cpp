/*
 * Connects the shell's page-bridge hooks to the dispatcher. Requests of the bridge scheme and
 * script messages from web views are each parsed into a call, paired with a call site for their
 * window, and dispatched. The outcome goes back either as an HTTP response or as script evaluated
 * in the page. Both paths find the window by the web view's label and make a fresh PageChannels on
 * that window's page link for each call. The bridge also supplies its scheme and handler names,
 * the channel service, and the page scripts of each window.
 */
#include "web/bridge.hpp"

#include <utility>

#include "web/app_origin.hpp"
#include "web/bridge_names.hpp"
#include "web/bridge_request.hpp"
#include "web/bridge_response.hpp"
#include "web/channel_service.hpp"
#include "web/page_channels.hpp"
#include "web/page_scripts.hpp"
#include "web/result_script.hpp"
#include "web/script_delivery.hpp"
#include "web/script_message.hpp"

namespace quarle::web {
namespace {

// The app scheme on host "localhost" counts as local. The scheme list starts with the app scheme
// and the bridge scheme, then appends the settings' extra schemes in order, keeping duplicates.
LocalOrigins local_origins(const BridgeSettings& settings) {
  LocalOrigins local{
      std::string(kAppScheme), "localhost", {std::string(kAppScheme), std::string(kBridgeScheme)}};
  local.schemes.insert(local.schemes.end(), settings.local_schemes.begin(),
                       settings.local_schemes.end());
  return local;
}

// Passes the window's label in two positions and the same channel sink the caller made.
CallSite site_of(const shell::AppHandle& app, shell::Window& window,
                 std::shared_ptr<shell::ChannelSink> channels) {
  return CallSite{window.label(),     window.label(),      app,
                  window.page_link(), std::move(channels), app.services()};
}

}  // namespace

// The dispatcher is built from the members key_ and settings_, not from the moved-from parameters.
// This works only because both are declared before dispatcher_.
Bridge::Bridge(std::string invoke_key, BridgeSettings settings)
    : key_(std::move(invoke_key)),
      settings_(std::move(settings)),
      dispatcher_(key_, settings_.permissions, local_origins(settings_)) {}

std::string Bridge::scheme() const {
  return std::string(kBridgeScheme);
}

std::string Bridge::message_handler() const {
  return std::string(kMessageHandler);
}

std::vector<std::unique_ptr<shell::Service>> Bridge::services() {
  std::vector<std::unique_ptr<shell::Service>> services;
  services.push_back(std::make_unique<ChannelService>());
  return services;
}

std::vector<std::string> Bridge::page_scripts(const shell::AppHandle& app,
                                              const config::WindowDefinition& window) {
  PageScriptInputs inputs{key_,
                          window.label,
                          window.label,
                          {},
                          settings_.page_api_scripts,
                          window.initialization_scripts};
  // Service page scripts are collected in the order that app.services() yields them.
  for (const auto& service : app.services())
    inputs.plugin_scripts.push_back(service->page_script());
  return build_page_scripts(inputs);
}

void Bridge::handle_request(const shell::AppHandle& app, shell::SchemeRequest request,
                            shell::SchemeResponder responder) {
  // Preflights are answered before the POST check, so the page's cross-origin POST can follow.
  if (request.method == "OPTIONS") {
    responder.respond(options_response());
    return;
  }
  if (request.method != "POST") {
    responder.respond(method_not_allowed_response());
    return;
  }
  // An empty label skips the lookup, and gets the same 500 answer as a lookup that finds no
  // window.
  shell::Window* window =
      request.web_view_label.empty() ? nullptr : app.window(request.web_view_label);
  if (window == nullptr) {
    responder.respond(failure_response("failed to acquire webview reference"));
    return;
  }
  // A parse failure is answered with status 500 and the parser's message.
  auto call = parse_bridge_request(request.uri, request.headers, std::move(request.body));
  if (!call) {
    responder.respond(failure_response(call.error().message));
    return;
  }

  const auto site = site_of(app, *window, std::make_shared<PageChannels>(window->page_link()));
  // A call dropped for its key leaves the responder unanswered: WebKit then ends the request
  // with a network error, which carries no outcome.
  dispatcher_.dispatch(std::move(*call), site, [responder](shell::Outcome outcome) mutable {
    // The lambda is mutable because it calls respond on its own copy of the responder.
    responder.respond(outcome_response(std::move(outcome)));
  });
}

void Bridge::handle_script_message(const shell::AppHandle& app, shell::ScriptMessage message) {
  shell::Window* window = app.window(message.webview_label);
  // Messages from unknown web views are dropped without any answer.
  if (window == nullptr) return;
  const auto page = window->page_link();
  auto parsed = parse_script_message(message.text, message.page_url);
  // A parse failure reaches the page only as a console error; no callback of the page is called.
  if (!parsed) {
    page->evaluate_script(console_error_script(parsed.error().message));
    return;
  }
  auto channels = std::make_shared<PageChannels>(page);
  // The third field is false for the channel fetch command, and also when the message reports
  // custom-protocol IPC as blocked. The delivery keeps only a raw pointer to channels.
  ScriptDelivery delivery{
      parsed->call.callback, parsed->call.error,
      parsed->call.command != kChannelFetchCommand && !parsed->custom_protocol_ipc_blocked,
      [page](std::string script) { page->evaluate_script(std::move(script)); }, channels.get()};
  const auto site = site_of(app, *window, channels);
  // Capturing channels keeps the PageChannels alive as long as the callback lives, so the
  // delivery's raw pointer is still valid when the outcome arrives.
  dispatcher_.dispatch(std::move(parsed->call), site,
                       [delivery = std::move(delivery), channels](shell::Outcome outcome) {
                         deliver_by_script(std::move(outcome), delivery);
                       });
}

// The invoke key is read from the application handle when the bridge is installed.
void install_bridge(shell::Application& app, BridgeSettings settings) {
  app.set_bridge(std::make_shared<Bridge>(app.handle().invoke_key(), std::move(settings)));
}

}  // namespace quarle::web
