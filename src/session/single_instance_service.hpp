#pragma once

#include <functional>
#include <string>
#include <vector>

#include "session/single_instance_bus.hpp"
#include "shell/application.hpp"
#include "shell/service.hpp"

namespace quarle::session {

// The program's answer to a later launch, on the bus connection's thread: it should only post
// work to the main loop.
using SecondInstanceHandler = std::function<void(
    shell::AppHandle& app, const std::vector<std::string>& argv, const std::string& cwd)>;

// The "single-instance" service. Its initialisation claims the bus name derived from the
// identifier and keeps the serving connection among the application's resources until exit; when
// another instance holds the name, it hands this launch's arguments over and ends the process
// with status 0; without a usable bus the program runs unprotected.
class SingleInstanceService final : public shell::Service {
 public:
  explicit SingleInstanceService(SecondInstanceHandler on_second,
                                 SingleInstanceOptions options = {});

  util::Result<void> setup(shell::AppHandle& app, const nlohmann::json& config) override;

 private:
  SecondInstanceHandler on_second_;
  SingleInstanceOptions options_;
};

}  // namespace quarle::session
