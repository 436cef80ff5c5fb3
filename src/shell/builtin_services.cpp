#include "shell/builtin_services.hpp"

#include <string>

#include "config/page_script_texts.hpp"
#include "shell/scripted_service.hpp"

namespace quarle::shell {
namespace {

// The page script of a built-in service: the path separators, the event support global, the
// drag regions.
std::string_view page_script_of(std::string_view service) {
  if (service == "path") return config::page_js::path_page();
  if (service == "event") return config::page_js::event_page();
  if (service == "window") return config::page_js::window_page();
  return {};
}

}  // namespace

std::vector<std::unique_ptr<Service>> make_builtin_services() {
  std::vector<std::unique_ptr<Service>> services;
  services.reserve(kBuiltinServices.size());
  for (const std::string_view name : kBuiltinServices) {
    services.push_back(std::make_unique<ScriptedService>(std::string(name), page_script_of(name)));
  }
  return services;
}

}  // namespace quarle::shell
