// Start-up benchmark of the release program against a bare WebKitGTK web view, in the sealed
// network with a local HTTPS server as the cloud host. Two figures, each over paired rounds
// (the program and the bare view one after the other, in alternating order):
//
//  - start page: from process start to the start page's load-finished (the cloud host does not
//    answer the probe, so the page stays), and the memory of all processes (UI, network, web)
//    1 s later; the bare view shows the same page from a custom scheme;
//  - hand-over: from process start to the hosted page's load-finished, the figure a user feels;
//    the bare view loads the same hosted URL directly.
//
// Both run WebKit's sandbox; memory is summed over the whole process tree (UI, network and web
// processes, bubblewrap and the D-Bus proxies). Prints the figures, medians, the median of the
// per-round ratios beside the target ratio, and the size of the stripped program; asserts
// nothing.
//
//   startup [ROUNDS]     (default 5; each program also gets one warm-up run that is not counted)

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
#include <string_view>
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

const std::string kStartPage = "quarle://localhost/index.html";
const std::string kServiceRoot = std::string("https://") + QUARLE_CLOUD_HOST_VALUE + "/";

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

// The time of the first load-finished whose URI starts with `prefix`, from the probe's lines
// ("<monotonic ns> <uri>").
std::optional<long long> finished_at(const std::string& probe_lines, std::string_view prefix) {
  std::istringstream lines(probe_lines);
  long long ns = 0;
  std::string uri;
  while (lines >> ns && std::getline(lines >> std::ws, uri)) {
    if (uri.starts_with(prefix)) return ns;
  }
  return std::nullopt;
}

struct Program {
  const char* name;
  fs::path binary;
  std::vector<std::string> args;
};

struct Sample {
  double target_ms = 0;
  std::optional<double> start_page_ms;  // when the start page loaded on the way
  double rss_mb = 0;
  double pss_mb = 0;
  std::size_t processes = 0;
};

// One run: start `program`, wait for the load-finished of `target`, take the memory if asked.
std::optional<Sample> measure(const Program& program, const harness::TempHome& home,
                              std::string_view target, bool memory) {
  static int runs = 0;
  const auto probe = home.scratch() / ("load-finished-" + std::to_string(++runs));
  auto env = home.environment();
  env["LD_PRELOAD"] = QUARLE_LOAD_PROBE;
  env["QUARLE_BENCH_PROBE_FILE"] = probe.string();
  env["QUARLE_WEBVIEW_AUTOMATION"] = std::nullopt;

  std::vector<std::string> argv{program.binary.string()};
  argv.insert(argv.end(), program.args.begin(), program.args.end());
  const long long start = monotonic_ns();
  auto process = harness::Process::spawn({.argv = argv,
                                          .env = env,
                                          .working_directory = home.home(),
                                          .stdout_path = home.scratch() / "out",
                                          .stderr_path = home.scratch() / "err"});
  if (!process) {
    std::fprintf(stderr, "cannot start %s: %s\n", program.name, process.error().message.c_str());
    return std::nullopt;
  }
  std::optional<long long> finished;
  std::string lines;
  for (auto deadline = std::chrono::steady_clock::now() + 60s;
       !finished && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(2ms);
    lines = harness::read_file(probe);
    finished = finished_at(lines, target);
  }
  if (!finished) {
    std::fprintf(stderr, "%s: no load-finished of %.*s within 60 s\n%s", program.name,
                 int(target.size()), target.data(),
                 harness::read_file(home.scratch() / "err").c_str());
    return std::nullopt;
  }
  Sample s;
  s.target_ms = double(*finished - start) / 1e6;
  if (target != kStartPage) {
    if (const auto page = finished_at(lines, kStartPage)) {
      s.start_page_ms = double(*page - start) / 1e6;
    }
  }
  if (memory) {
    // Once the page has settled.
    std::this_thread::sleep_for(1s);
    for (const pid_t pid : process_tree(process->pid())) {
      const fs::path dir = "/proc/" + std::to_string(pid);
      s.rss_mb += double(kb_field(dir / "status", "VmRSS:")) / 1024.0;
      s.pss_mb += double(kb_field(dir / "smaps_rollup", "Pss:")) / 1024.0;
      ++s.processes;
    }
  }
  process->stop(5s);
  return s;
}

