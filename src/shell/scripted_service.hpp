#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "shell/service.hpp"

namespace quarle::shell {

// A service that has a page script and no commands of its own: pages' calls to it are refused
// as not found (after the permission check).
class ScriptedService : public Service {
 public:
  ScriptedService(std::string name, std::string_view script)
      : Service(std::move(name)), script_(script) {}

  std::string page_script() const override { return std::string(script_); }

 private:
  std::string_view script_;  // static text, compiled into the program
};

}  // namespace quarle::shell
