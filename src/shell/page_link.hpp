#pragma once

#include <string>

#include "shell/channel_data_queue.hpp"

namespace quarle::shell {

// One web view's page as native code reaches it from any thread. Kept by whoever needs it
// (a running command, a channel); once the web view is gone, scripts are dropped.
class PageLink {
 public:
  virtual ~PageLink() = default;

  // Evaluates `script` in the top frame of the web view's current document, later, on the main
  // thread. Scripts from one thread run in the order given.
  virtual void evaluate_script(std::string script) = 0;
  // The web view's channel data queue.
  virtual ChannelDataQueue& channel_queue() = 0;
};

}  // namespace quarle::shell
