#pragma once

#include <memory>
#include <string>

#include "services/fs_scope.hpp"
#include "shell/command_service.hpp"

namespace quarle::services {

// The "dialog" service: the desktop's open and save choosers. What the user picks is added to
// the file-system scope before the page hears of it. Its page script replaces alert and confirm.
class DialogService final : public shell::CommandService {
 public:
  explicit DialogService(std::shared_ptr<FsScope> scope);
  std::string page_script() const override;

 private:
  void open(const shell::Invocation& call) const;
  void save(const shell::Invocation& call) const;

  std::shared_ptr<FsScope> scope_;
};

}  // namespace quarle::services
