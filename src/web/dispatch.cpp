/*
 * Turns a bridge call from a page into a plug-in invocation, or into a rejection sent through a
 * Reply. Dispatcher::dispatch runs its checks in a fixed order, and the first failure ends the
 * call: invoke key, application versus plug-in command, origin classification via classify_origin,
 * the permission check, plug-in lookup in the call site's services, then the plug-in's own command
 * list. Only a wrong key returns false with nothing delivered; every other path returns true after
 * rejecting or invoking. The shared read-only permission data decides the grants and then supplies
 * their command scopes and the plug-in's global scope.
 */
#include "web/dispatch.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

#include "util/constant_time.hpp"
#include "util/url.hpp"
#include "web/bridge_names.hpp"

namespace quarle::web {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Linear search by name where the first match wins, so a later service with the same name is never
// reached; nullptr when none matches.
shell::Service* find_service(std::span<const std::unique_ptr<shell::Service>> services,
                             std::string_view name) {
  for (const auto& service : services) {
    if (service->name() == name) return service.get();
  }
  return nullptr;
}

}  // namespace

Dispatcher::Dispatcher(std::string invoke_key,
                       std::shared_ptr<const config::PermissionData> permissions,
                       LocalOrigins local)
    : key_(std::move(invoke_key)), permissions_(std::move(permissions)), local_(std::move(local)) {}

std::optional<config::CallOrigin> Dispatcher::classify_origin(std::string_view origin) const {
  auto url = util::Url::parse(origin);
  if (!url) return std::nullopt;
  // The app scheme's own URL, everything under it, and every scheme the program serves.
  const bool own_url = url->scheme() == local_.scheme && url->host() == local_.host;
  const bool own_scheme = std::find(local_.schemes.begin(), local_.schemes.end(), url->scheme()) !=
                          local_.schemes.end();
  if (own_url || own_scheme) return config::CallOrigin::local();
  return config::CallOrigin::remote(std::move(*url));
}

bool Dispatcher::dispatch(BridgeCall call, const CallSite& site,
                          shell::Reply::Deliver deliver) const {
  // Checked before anything else, so a call with a wrong key learns nothing about whether its
  // command exists.
  if (!util::constant_time_equal(call.invoke_key, key_)) {
    std::fputs("bridge: dropped a call whose invoke key is wrong\n", stderr);
    return false;
  }
  // From here every path ends with the Reply either rejected or handed to the service, and
  // dispatch returns true.
  shell::Reply reply(call.command, std::move(deliver));
  const std::string& name = call.command;
  if (!name.starts_with(kPluginPrefix)) {
    // A command of the application itself: the program defines none.
    reply.reject("Command " + name + " not found");
    return true;
  }

  // No grant matches an origin that is not a URL; the channel fetch command needs none.
  auto origin = classify_origin(call.origin);
  if (!origin) {
    reply.reject("Command " + name + " not allowed by ACL");
    return true;
  }
  std::vector<config::CommandGrant> grants;
  // The channel fetch command skips the grant check and runs with an empty grant list, so it gets
  // no command scopes below; it still needs an origin that parses as a URL.
  if (name != kChannelFetchCommand) {
    auto granted = permissions_ ? permissions_->check_command(name, site.window_label,
                                                              site.webview_label, *origin)
                                : std::nullopt;
    if (!granted) {
      reply.reject("Command " + name + " not allowed by ACL");
      return true;
    }
    grants = std::move(*granted);
  }

  // E.g. "plugin:fs|read" gives plugin "fs" and command "read"; with no '|', as in "plugin:fs",
  // the whole rest is the plug-in name and the command is empty, which has_command then decides.
  const std::string_view rest = std::string_view(name).substr(kPluginPrefix.size());
  const auto bar = rest.find('|');
  const std::string plugin(rest.substr(0, bar));
  std::string command(bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1));
  shell::Service* service = find_service(site.services, plugin);
  if (service == nullptr) {
    reply.reject("plugin " + plugin + " not found");
    return true;
  }
  if (!service->has_command(command)) {
    reply.reject("Command " + command + " not found");
    return true;
  }

  // Only grants carrying a scope id contribute, and an id the permission data does not know is
  // skipped; the global scope is looked up by plug-in name whatever the grants are.
  std::vector<config::Scope> scopes;
  std::optional<config::Scope> global;
  if (permissions_) {
    for (const auto& grant : grants) {
      if (!grant.scope_id) continue;
      if (const config::Scope* scope = permissions_->command_scope_of(*grant.scope_id)) {
        scopes.push_back(*scope);
      }
    }
    if (const config::Scope* scope = permissions_->global_scope_of(plugin)) global = *scope;
  }
  shell::Invocation invocation{std::move(command),
                               std::move(call.body),
                               std::move(call.headers),
                               site.window_label,
                               site.webview_label,
                               std::move(*origin),
                               std::move(grants),
                               std::move(scopes),
                               std::move(global),
                               site.app,
                               site.page,
                               site.channels,
                               reply};
  // A thrown exception becomes a rejection: its own message when it derives from std::exception,
  // otherwise a generic text naming the full command.
  try {
    service->invoke(std::move(invocation));
  } catch (const std::exception& e) {
    reply.reject(std::string(e.what()));
  } catch (...) {
    reply.reject("command " + name + " failed");
  }
  return true;
}

}  // namespace quarle::web
