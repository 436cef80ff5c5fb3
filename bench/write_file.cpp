// write_file benchmark: a hosted page on the cloud host writes 64 MiB through the fs service's
// write_file (the real bridge and service, in the page probe, whose scope starts with the target
// as if a save dialog had returned it) against dd writing the same bytes from a cached file to
// the same folder. Prints the median rate of each and their ratio, and how much of the page's time
// the transport of the body alone takes; asserts nothing.
//
//   write_file [RUNS]     (default 7)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "harness/process.hpp"
#include "harness/sealed.hpp"
#include "harness/temp_home.hpp"
#include "harness/test_host.hpp"
#include "harness/webdriver.hpp"

namespace {

namespace harness = quarle::harness;
using namespace std::chrono_literals;

constexpr std::size_t kSize = std::size_t{64} << 20;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Writes the bytes `runs` times and returns the milliseconds each call took, measured in the
// page; then as often the same call to a path outside the scope, which carries the body to the
// service and is refused there without writing (the transport's share).
constexpr const char* kPageScript =
    "const [path, refused, size, runs, done] = arguments;"
    "(async () => {"
    "  const data = new Uint8Array(size);"
    "  for (let i = 0; i < size; i++) data[i] = (i * 31 + (i >> 13)) & 255;"
    "  const times = [], carried = [];"
    "  for (let r = 0; r < runs; r++) {"
    "    let start = performance.now();"
    "    await window.__QUARLE__.fs.writeFile(path, data);"
    "    times.push(performance.now() - start);"
    "    start = performance.now();"
    "    const outcome = await window.__QUARLE__.fs.writeFile(refused, data).then("
    "        () => 'written', (e) => String(e));"
    "    if (!outcome.startsWith('forbidden path')) throw new Error(outcome);"
    "    carried.push(performance.now() - start);"
    "  }"
    "  done({times, carried});"
    "})().catch((e) => done({error: String(e)}));";

}  // namespace

int main(int argc, char** argv) {
  if (!harness::inside_sealed_run())
    harness::run_self_sealed(argc, argv, QUARLE_SEALED_RUN, QUARLE_CLOUD_HOST_VALUE);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

  auto home = harness::TempHome::create("quarle-bench");
  if (!home) return 1;
  const auto folder = home->scratch() / "out";
  std::filesystem::create_directories(folder);
  const auto target = folder / "written.bin";

  auto host = harness::TestHost::start();
  if (!host) {
    std::fprintf(stderr, "host: %s\n", host.error().message.c_str());
    return 1;
  }
  (*host)->reply("/healthz", harness::Reply::hang());
  (*host)->reply("/page.html", harness::Reply::html("<!doctype html><title>hosted</title>"));

  auto env = home->environment();
  auto driver = harness::WebDriver::start({.env = env,
                                           .stdout_path = home->scratch() / "out.log",
                                           .stderr_path = home->scratch() / "err"});
  if (!driver) {
    std::fprintf(stderr, "driver: %s\n", driver.error().message.c_str());
    return 1;
  }
  const std::string url = std::string("https://") + QUARLE_CLOUD_HOST_VALUE + "/page.html";
  auto session =
      (*driver)->new_session(QUARLE_PAGE_PROBE_PATH, {url, "--fs-grant", target.string()});
  if (!session) {
    std::fprintf(stderr, "session: %s\n%s", session.error().message.c_str(),
                 harness::read_file(home->scratch() / "err").c_str());
    return 1;
  }
  (*session)->set_call_timeout(600s);

  auto page = (*session)->execute_async(
      kPageScript, {target.string(), (folder / "refused.bin").string(), kSize, runs});
  if (!page || page->contains("error")) {
    std::fprintf(stderr, "write_file: %s\n",
                 page ? page->dump().c_str() : page.error().message.c_str());
    return 1;
  }
  if (std::filesystem::file_size(target) != kSize) {
    std::fprintf(stderr, "write_file wrote %ju bytes\n",
                 std::uintmax_t(std::filesystem::file_size(target)));
    return 1;
  }

  // dd copies the same bytes, already in the page cache, into the same folder.
  const auto source = home->scratch() / "source.bin";
  std::filesystem::copy_file(target, source);
  harness::read_file(source);
  std::vector<double> dd_times;
  for (int r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    harness::ProcessOptions dd;
    dd.argv = {"dd", "if=" + source.string(), "of=" + (folder / "dd.bin").string(), "bs=4M",
               "status=none"};
    auto status = harness::run(dd, 60s);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (!status || !status->exited_with(0)) {
      std::fprintf(stderr, "dd failed\n");
      return 1;
    }
    dd_times.push_back(took.count());
  }

  const double mib = double(kSize) / double(1 << 20);
  const double page_ms = median((*page)["times"].get<std::vector<double>>());
  const double dd_ms = median(dd_times);
  const double carried_ms = median((*page)["carried"].get<std::vector<double>>());
  std::printf("Writing 64 MiB to one folder (medians of %d runs)\n\n", runs);
  std::printf("%-28s %10.1f ms %10.1f MiB/s\n", "page, fs write_file", page_ms,
              mib / (page_ms / 1000));
  std::printf("%-28s %10.1f ms  (the body carried to the service, refused there unwritten)\n",
              "  of which the transport", carried_ms);
  std::printf("%-28s %10.1f ms %10.1f MiB/s\n", "dd bs=4M", dd_ms, mib / (dd_ms / 1000));
  std::printf("%-28s %10.2fx  (target at least 0.8x)\n", "write_file rate / dd rate",
              dd_ms / page_ms);
  return 0;
}
