#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quarle::shell {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request of a web view to a custom scheme.
struct SchemeRequest {
  std::string uri;
  std::string method;
  HeaderList headers;
  std::vector<std::uint8_t> body;
  std::string web_view_label;
};

// The answer; a "Content-Type" entry of `headers` also sets the response's content type.
struct SchemeResponse {
  int status = 200;
  HeaderList headers;
  std::vector<std::uint8_t> body;
};

// Answers one request exactly once, from any thread; the answer reaches WebKit on the main
// thread. A responder dropped without answering fails the request.
class SchemeResponder {
 public:
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void finish(SchemeResponse response) = 0;
  };

  explicit SchemeResponder(std::shared_ptr<Sink> sink) : sink_(std::move(sink)) {}

  void respond(SchemeResponse response) {
    if (auto sink = std::exchange(sink_, nullptr)) sink->finish(std::move(response));
  }

 private:
  std::shared_ptr<Sink> sink_;
};

// Called on the main thread for every request of the scheme; may answer later, elsewhere.
using SchemeHandler = std::function<void(SchemeRequest, SchemeResponder)>;

}  // namespace quarle::shell
