#include "services/opener_service.hpp"

#include <glib.h>

#include <optional>
#include <string>
#include <vector>

#include "config/page_script_texts.hpp"
#include "services/desktop_launcher.hpp"
#include "services/opener_scope.hpp"

namespace quarle::services {
namespace {

// Every scope the permission check gave the call: those of its grants, then the plug-in's.
std::vector<config::Scope> call_scopes(const shell::Invocation& call) {
  std::vector<config::Scope> scopes = call.command_scopes;
  if (call.global_scope) scopes.push_back(*call.global_scope);
  return scopes;
}

std::string refusal(const char* what, const std::string& target,
                    const std::optional<std::string>& with) {
  std::string message = std::string("Not allowed to open ") + what + " " + target;
  if (with) message += " with " + *with;
  return message;
}

// Opens `target` off the main thread and answers null, or the launcher's error.
void launch(const shell::Invocation& call, std::string target) {
  open_with_desktop_async(call.app, std::move(target), std::nullopt,
                          [reply = call.reply](util::Result<void> outcome) {
                            if (outcome) {
                              reply.resolve(nullptr);
                            } else {
                              reply.reject(outcome.error().message);
                            }
                          });
}

}  // namespace

OpenerService::OpenerService() : CommandService("opener") {
  add_command("open_url", [](const shell::Invocation& call) { open_url(call); });
  add_command("open_path", [](const shell::Invocation& call) { open_path(call); });
}

void OpenerService::open_url(const shell::Invocation& call) {
  auto url = call.arg<std::string>("url");
  if (!url) {
    call.reply.reject(url.error().message);
    return;
  }
  auto with = call.optional_arg<std::string>("with");
  if (!with) {
    call.reply.reject(with.error().message);
    return;
  }
  const auto parsed = util::Url::parse(*url);
  if (*with || !parsed || !url_in_scope(call_scopes(call), *url)) {
    call.reply.reject(refusal("url", *url, *with));
    return;
  }
  // The desktop gets the URL as it was checked, in its normal form.
  launch(call, parsed->href());
}

void OpenerService::open_path(const shell::Invocation& call) {
  auto path = call.arg<std::string>("path");
  if (!path) {
    call.reply.reject(path.error().message);
    return;
  }
  auto with = call.optional_arg<std::string>("with");
  if (!with) {
    call.reply.reject(with.error().message);
    return;
  }
  // The check and the launch both use the path that opening it would reach.
  const auto target = resolved_path(*path);
  const auto home = resolved_path(g_get_home_dir());
  if (*with || target.empty() || !path_in_scope(call_scopes(call), target, home)) {
    call.reply.reject(refusal("path", *path, *with));
    return;
  }
  launch(call, target.string());
}

// Its page script: links that open a new window go to the desktop.
std::string OpenerService::page_script() const {
  return std::string(config::page_js::opener_page());
}

}  // namespace quarle::services
