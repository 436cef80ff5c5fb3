// Bridge benchmark: in one web view (the bridge probe's), no-op bridge calls and byte payloads
// of 1 MiB and 16 MiB each way, against a plain fetch of the same bytes from a custom scheme of
// the same program (for the no-op: a POST of the same "{}" answered with the same "null", and
// also a bare GET). Calls are timed in batches (the page's clock ticks in milliseconds); prints
// the median time per call and the ratios; asserts nothing.
//
//   bridge [NOOP_CALLS]     (default 2000, in batches of 40)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness/process.hpp"
#include "harness/sealed.hpp"
#include "harness/temp_home.hpp"
#include "harness/webdriver.hpp"

namespace {

namespace harness = quarle::harness;
using namespace std::chrono_literals;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Row {
  const char* name;
  const char* kind;
  long size;
  int batches;
  int batch;
};

}  // namespace

int main(int argc, char** argv) {
  if (!harness::inside_sealed_run())
    harness::run_self_sealed(argc, argv, QUARLE_SEALED_RUN, "localhost");
  const int noop_calls = argc > 1 ? std::max(40, std::atoi(argv[1])) : 2000;

  auto home = harness::TempHome::create("quarle-bench");
  if (!home) return 1;
  std::filesystem::create_directories(home->scratch());
  auto env = home->environment();
  auto driver = harness::WebDriver::start(
      {.env = env, .stdout_path = home->scratch() / "out", .stderr_path = home->scratch() / "err"});
  if (!driver) {
    std::fprintf(stderr, "driver: %s\n", driver.error().message.c_str());
    return 1;
  }
  auto session = (*driver)->new_session(QUARLE_BRIDGE_PROBE_PATH, {});
  if (!session) {
    std::fprintf(stderr, "session: %s\n%s", session.error().message.c_str(),
                 harness::read_file(home->scratch() / "err").c_str());
    return 1;
  }
  (*session)->set_call_timeout(300s);
  const std::string script = harness::read_file(QUARLE_BENCH_PAGE_SCRIPT);

  const std::vector<Row> rows = {
      {"no-op round trip", "noop", 0, noop_calls / 40, 40},
      {"  against a GET", "noopGet", 0, noop_calls / 40, 40},
      {"upload 1 MiB", "upload", 1L << 20, 25, 4},
      {"upload 16 MiB", "upload", 16L << 20, 15, 1},
      {"download 1 MiB", "download", 1L << 20, 25, 4},
      {"download 16 MiB", "download", 16L << 20, 15, 1},
  };
  std::printf(
      "Bridge calls against a plain fetch of the same bytes from a custom scheme, in one\n"
      "web view (medians; runs alternate between the two)\n\n");
  std::printf("%-20s %6s %14s %14s %8s\n", "", "calls", "bridge", "plain fetch", "ratio");
  for (const auto& row : rows) {
    auto times = (*session)->execute_async(script, {row.kind, row.size, row.batches, row.batch});
    if (!times || times->contains("error")) {
      std::fprintf(stderr, "%s: %s\n", row.name,
                   times ? times->dump().c_str() : times.error().message.c_str());
      return 1;
    }
    const double bridge = median((*times)["bridge"].get<std::vector<double>>());
    const double raw = median((*times)["raw"].get<std::vector<double>>());
    std::printf("%-20s %6d %11.3f ms %11.3f ms %8.2f\n", row.name, row.batches * row.batch, bridge,
                raw, bridge / raw);
    std::fflush(stdout);
  }
  return 0;
}