// The size of the program without its symbols: a stripped copy in `dir`.
std::optional<std::size_t> stripped_size(const fs::path& dir) {
  const fs::path copy = dir / "quarle-cloud.stripped";
  harness::ProcessOptions options;
  options.argv = {"strip", "-o", copy.string(), QUARLE_PROGRAM_PATH};
  auto strip = harness::Process::spawn(options);
  if (!strip) return std::nullopt;
  const auto status = strip->wait_for(60s);
  if (!status || !fs::exists(copy)) return std::nullopt;
  const auto size = fs::file_size(copy);
  fs::remove(copy);
  return size;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return 0;
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Pair {
  Sample program;
  Sample baseline;
};

// Warm-up runs of both (caches, data directories), then `rounds` pairs in alternating order.
// Each program keeps its own home across the rounds, as a user's data directory would stay.
std::optional<std::vector<Pair>> paired_rounds(const Program& program, const Program& baseline,
                                               std::string_view target, bool memory, int rounds) {
  auto program_home = harness::TempHome::create("quarle-bench");
  auto baseline_home = harness::TempHome::create("quarle-bench-baseline");
  if (!program_home || !baseline_home) return std::nullopt;
  fs::create_directories(program_home->scratch());
  fs::create_directories(baseline_home->scratch());
  if (!measure(program, *program_home, target, false) ||
      !measure(baseline, *baseline_home, target, false)) {
    return std::nullopt;
  }
  std::vector<Pair> pairs;
  for (int round = 0; round < rounds; ++round) {
    std::optional<Sample> p;
    std::optional<Sample> b;
    if (round % 2 == 0) {
      p = measure(program, *program_home, target, memory);
      b = measure(baseline, *baseline_home, target, memory);
    } else {
      b = measure(baseline, *baseline_home, target, memory);
      p = measure(program, *program_home, target, memory);
    }
    if (!p || !b) return std::nullopt;
    std::printf("  round %d: %-12s %7.1f ms", round + 1, program.name, p->target_ms);
    if (p->start_page_ms) std::printf(" (start page %6.1f ms)", *p->start_page_ms);
    if (memory) std::printf(" RSS %6.1f MB PSS %6.1f MB", p->rss_mb, p->pss_mb);
    std::printf("   %-9s %7.1f ms", baseline.name, b->target_ms);
    if (memory) std::printf(" RSS %6.1f MB PSS %6.1f MB", b->rss_mb, b->pss_mb);
    std::printf("\n");
    pairs.push_back({*p, *b});
  }
  return pairs;
}

// A row of the summary: the two medians, the median of the per-round ratios and its target.
void row(const char* label, const char* unit, const std::vector<Pair>& pairs,
         double Sample::* field, double target) {
  std::vector<double> program;
  std::vector<double> baseline;
  std::vector<double> ratios;
  for (const auto& p : pairs) {
    program.push_back(p.program.*field);
    baseline.push_back(p.baseline.*field);
    if (p.baseline.*field > 0) ratios.push_back(p.program.*field / p.baseline.*field);
  }
  std::printf("%-34s %9.1f %s %9.1f %s %8.2f %8.2f\n", label, median(program), unit,
              median(baseline), unit, median(ratios), target);
}

}  // namespace

int main(int argc, char** argv) {
  if (!harness::inside_sealed_run())
    harness::run_self_sealed(argc, argv, QUARLE_SEALED_RUN, QUARLE_CLOUD_HOST_VALUE);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

  auto host = harness::TestHost::start();
  if (!host) {
    std::fprintf(stderr, "test host: %s\n", host.error().message.c_str());
    return 1;
  }
  (*host)->serve_directory("/", QUARLE_DEMO_DIR);

  const Program program{"quarle-cloud", QUARLE_PROGRAM_PATH, {}};
  std::printf(
      "Start-up of quarle-cloud against a bare WebKitGTK view: %d paired rounds after a "
      "warm-up run of each\n",
      rounds);

  std::printf(
      "\nStart page (the cloud host does not answer the probe): start to the start page's\n"
      "load-finished; memory of all processes 1 s later. The bare view shows the same page.\n");
  (*host)->reply("/healthz", harness::Reply::hang());
  const auto start_page =
      paired_rounds(program, {"bare view", QUARLE_BASELINE_PATH, {}}, kStartPage, true, rounds);
  if (!start_page) return 1;

  std::printf(
      "\nHand-over (the cloud host answers from the sealed network): start to the hosted page's\n"
      "load-finished. The bare view loads %s directly.\n",
      kServiceRoot.c_str());
  (*host)->reply("/healthz", harness::Reply::text("ok\n"));
  const auto hand_over = paired_rounds(program, {"bare view", QUARLE_BASELINE_PATH, {kServiceRoot}},
                                       kServiceRoot, false, rounds);
  if (!hand_over) return 1;

  std::printf("\n%-34s %12s %12s %8s %8s\n", "median", "quarle-cloud", "bare view", "ratio",
              "target");
  row("start to start page loaded", "ms", *start_page, &Sample::target_ms, 0.85);
  row("resident set (RSS), total", "MB", *start_page, &Sample::rss_mb, 0.8);
  row("proportional set (PSS), total", "MB", *start_page, &Sample::pss_mb, 0.65);
  std::printf("%-34s %12zu %12zu\n", "processes", start_page->back().program.processes,
              start_page->back().baseline.processes);
  row("start to hosted page loaded", "ms", *hand_over, &Sample::target_ms, 0.8);
  std::vector<double> via;
  for (const auto& p : *hand_over) {
    if (p.program.start_page_ms) via.push_back(p.program.target_ms - *p.program.start_page_ms);
  }
  std::printf("%-34s %9.1f ms\n", "  of which start page to hosted", median(via));
  if (const auto size = stripped_size(fs::temp_directory_path())) {
    std::printf("%-34s %9.2f MB (%zu bytes; at most 1.5 MB)\n", "stripped program",
                double(*size) / 1e6, *size);
  }
  return 0;
}
