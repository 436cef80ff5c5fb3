/*
 * Performs one HTTP(S) GET with libcurl and streams the response to the caller's handlers. The
 * header, body and progress callbacks share one Transfer on http_get's stack. Header lines track
 * the latest response's Content-Length, and the first body chunk reports the head through on_head
 * before chunks go to on_chunk. Progress checks the cancel token. A declining handler, an
 * exception or a cancellation aborts the transfer from its callback, and http_get turns the
 * recorded reason into its result.
 */
#include "update/http_client.hpp"

#include <curl/curl.h>

#include <charconv>
#include <memory>
#include <mutex>

namespace quarle::update {
namespace {

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// curl_global_init runs once even when threads race on the first call; its outcome is kept and
// returned every time.
bool curl_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

// Header values arrive with the line ending, so trailing CR and LF go too: " 42\r\n" gives "42".
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

struct Transfer {
  CURL* curl = nullptr;
  const HttpGetHandlers* handlers = nullptr;
  const CancelToken* cancel = nullptr;
  std::optional<std::uint64_t> content_length;  // of the response being received
  bool head_sent = false;
  bool stopped_by_head = false;  // on_head declined the body
  bool stopped_by_chunk = false;
  HttpResponseHead head;

  // The head is marked sent before on_head runs, so it is reported at most once; with no on_head
  // handler the body is wanted.
  bool send_head() {
    head_sent = true;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    head = HttpResponseHead{status, content_length};
    return !handlers->on_head || handlers->on_head(head);
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      self->content_length.reset();  // a new response (after a redirect or a 1xx)
    } else if (const auto colon = line.find(':');
               colon != std::string_view::npos &&
               iequals(line.substr(0, colon), "Content-Length")) {
      // A value that does not parse leaves the length unknown instead of keeping an older one.
      self->content_length = parse_content_length(trim(line.substr(colon + 1)));
    }
    // Returning the full length tells curl that the line was consumed; any other value aborts the
    // transfer.
    return size * count;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    try {
      if (!self->head_sent && !self->send_head()) {
        self->stopped_by_head = true;
        // Returning 0 makes curl end the transfer with a write error; http_get tells the cause
        // from the flags set here.
        return 0;
      }
      const std::span<const std::uint8_t> chunk(reinterpret_cast<const std::uint8_t*>(data),
                                                size * count);
      if (self->handlers->on_chunk && !self->handlers->on_chunk(chunk)) {
        self->stopped_by_chunk = true;
        return 0;
      }
      return size * count;
    } catch (...) {
      self->stopped_by_chunk = true;
      return 0;
    }
  }

  static int on_progress(void* user, curl_off_t /*dltotal*/, curl_off_t /*dlnow*/,
                         curl_off_t /*ultotal*/, curl_off_t /*ulnow*/) {
    const auto* self = static_cast<Transfer*>(user);
    // A non-zero return aborts the transfer; a null token never cancels.
    return cancelled(*self->cancel) ? 1 : 0;
  }
};

}  // namespace

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  // One leading plus is accepted, and the rest must be all digits within range: "+42" gives 42,
  // while "", "4 2", "-1" and a value above 2^64-1 give nullopt.
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc{} || end != value.data() + value.size()) return std::nullopt;
  return n;
}

util::Result<HttpResponseHead> http_get(const HttpGetRequest& request,
                                        const HttpGetHandlers& handlers) {
  if (!curl_ready()) return util::fail("the HTTP client could not be initialised");
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return util::fail("the HTTP client could not be initialised");
  CURL* c = curl.get();

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  const std::string accept = "Accept: " + request.accept;
  headers.reset(curl_slist_append(nullptr, accept.c_str()));
  if (!headers) return util::fail("out of memory");

  Transfer transfer;
  transfer.curl = c;
  transfer.handlers = &handlers;
  transfer.cancel = &request.cancel;
  char error_buffer[CURL_ERROR_SIZE] = {};
  // HTTP(S) only, for the URL and its redirects: a manifest cannot point the client at a local
  // file or another protocol.
  const char* protocols = "http,https";

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 512L * 1024L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, request.tls.accept_invalid_certs ? 0L : 1L);
  // 2 makes libcurl check the certificate's name against the host; 0 turns the check off.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, request.tls.accept_invalid_hostnames ? 0L : 2L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  // Progress reporting must be on for the transfer-info callback, and with it the cancel check, to
  // run.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

  const CURLcode code = curl_easy_perform(c);
  // A body declined by on_head counts as success and returns the head, not a write error.
  if (transfer.stopped_by_head) return transfer.head;
  // This is checked before the curl code, since a cancellation surfaces as an aborted-by-callback
  // error.
  if (cancelled(request.cancel)) return util::fail("the request was cancelled");
  if (code != CURLE_OK) {
    const std::string message = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
    // Causes go from the most specific: a refused chunk, then a failure after the head, then one
    // before any body.
    if (transfer.stopped_by_chunk) return util::fail("the response body could not be kept");
    if (transfer.head_sent) return util::fail("error reading a body from connection: " + message);
    return util::fail("error sending request for url (" + request.url + "): " + message);
  }
  // A response without a body: the head is reported now.
  if (!transfer.head_sent && !transfer.send_head()) return transfer.head;
  return transfer.head;
}

}  // namespace quarle::update
