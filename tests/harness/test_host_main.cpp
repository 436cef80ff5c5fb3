// quarle-test-host: serves a directory as the cloud host on 127.0.0.1:443 until interrupted,
// logging each request. Run it inside sealed-run, which provides the certificate:
//
//   sealed-run --host cloud.quarle.app -- sh -c 'quarle-test-host tests/demo & quarle-cloud'

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "harness/test_host.hpp"

namespace {

using namespace std::chrono_literals;
using quarle::harness::Reply;

// The policy the hosted application is served with: no inline script or style.
constexpr const char* kContentPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; frame-src https:; object-src 'none'; base-uri 'none'";

int usage() {
  std::fprintf(stderr, "usage: quarle-test-host [--address IP] [--port N] DIRECTORY\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  quarle::harness::TestHostOptions options;
  std::filesystem::path directory;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--port" && i + 1 < argc) {
      options.port = static_cast<std::uint16_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--address" && i + 1 < argc) {
      options.address = argv[++i];
    } else if (arg.starts_with("-") || !directory.empty()) {
      return usage();
    } else {
      directory = arg;
    }
  }
  if (directory.empty() || !std::filesystem::is_directory(directory)) return usage();

  // Block the stop signals before the server thread starts, then take them here.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  auto host = quarle::harness::TestHost::start(options);
  if (!host) {
    std::fprintf(stderr, "quarle-test-host: %s\n", host.error().message.c_str());
    return 1;
  }
  (*host)->reply("/healthz", Reply::text("ok\n"));
  (*host)->serve_directory("/", std::filesystem::absolute(directory),
                           {{"Content-Security-Policy", kContentPolicy}});
  std::printf("quarle-test-host: serving %s on https://%s:%u/\n", directory.c_str(),
              options.address.c_str(), unsigned((*host)->port()));
  std::fflush(stdout);

  std::size_t logged = 0;
  const timespec tick{0, 200'000'000};
  for (;;) {
    const int signo = sigtimedwait(&stop, nullptr, &tick);
    const auto requests = (*host)->requests();
    for (; logged < requests.size(); ++logged) {
      const auto& r = requests[logged];
      std::printf("%s https://%s%s%s%s\n", r.method.c_str(), r.host.c_str(), r.path.c_str(),
                  r.query.empty() ? "" : "?", r.query.c_str());
    }
    std::fflush(stdout);
    if (signo > 0) break;
  }
  return 0;
}
