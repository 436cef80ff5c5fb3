// Start-up benchmark: how long the release program takes from its start to the start page's
// load-finished, and how much memory its processes (UI, network, web) then hold, against a bare
// WebKitGTK web view that shows the same page from a custom scheme. Prints figures and ratios;
// asserts nothing.
//
//   startup [RUNS]     (default 5; each program also gets one warm-up run that is not counted)

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/process.hpp"
#include "harness/sealed.hpp"
#include "harness/temp_home.hpp"
#include "harness/test_host.hpp"

namespace {

namespace fs = std::filesystem;
namespace harness = quarle::harness;
using namespace std::chrono_literals;

long long monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// A kB figure from a /proc file ("VmRSS:", "Pss:"), 0 when absent.
long kb_field(const fs::path& file, const std::string& field) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + field.size());
  }
  return 0;
}

pid_t parent_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  char state = 0;
  pid_t ppid = 0;
  rest >> state >> ppid;
  return ppid;
}

// The process and all its descendants.
std::vector<pid_t> process_tree(pid_t root) {
  std::vector<pid_t> all;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const auto name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") == std::string::npos) all.push_back(std::stoi(name));
  }
  std::vector<pid_t> tree{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const pid_t pid : all) {
      if (std::find(tree.begin(), tree.end(), pid) == tree.end() &&
          std::find(tree.begin(), tree.end(), parent_of(pid)) != tree.end()) {
        tree.push_back(pid);
        grew = true;
      }
    }
  }
  return tree;
}

struct Sample {
  double load_ms = 0;
  double rss_mb = 0;
  double pss_mb = 0;
  std::size_t processes = 0;
};

std::optional<Sample> measure(const fs::path& program, const harness::TempHome& home, int run) {
  const auto probe = home.scratch() / ("load-finished-" + std::to_string(run));
  auto env = home.environment();
  env["LD_PRELOAD"] = QUARLE_LOAD_PROBE;
  env["QUARLE_BENCH_PROBE_FILE"] = probe.string();
  env["QUARLE_WEBVIEW_AUTOMATION"] = std::nullopt;

  const long long start = monotonic_ns();
  auto process = harness::Process::spawn({.argv = {program.string()},
                                          .env = env,
                                          .working_directory = home.home(),
                                          .stdout_path = home.scratch() / "out",
                                          .stderr_path = home.scratch() / "err"});
  if (!process) {
    std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), process.error().message.c_str());
    return std::nullopt;
  }
  std::string finished;
  for (auto deadline = std::chrono::steady_clock::now() + 60s;
       finished.empty() && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(2ms);
    finished = harness::read_file(probe);
  }
  if (finished.empty()) {
    std::fprintf(stderr, "%s: no load-finished within 60 s\n%s", program.c_str(),
                 harness::read_file(home.scratch() / "err").c_str());
    return std::nullopt;
  }
  Sample s;
  s.load_ms = double(std::atoll(finished.c_str()) - start) / 1e6;
  // Memory once the page has settled.
  std::this_thread::sleep_for(1s);
  for (const pid_t pid : process_tree(process->pid())) {
    const fs::path dir = "/proc/" + std::to_string(pid);
    s.rss_mb += double(kb_field(dir / "status", "VmRSS:")) / 1024.0;
    s.pss_mb += double(kb_field(dir / "smaps_rollup", "Pss:")) / 1024.0;
    ++s.processes;
  }
  process->stop(5s);
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0
                   : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

struct Figures {
  double load_ms, rss_mb, pss_mb;
  std::size_t processes;
};

std::optional<Figures> bench(const char* name, const fs::path& program, int runs) {
  auto home = harness::TempHome::create("quarle-bench");
  if (!home) return std::nullopt;
  fs::create_directories(home->scratch());
  if (!measure(program, *home, -1)) return std::nullopt;  // warm-up: caches and data directory
  std::vector<double> load, rss, pss;
  std::size_t processes = 0;
  for (int i = 0; i < runs; ++i) {
    const auto s = measure(program, *home, i);
    if (!s) return std::nullopt;
    load.push_back(s->load_ms);
    rss.push_back(s->rss_mb);
    pss.push_back(s->pss_mb);
    processes = s->processes;
    std::printf("  %-9s run %d: %7.1f ms  RSS %6.1f MB  PSS %6.1f MB  (%zu processes)\n", name,
                i + 1, s->load_ms, s->rss_mb, s->pss_mb, s->processes);
  }
  return Figures{median(load), median(rss), median(pss), processes};
}

}  // namespace

int main(int argc, char** argv) {
  if (!harness::inside_sealed_run())
    harness::run_self_sealed(argc, argv, QUARLE_SEALED_RUN, QUARLE_CLOUD_HOST_VALUE);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

  // The cloud host exists but never answers the probe, so the start page stays on screen.
  auto host = harness::TestHost::start();
  if (!host) {
    std::fprintf(stderr, "test host: %s\n", host.error().message.c_str());
    return 1;
  }
  (*host)->reply("/healthz", harness::Reply::hang());

  std::printf(
      "Start to the start page's load-finished, and memory of all processes 1 s later\n"
      "(median of %d runs after a warm-up run)\n",
      runs);
  const auto baseline = bench("baseline", QUARLE_BASELINE_PATH, runs);
  const auto program = bench("program", QUARLE_PROGRAM_PATH, runs);
  if (!baseline || !program) return 1;

  std::printf("\n%-28s %12s %12s %8s\n", "", "quarle-cloud", "bare view", "ratio");
  std::printf("%-28s %9.1f ms %9.1f ms %8.2f\n", "start to load-finished", program->load_ms,
              baseline->load_ms, program->load_ms / baseline->load_ms);
  std::printf("%-28s %9.1f MB %9.1f MB %8.2f\n", "resident set (RSS), total", program->rss_mb,
              baseline->rss_mb, program->rss_mb / baseline->rss_mb);
  std::printf("%-28s %9.1f MB %9.1f MB %8.2f\n", "proportional set (PSS), total", program->pss_mb,
              baseline->pss_mb, program->pss_mb / baseline->pss_mb);
  std::printf("%-28s %12zu %12zu\n", "processes", program->processes, baseline->processes);
  return 0;
}
