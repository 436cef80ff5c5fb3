#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "shell/invocation.hpp"
#include "shell/service.hpp"

namespace quarle::shell {

// A service whose commands are a table of handlers, filled in by its constructor:
//
//   Opener::Opener() : CommandService("opener") {
//     add_command("open_url", [this](Invocation call) { open_url(std::move(call)); });
//   }
class CommandService : public Service {
 public:
  using Handler = std::function<void(Invocation)>;
  using Service::Service;

  bool has_command(std::string_view command) const override;
  void invoke(Invocation invocation) override;

 protected:
  void add_command(std::string name, Handler handler);

 private:
  std::map<std::string, Handler, std::less<>> commands_;
};

}  // namespace quarle::shell
