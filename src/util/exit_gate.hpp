#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>

namespace quarle::util {

// Keeps the process from ending in the middle of work that must not be cut off, such as
// replacing the program file. The code that ends the process closes the gate, which waits for
// the passes still held; once it is closed no pass is given.
class ExitGate {
 public:
  class Pass {
   public:
    Pass(Pass&& other) noexcept;
    Pass& operator=(Pass&&) = delete;
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    ~Pass();

   private:
    friend class ExitGate;
    explicit Pass(ExitGate* gate) : gate_(gate) {}
    ExitGate* gate_;
  };

  // A pass while the gate is open; none once the process is ending.
  std::optional<Pass> hold();
  // Refuses new passes, then waits until every pass held has been let go.
  void close();

 private:
  void release();

  std::mutex mutex_;
  std::condition_variable released_;
  std::size_t held_ = 0;
  bool closed_ = false;
};

// The gate of this process.
ExitGate& exit_gate();

}  // namespace quarle::util
