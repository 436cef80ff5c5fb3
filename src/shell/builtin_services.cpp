#include "shell/builtin_services.hpp"

#include <string>

namespace quarle::shell {

std::vector<std::unique_ptr<Service>> make_builtin_services() {
  std::vector<std::unique_ptr<Service>> services;
  services.reserve(kBuiltinServices.size());
  for (const std::string_view name : kBuiltinServices) {
    services.push_back(std::make_unique<Service>(std::string(name)));
  }
  return services;
}

}  // namespace quarle::shell
