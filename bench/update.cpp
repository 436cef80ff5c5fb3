// Update benchmark: the updater's signature verification of a 256 MiB package held in memory
// (as the program holds it) against `minisign -V` on the same file and signature (prehashed and
// legacy), and its download of that package from the loopback release host against
// `curl -o /dev/null`. Both downloads run as child processes of the same kind, so process start
// and TLS set-up count for both. Prints times, rates, ratios and the download's peak memory;
// asserts nothing.
//
//   update [RUNS]     (default 3; the median run counts)

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "harness/release_signing.hpp"
#include "harness/sealed.hpp"
#include "harness/test_host.hpp"
#include "update/minisign.hpp"
#include "update/updater.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace harness = quarle::harness;
namespace up = quarle::update;

constexpr std::size_t kPackageSize = std::size_t{256} << 20;
constexpr double kMiB = 1024.0 * 1024.0;
const std::string kPackageUrl = std::string("https://") + QUARLE_RELEASE_HOST_VALUE + "/package";

double now_s() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A process's peak resident set in kB (VmHWM), 0 when it cannot be read.
long peak_kb_of(const std::string& status_file) {
  std::ifstream in(status_file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

struct ChildRun {
  double seconds = 0;
  long peak_kb = 0;  // the child's maximum resident set
  bool ok = false;
};

// Runs a program to its end with its output discarded, timing it and taking its peak memory.
ChildRun run_child(const std::vector<std::string>& args, const char* output = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ChildRun run;
  const double start = now_s();
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  // The peak memory is sampled while the child runs (its rusage would count this process's
  // memory, which it started from).
  const std::string status_file = "/proc/" + std::to_string(pid) + "/status";
  int status = 0;
  while (true) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return run;
    run.peak_kb = std::max(run.peak_kb, peak_kb_of(status_file));
    const timespec tick{0, 5'000'000};
    nanosleep(&tick, nullptr);
  }
  run.seconds = now_s() - start;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// Child mode: the updater's download of the package into memory.
int fetch(const char* url) {
  up::UpdateOffer offer;
  offer.package_url = url;
  offer.user_agent = "quarle-updater/bench";
  const auto body = up::download_package(offer, {}, {});
  if (!body) {
    std::fprintf(stderr, "download failed: %s\n", body.error().message.c_str());
    return 1;
  }
  if (body->size() != kPackageSize) return 1;
  // Reported exactly by the child itself, as the parent's sampling may miss the last moments.
  std::printf("%ld\n", peak_kb_of("/proc/self/status"));
  return 0;
}

std::string read_file(const fs::path& path) {
  std::string bytes(fs::file_size(path), '\0');
  std::ifstream(path, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--fetch") return fetch(argv[2]);
  if (!harness::inside_sealed_run()) {
    harness::run_self_sealed(argc, argv, QUARLE_SEALED_RUN, QUARLE_RELEASE_HOST_VALUE);
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

  // The package (pseudo-random bytes) and its two signatures, on the sealed run's memory
  // file system.
  const fs::path dir = fs::temp_directory_path() / "bench-update";
  fs::create_directories(dir);
  const fs::path package = dir / "package";
  {
    std::string bytes(kPackageSize, '\0');
    std::mt19937_64 random(42);
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
      const auto word = random();
      std::memcpy(bytes.data() + i, &word, 8);
    }
    std::ofstream(package, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  const auto key = harness::make_signing_key(dir, "bench");
  if (!key) {
    std::fprintf(stderr, "minisign: %s\n", key.error().message.c_str());
    return 1;
  }

  std::printf("Update benchmark: %.0f MiB package, median of %d runs\n\n", kPackageSize / kMiB,
              runs);
  std::printf("%-34s %10s %10s %9s %8s\n", "verification", "updater", "minisign", "updater",
              "ratio");

  for (const bool legacy : {false, true}) {
    const fs::path sig_path = dir / (legacy ? "legacy.minisig" : "prehashed.minisig");
    auto signature =
        harness::sign_release_file(*key, package, "timestamp:1\tversion:1.4.0", legacy);
    if (!signature) {
      std::fprintf(stderr, "minisign: %s\n", signature.error().message.c_str());
      return 1;
    }
    fs::rename(package.string() + ".minisig", sig_path);
    const std::string pubkey = key->pubkey();

    std::vector<double> ours;
    std::vector<double> theirs;
    for (int i = 0; i < runs; ++i) {
      const std::string bytes = read_file(package);
      const double start = now_s();
      const auto ok = up::verify_update_signature(
          pubkey, *signature,
          std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "1.4.0",
          true);
      const double end = now_s();
      if (!ok) {
        std::fprintf(stderr, "verification failed: %s\n", ok.error().message.c_str());
        return 1;
      }
      ours.push_back(end - start);
      const auto cli = run_child({"minisign", "-V", "-q", "-p", key->public_key.string(), "-m",
                                  package.string(), "-x", sig_path.string()});
      if (!cli.ok) {
        std::fprintf(stderr, "minisign -V failed\n");
        return 1;
      }
      theirs.push_back(cli.seconds);
    }
    const double t_ours = median(ours);
    const double t_cli = median(theirs);
    const char* label = legacy ? "legacy (Ed)" : "prehashed (ED)";
    std::printf("%-34s %7.1f ms %7.1f ms %5.0f MB/s %8.2f\n", label, t_ours * 1e3, t_cli * 1e3,
                kPackageSize / kMiB / t_ours, t_ours / t_cli);
  }

  // The release host on loopback, under its real name, with the package in memory.
  auto host = harness::TestHost::start();
  if (!host) {
    std::fprintf(stderr, "release host: %s\n", host.error().message.c_str());
    return 1;
  }
  (*host)->reply(
      "/package",
      harness::Reply{200, {{"Content-Type", "application/octet-stream"}}, read_file(package)});

  std::vector<double> ours;
  std::vector<double> theirs;
  long ours_peak = 0;
  long curl_peak = 0;
  char self[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  for (int i = 0; i < runs; ++i) {
    const fs::path report = dir / "fetch-peak";
    auto mine = run_child({self, "--fetch", kPackageUrl}, report.c_str());
    mine.peak_kb = std::max(mine.peak_kb, std::atol(read_file(report).c_str()));
    const auto cli = run_child({"curl", "-sS", "-o", "/dev/null", kPackageUrl});
    if (!mine.ok || !cli.ok) {
      std::fprintf(stderr, "download failed (updater %s, curl %s)\n", mine.ok ? "ok" : "failed",
                   cli.ok ? "ok" : "failed");
      return 1;
    }
    ours.push_back(mine.seconds);
    theirs.push_back(cli.seconds);
    ours_peak = std::max(ours_peak, mine.peak_kb);
    curl_peak = std::max(curl_peak, cli.peak_kb);
  }
  const double t_ours = median(ours);
  const double t_cli = median(theirs);
  std::printf("\n%-34s %10s %10s %9s %8s\n", "download (process start to end)", "updater", "curl",
              "updater", "ratio");
  std::printf("%-34s %7.1f ms %7.1f ms %5.0f MB/s %8.2f\n", "256 MiB over HTTPS on loopback",
              t_ours * 1e3, t_cli * 1e3, kPackageSize / kMiB / t_ours, t_ours / t_cli);
  std::printf("%-34s %7.1f MB %7.1f MB\n", "peak resident memory (VmHWM)", ours_peak / 1024.0,
              curl_peak / 1024.0);
  std::printf(
      "\nThe updater holds the whole package in memory until it is verified (nothing unverified\n"
      "reaches the disk): its peak is about the package size plus the process itself, where\n"
      "curl streams to /dev/null.\n");
  std::printf("\ntargets: verification ratio <= 1.10, download ratio <= 1.20\n");
  fs::remove_all(dir);
  return 0;
}
