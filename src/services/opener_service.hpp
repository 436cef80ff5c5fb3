#pragma once

#include <string>

#include "shell/command_service.hpp"

namespace quarle::services {

// The "opener" service: hands URLs and paths that the call's scopes admit to the desktop's
// default handler. A call that names a program of its own is refused: the scopes admit targets,
// never programs, so a page could otherwise run any program on any file it may open.
class OpenerService final : public shell::CommandService {
 public:
  OpenerService();
  std::string page_script() const override;

 private:
  static void open_url(const shell::Invocation& call);
  static void open_path(const shell::Invocation& call);
};

}  // namespace quarle::services
