#pragma once

// The HTTPS server that stands in for the cloud and release hosts in the sealed network: a
// libsoup server on its own thread, with replies scripted per path (and optionally per host),
// static directories, and a record of every request it saw.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error.hpp"

namespace quarle::harness {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Reply {
  int status = 200;
  Headers headers;
  std::string body;
  std::chrono::milliseconds delay{0};  // before the reply is sent
  bool never_answer = false;           // the request stays open until the host stops
  // Sends the headers (with the whole body's length) and this many bytes of the body, then
  // nothing more until the host stops: a download that stalls.
  std::optional<std::size_t> stall_after = std::nullopt;

  static Reply text(std::string body, int status = 200);
  static Reply html(std::string body);
  static Reply json(std::string body, int status = 200);
  static Reply with_status(int status);
  static Reply hang();
  static Reply stalled(std::string body, std::size_t sent);
};

struct RecordedRequest {
  std::chrono::steady_clock::time_point time;
  std::string method;
  std::string host;  // from the Host header, without a port
  std::string path;
  std::string query;  // without the '?'; empty when there is none
  Headers headers;
  std::string body;

  // The first value of a header, by case-insensitive name.
  std::optional<std::string> header(std::string_view name) const;
};

using Handler = std::function<Reply(const RecordedRequest&)>;

struct TestHostOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = 443;  // 0 picks a free port
  // Empty: $QUARLE_TEST_TLS_CERT and $QUARLE_TEST_TLS_KEY, which the sealed runner provides.
  std::filesystem::path certificate;
  std::filesystem::path key;
};

class TestHost {
 public:
  static util::Result<std::unique_ptr<TestHost>> start(TestHostOptions options = {});
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  std::uint16_t port() const;

  // Scripted replies for an exact path, for any host or for one host (which wins).
  void reply(std::string path, Reply reply);
  void reply(std::string host, std::string path, Reply reply);
  void handle(std::string path, Handler handler);
  void handle(std::string host, std::string path, Handler handler);
  // Files under `directory` answer paths under `prefix` (which ends in '/'); a path that ends in
  // '/' serves its index.html. `headers` go with every file (for example a content policy).
  void serve_directory(std::string prefix, std::filesystem::path directory, Headers headers = {});

  std::vector<RecordedRequest> requests() const;
  void clear_requests();
  // The first recorded request (seen before or during the wait) for `path` (and `host`, when
  // given), or nullopt after `timeout`.
  std::optional<RecordedRequest> wait_for_request(std::string_view path,
                                                  std::chrono::milliseconds timeout,
                                                  std::string_view host = {}) const;
  std::optional<RecordedRequest> wait_for_request(
      const std::function<bool(const RecordedRequest&)>& match,
      std::chrono::milliseconds timeout) const;

  struct State;

 private:
  explicit TestHost(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The content type the host sends for a file name.
std::string content_type_for(const std::filesystem::path& file);

}  // namespace quarle::harness
