#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "session/single_instance_args.hpp"
#include "session/single_instance_names.hpp"
#include "util/error.hpp"

namespace quarle::session {

// Called in the first instance, on the bus connection's own thread, for every later launch. It
// should only post work to the main loop and return, so the caller gets its answer at once.
using SecondInstanceCallback = std::function<void(std::vector<std::string> argv, std::string cwd)>;

struct SingleInstanceOptions {
  // The bus to use; empty for the session bus.
  std::string bus_address;
  // How long a later launch waits for the first instance's answer; -1 for the bus library's
  // default (25 s).
  int call_timeout_ms = -1;
};

// The first instance's bus connection: it owns the well-known name and answers
// "ExecuteCallback" on a thread of its own. Destroying it closes the connection, which gives the
// name up.
class SingleInstanceServer {
 public:
  struct State;
  explicit SingleInstanceServer(std::unique_ptr<State> state);
  ~SingleInstanceServer();
  SingleInstanceServer(const SingleInstanceServer&) = delete;
  SingleInstanceServer& operator=(const SingleInstanceServer&) = delete;

 private:
  std::unique_ptr<State> state_;
};

// This process holds the name: keep the server until exit.
struct FirstInstance {
  std::unique_ptr<SingleInstanceServer> server;
};
// Another instance holds the name and took this launch's arguments: exit with status 0.
struct HandedOver {};
// No usable bus: run as an instance of its own, unprotected and silently.
struct Unprotected {};
using SingleInstanceOutcome = std::variant<FirstInstance, HandedOver, Unprotected>;

// Claims the name for this process or, when another process holds it, hands `launch` over to
// that one. Fails only when the hand-over fails ("failed to forward arguments to the running
// instance: " + the bus error) or its connection cannot be opened.
util::Result<SingleInstanceOutcome> start_single_instance(
    const SingleInstanceNames& names, SecondInstanceCallback on_second,
    const ForwardedLaunch& launch, const SingleInstanceOptions& options = {});

// Sends `launch` to the instance that holds the name and waits for its answer.
util::Result<void> hand_over(const SingleInstanceNames& names, const ForwardedLaunch& launch,
                             const SingleInstanceOptions& options = {});

}  // namespace quarle::session
