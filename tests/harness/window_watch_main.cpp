// quarle-window-watch: waits until a window shows what is expected of it, judged from outside by
// its pixels, and until its picture has stopped changing; then prints the window's id. For
// screenshots that show a page once it has loaded rather than whatever was on screen first.
//
//   quarle-window-watch [--timeout SECONDS] [--stable MS] [--while-running PID]
//                       [--log FILE] [--line TEXT]... TITLE EXPECTATION...
//
// An expectation is one of
//   RRGGBB     at least 1000 pixels of this colour
//   RRGGBB/W   a horizontal run of at least W pixels of this colour
//   mixed      no one colour covers 95 % of the window or more (a blank window, or a page of
//              a few lines on a plain background, has one that does)
// and any one of them will do. Every --line must also appear in the --log file (a server's
// request log, for example). The picture counts as settled once it has stayed the same for
// --stable ms (default 1000), or 5 s after the expectation first held, whichever comes first.
//
// Exit status: 0 settled (the window id is printed); 1 time-out with the window shown (the id is
// printed all the same); 2 no window, the process given ended, or a usage error.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "harness/process.hpp"
#include "harness/x11.hpp"

namespace {

namespace harness = quarle::harness;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t kAreaPixels = 1000;
constexpr double kMixedShare = 0.95;
constexpr auto kPoll = 100ms;
constexpr auto kLongestSettling = 5s;

struct Expectation {
  enum class Kind { Area, Run, Mixed } kind = Kind::Area;
  harness::Rgb colour;
  int run = 0;
};

std::optional<harness::Rgb> parse_colour(std::string_view hex) {
  if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
    return std::nullopt;
  const auto value = std::strtoul(std::string(hex).c_str(), nullptr, 16);
  return harness::Rgb{std::uint8_t(value >> 16), std::uint8_t(value >> 8), std::uint8_t(value)};
}

std::optional<Expectation> parse_expectation(std::string_view text) {
  Expectation e;
  if (text == "mixed") {
    e.kind = Expectation::Kind::Mixed;
    return e;
  }
  if (const auto slash = text.find('/'); slash != std::string_view::npos) {
    e.kind = Expectation::Kind::Run;
    e.run = std::atoi(std::string(text.substr(slash + 1)).c_str());
    if (e.run <= 0) return std::nullopt;
    text = text.substr(0, slash);
  }
  const auto colour = parse_colour(text);
  if (!colour) return std::nullopt;
  e.colour = *colour;
  return e;
}

bool has_run(const harness::XImageData& image, harness::Rgb colour, int length) {
  for (int y = 0; y < image.height; ++y) {
    int run = 0;
    for (int x = 0; x < image.width; ++x) {
      run = image.at(x, y) == colour ? run + 1 : 0;
      if (run >= length) return true;
    }
  }
  return false;
}

// The share of the window's pixels that the most common colour covers.
double most_common_share(const harness::XImageData& image) {
  if (image.pixels.empty()) return 1;
  std::unordered_map<std::uint32_t, std::size_t> counts;
  std::size_t most = 0;
  for (const auto& p : image.pixels) {
    const auto key = std::uint32_t(p.r) << 16 | std::uint32_t(p.g) << 8 | p.b;
    most = std::max(most, ++counts[key]);
  }
  return double(most) / double(image.pixels.size());
}

bool holds(const Expectation& e, const harness::XImageData& image) {
  switch (e.kind) {
    case Expectation::Kind::Area:
      return std::size_t(std::ranges::count(image.pixels, e.colour)) >= kAreaPixels;
    case Expectation::Kind::Run:
      return has_run(image, e.colour, e.run);
    case Expectation::Kind::Mixed:
      return most_common_share(image) < kMixedShare;
  }
  return false;
}

bool lines_logged(const std::string& log, const std::vector<std::string>& lines) {
  if (lines.empty()) return true;
  const std::string text = harness::read_file(log);
  return std::ranges::all_of(
      lines, [&](const std::string& l) { return text.find(l) != std::string::npos; });
}

int usage() {
  std::fprintf(
      stderr,
      "usage: quarle-window-watch [--timeout SECONDS] [--stable MS] [--while-running PID]\n"
      "                           [--log FILE] [--line TEXT]... TITLE EXPECTATION...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::chrono::milliseconds timeout = 60s;
  std::chrono::milliseconds stable = 1s;
  pid_t watched = 0;
  std::string log;
  std::vector<std::string> lines;
  std::vector<std::string_view> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    const bool has_value = i + 1 < argc;
    if (arg == "--timeout" && has_value) {
      timeout = std::chrono::seconds(std::atoi(argv[++i]));
    } else if (arg == "--stable" && has_value) {
      stable = std::chrono::milliseconds(std::atoi(argv[++i]));
    } else if (arg == "--while-running" && has_value) {
      watched = pid_t(std::atoi(argv[++i]));
    } else if (arg == "--log" && has_value) {
      log = argv[++i];
    } else if (arg == "--line" && has_value) {
      lines.emplace_back(argv[++i]);
    } else if (arg.starts_with("--")) {
      return usage();
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() < 2 || (!lines.empty() && log.empty())) return usage();
  const std::string_view title = positional.front();
  std::vector<Expectation> expectations;
  for (auto it = positional.begin() + 1; it != positional.end(); ++it) {
    const auto e = parse_expectation(*it);
    if (!e) return usage();
    expectations.push_back(*e);
  }

  auto probe = harness::X11Probe::open();
  if (!probe) {
    std::fprintf(stderr, "quarle-window-watch: %s\n", probe.error().message.c_str());
    return 2;
  }

  const auto deadline = Clock::now() + timeout;
  std::optional<harness::XWindowId> window;
  std::optional<harness::XImageData> last;
  Clock::time_point unchanged_since;
  bool holding = false;
  Clock::time_point held_since;
  for (;; std::this_thread::sleep_for(kPoll)) {
    const auto now = Clock::now();
    if (watched > 0 && ::kill(watched, 0) != 0) return 2;
    if (now >= deadline) break;
    if (!window || !probe->viewable(*window)) {
      window = probe->find_window(title);
      last.reset();
      holding = false;
      if (!window || !probe->viewable(*window)) continue;
    }
    auto frame = probe->pixels(*window);
    if (!frame) continue;
    if (!last || last->pixels != frame->pixels) unchanged_since = now;
    last = std::move(*frame);

    const bool met =
        lines_logged(log, lines) &&
        std::ranges::any_of(expectations, [&](const Expectation& e) { return holds(e, *last); });
    if (!met) {
      holding = false;
      continue;
    }
    if (!holding) {
      holding = true;
      held_since = now;
    }
    if (now - unchanged_since >= stable || now - held_since >= kLongestSettling) {
      std::printf("0x%lx\n", *window);
      return 0;
    }
  }
  if (!window) return 2;
  std::printf("0x%lx\n", *window);
  return 1;
}
