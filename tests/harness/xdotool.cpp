/*
 * Drives input through the xdotool program, run as a child process with a 30-second limit. Each
 * helper builds an argument list for xdotool(), which turns a failed start or a non-zero exit into
 * an error. Key and text helpers first focus the window with --sync, and stop if that fails.
 */
#include "harness/xdotool.hpp"

#include <chrono>

#include "harness/process.hpp"

namespace quarle::harness {

using namespace std::chrono_literals;

util::Result<void> xdotool(std::vector<std::string> args) {
  // `command` serves only the error message. argv keeps the arguments separate, so text with
  // spaces still reaches xdotool as one argument.
  std::string command = "xdotool";
  for (const auto& a : args) command += " " + a;
  args.insert(args.begin(), "xdotool");
  ProcessOptions options;
  options.argv = std::move(args);
  auto status = run(options, 30s);
  if (!status) return std::unexpected(status.error());
  if (!status->exited_with(0)) return util::fail(command + ": " + status->describe());
  return {};
}

util::Result<void> click_at(int x, int y) {
  return xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
}

util::Result<void> press_keys(XWindowId window, const std::vector<std::string>& keys) {
  if (auto ok = xdotool({"windowfocus", "--sync", std::to_string(window)}); !ok) return ok;
  std::vector<std::string> args = {"key", "--clearmodifiers", "--delay", "100"};
  args.insert(args.end(), keys.begin(), keys.end());
  return xdotool(std::move(args));
}

util::Result<void> type_text(XWindowId window, const std::string& text) {
  if (auto ok = xdotool({"windowfocus", "--sync", std::to_string(window)}); !ok) return ok;
  // "--" ends option parsing, so text that starts with a dash is typed rather than read as an
  // option.
  return xdotool({"type", "--clearmodifiers", "--delay", "20", "--", text});
}

}  // namespace quarle::harness
