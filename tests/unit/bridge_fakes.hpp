#pragma once

// Stand-ins for what the bridge reaches outside itself: a page that records the scripts sent to
// it, and a service that records its calls.

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "shell/invocation.hpp"
#include "shell/page_link.hpp"
#include "shell/service.hpp"

namespace quarle::testing {

class RecordingPage final : public shell::PageLink {
 public:
  void evaluate_script(std::string script) override {
    std::lock_guard lock(mutex_);
    scripts_.push_back(std::move(script));
  }
  shell::ChannelDataQueue& channel_queue() override { return queue_; }

  std::vector<std::string> scripts() const {
    std::lock_guard lock(mutex_);
    return scripts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> scripts_;
  shell::ChannelDataQueue queue_;
};

// A service with the given commands; each call is kept and handed to `on_call`, which answers
// it (by default with {"ran": command}).
class RecordingService final : public shell::Service {
 public:
  RecordingService(std::string name, std::set<std::string, std::less<>> commands)
      : Service(std::move(name)), commands_(std::move(commands)) {}

  bool has_command(std::string_view command) const override { return commands_.contains(command); }
  void invoke(shell::Invocation invocation) override {
    calls.push_back(invocation);
    if (on_call) {
      on_call(std::move(invocation));
    } else {
      invocation.reply.resolve({{"ran", invocation.command}});
    }
  }

  std::vector<shell::Invocation> calls;
  std::function<void(shell::Invocation)> on_call;

 private:
  std::set<std::string, std::less<>> commands_;
};

}  // namespace quarle::testing
