// The gate that keeps the process from ending in the middle of replacing the program file.

#include "util/exit_gate.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quarle::util {
namespace {

using namespace std::chrono_literals;

TEST(ExitGate, ClosingWaitsForEveryPassThenRefusesNewOnes) {
  ExitGate gate;
  auto first = gate.hold();
  auto second = gate.hold();
  ASSERT_TRUE(first && second);

  std::atomic<bool> closed{false};
  std::thread closer([&] {
    gate.close();
    closed = true;
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(closed);
  EXPECT_FALSE(gate.hold()) << "a pass given while the gate closes";

  // A moved pass is let go once, by its last owner.
  auto moved = std::move(*first);
  first.reset();
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(closed);
  second.reset();
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(closed);
  {
    auto gone = std::move(moved);
  }
  closer.join();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(gate.hold());
}

TEST(ExitGate, ClosesAtOnceWhenNoPassIsHeld) {
  ExitGate gate;
  {
    auto pass = gate.hold();
  }
  gate.close();
  EXPECT_FALSE(gate.hold());
}

}  // namespace
}  // namespace quarle::util
