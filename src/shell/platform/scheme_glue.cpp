#include "shell/platform/scheme_glue.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>

#include "shell/main_thread.hpp"
#include "shell/platform/stream_reader.hpp"
#include "util/gobject_ptr.hpp"

namespace quarle::shell {
namespace {

constexpr char kLabelKey[] = "quarle-web-view-label";

// Holds the WebKit request until it is answered. Finishing and releasing happen on the main
// thread only: WebKit's request objects are not thread-safe.
class WebKitSink final : public SchemeResponder::Sink {
 public:
  explicit WebKitSink(WebKitURISchemeRequest* request)
      : request_(util::GObjectPtr<WebKitURISchemeRequest>::ref(request)) {}

  ~WebKitSink() override {
    if (!request_) return;
    // Dropped without an answer: fail the request so the page does not wait forever.
    post_to_main([request = std::move(request_)] {
      util::GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "no response"));
      webkit_uri_scheme_request_finish_error(request.get(), error.get());
    });
  }
  WebKitSink(const WebKitSink&) = delete;
  WebKitSink& operator=(const WebKitSink&) = delete;

  void finish(SchemeResponse response) override {
    post_to_main([request = std::move(request_), response = std::move(response)]() mutable {
      finish_on_main(request.get(), std::move(response));
    });
  }

 private:
  static void finish_on_main(WebKitURISchemeRequest* request, SchemeResponse response) {
    const auto size = static_cast<gint64>(response.body.size());
    auto data = std::make_unique<std::vector<std::uint8_t>>(std::move(response.body));
    auto* bytes_data = data.get();
    util::GBytesPtr bytes(g_bytes_new_with_free_func(
        bytes_data->data(), bytes_data->size(),
        [](gpointer p) {
          std::unique_ptr<std::vector<std::uint8_t>>(static_cast<std::vector<std::uint8_t>*>(p));
        },
        data.release()));
    auto stream =
        util::GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto reply = util::GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(reply.get(), guint(response.status), nullptr);
    // WebKit takes the header object; it must be a response-header set.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
      if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
        webkit_uri_scheme_response_set_content_type(reply.get(), value.c_str());
      }
    }
    webkit_uri_scheme_response_set_http_headers(reply.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, reply.get());
  }

  util::GObjectPtr<WebKitURISchemeRequest> request_;
};

// The request without its body: method, URI, headers and the label of the asking web view.
SchemeRequest describe(WebKitURISchemeRequest* request) {
  SchemeRequest r;
  r.uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  r.method = method != nullptr ? method : "GET";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value))
      r.headers.emplace_back(name, value);
  }
  if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
    if (const auto* label =
            static_cast<const std::string*>(g_object_get_data(G_OBJECT(view), kLabelKey))) {
      r.web_view_label = *label;
    }
  }
  return r;
}

// The body's announced length, 0 when unknown; only a hint for sizing the buffer.
std::size_t content_length(const SchemeRequest& r) {
  for (const auto& [name, value] : r.headers) {
    if (g_ascii_strcasecmp(name.c_str(), "Content-Length") != 0) continue;
    guint64 length = 0;
    if (g_ascii_string_to_unsigned(value.c_str(), 10, 0, G_MAXSIZE, &length, nullptr))
      return std::size_t(std::min<guint64>(length, guint64{1} << 31));
  }
  return 0;
}

using SharedHandler = std::shared_ptr<const SchemeHandler>;

void hand_on(const SharedHandler& handler, WebKitURISchemeRequest* request, SchemeRequest r) {
  try {
    (*handler)(std::move(r), SchemeResponder(std::make_shared<WebKitSink>(request)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "scheme handler failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "scheme handler failed\n");
  }
}

// A body that could not be read whole is answered here; the handler never sees the request.
void answer_read_error(WebKitURISchemeRequest* request, const util::Error& error) {
  SchemeResponse response;
  response.status = 500;
  response.headers.emplace_back("Content-Type", "text/plain");
  response.body.assign(error.message.begin(), error.message.end());
  SchemeResponder(std::make_shared<WebKitSink>(request)).respond(std::move(response));
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const SharedHandler handler = *static_cast<SharedHandler*>(data);
  try {
    SchemeRequest described = describe(request);
    auto body =
        util::GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!body) {
      hand_on(handler, request, std::move(described));
      return;
    }
    // A body that is whole in memory is taken at once; the rest of any other is read without
    // blocking the main thread, and the request goes on once it is whole.
    const std::size_t size_hint = content_length(described);
    auto ready = read_ready(body.get(), size_hint);
    if (!ready) {
      answer_read_error(request, ready.error());
      return;
    }
    if (ready->complete) {
      described.body = std::move(ready->bytes);
      hand_on(handler, request, std::move(described));
      return;
    }
    read_to_end_async(
        std::move(body),
        [handler, held = util::GObjectPtr<WebKitURISchemeRequest>::ref(request),
         described = std::move(described)](util::Result<std::vector<std::uint8_t>> bytes) mutable {
          if (!bytes) {
            answer_read_error(held.get(), bytes.error());
            return;
          }
          described.body = std::move(*bytes);
          hand_on(handler, held.get(), std::move(described));
        },
        std::move(ready->bytes), size_hint);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "scheme request failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "scheme request failed\n");
  }
}

void delete_handler(gpointer data) {
  std::unique_ptr<SharedHandler>(static_cast<SharedHandler*>(data));
}

}  // namespace

void register_scheme(WebKitWebContext* context, const std::string& scheme, SchemeHandler handler) {
  // Requests whose body is still being read keep the handler alive past the context.
  auto holder =
      std::make_unique<SharedHandler>(std::make_shared<const SchemeHandler>(std::move(handler)));
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, holder.release(),
                                         delete_handler);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void set_web_view_label(WebKitWebView* view, const std::string& label) {
  g_object_set_data_full(
      G_OBJECT(view), kLabelKey, std::make_unique<std::string>(label).release(),
      [](gpointer p) { std::unique_ptr<std::string>(static_cast<std::string*>(p)); });
}

}  // namespace quarle::shell
