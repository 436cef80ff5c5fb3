#pragma once

#include <memory>

#include "services/fs_scope.hpp"
#include "shell/command_service.hpp"

namespace quarle::services {

// The "fs" service: writes the files and folders that the dialogs admitted, whole (write_file)
// or through a handle in the calling web view's resource table (open, write). Every path is
// resolved before it is checked against the scope, and its last component is never followed.
class FsService final : public shell::CommandService {
 public:
  explicit FsService(std::shared_ptr<FsScope> scope);

 private:
  void write_file(shell::Invocation call) const;
  void open(const shell::Invocation& call) const;
  static void write(const shell::Invocation& call);

  std::shared_ptr<FsScope> scope_;
};

}  // namespace quarle::services
