#pragma once

// What a service command receives: the call, its arguments, where it came from and how to
// answer it. A service that has commands overrides Service::has_command and Service::invoke
// (or derives from CommandService, which keeps a table of handlers):
//
//   void Dialog::invoke(shell::Invocation call) {            // main thread
//     auto options = call.optional_arg<SaveOptions>("options");
//     if (!options) {
//       call.reply.reject(options.error().message);
//       return;
//     }
//     call.app.spawn([call, options = *options] {           // any thread from here
//       call.reply.answer(save(options));                   // a JSON value or an error
//     });
//   }
//
// Argument errors come back with the bridge's texts; a Reply that is never used rejects the
// call, so a forgotten answer cannot leave a page waiting.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "config/permission_data.hpp"
#include "shell/application.hpp"
#include "shell/channel.hpp"
#include "shell/page_link.hpp"
#include "shell/page_value.hpp"
#include "shell/uri_scheme.hpp"
#include "util/error.hpp"

namespace quarle::shell {

// What the page sent with a call: a JSON value (an argument record, as a rule) or raw bytes.
using InvokeBody = std::variant<nlohmann::json, Bytes>;

// The one outcome of a call: a result (JSON text or bytes), or an error value as JSON text.
struct Outcome {
  bool ok = true;
  PageValue value;
};

// Answers one call exactly once, from any thread. Copies answer the same call: the first answer
// wins, later ones are ignored. When the last copy goes away unanswered, the call is rejected
// with "command <name> ended without an answer".
class Reply {
 public:
  using Deliver = std::function<void(Outcome)>;
  // `command` names the call in that rejection; `deliver` runs once, on the answering thread.
  Reply(std::string command, Deliver deliver);

  void resolve(const nlohmann::json& value) const;
  void resolve_bytes(Bytes bytes) const;
  // Resolves with JSON text that a JSON writer produced (it may reach the page inside a script,
  // so never text from anywhere else).
  void resolve_serialized(JsonText json) const;
  // The page's promise rejects with this value; by rule a string holding the message.
  void reject(const nlohmann::json& error) const;
  // Resolves with the value, or rejects with the error's message.
  void answer(const util::Result<nlohmann::json>& result) const;
  bool answered() const;

 private:
  struct State;
  void send(Outcome outcome) const;
  std::shared_ptr<State> state_;
};

namespace detail {
// The JSON library's message without its "[json.exception...]" prefix.
std::string json_error_text(const std::exception& error);
// Why `value` is no integer in [min, max].
std::string integer_mismatch(const nlohmann::json& value, long double min, long double max);

template <typename T>
std::optional<T> checked_integer(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(n);
  } else if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
        (n < 0 || static_cast<std::uint64_t>(n) <=
                      static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
      return static_cast<T>(n);
    }
  }
  return std::nullopt;
}
}  // namespace detail

// One call of a service command, handed to Service::invoke on the main thread. The service
// answers through `reply`, at once or later from any thread; the whole Invocation may be moved
// or copied into the task that answers.
struct Invocation {
  std::string command;  // the name after "|", "write_file" for "plugin:fs|write_file"
  InvokeBody body;
  HeaderList headers;  // the call's request headers
  std::string window_label;
  std::string webview_label;
  config::CallOrigin origin;
  // The grants the permission check selected (empty for a command exempt from it), the scopes
  // of those that name one (in grant order), and the plug-in's global scope.
  std::vector<config::CommandGrant> grants;
  std::vector<config::Scope> command_scopes;
  std::optional<config::Scope> global_scope;
  AppHandle app;
  std::shared_ptr<PageLink> page;         // the calling web view's page
  std::shared_ptr<ChannelSink> channels;  // where channels of this page deliver
  Reply reply;

  // The first value of a header, by case-insensitive name.
  std::optional<std::string_view> header(std::string_view name) const;
  // The body as JSON, or null when the page sent bytes.
  const nlohmann::json* json() const { return std::get_if<nlohmann::json>(&body); }
  // The body as bytes, or null when the page sent JSON.
  const Bytes* bytes() const { return std::get_if<Bytes>(&body); }

  // The argument `key` of the JSON record, converted by the JSON library (from_json of T;
  // integers are range-checked). Fails with "command <cmd> missing required key <key>" when
  // absent, "invalid args `<key>` for command `<cmd>`: <reason>" when it does not convert, and
  // "command <cmd> expected a value for key <key> but the IPC call used a bytes payload" for a
  // byte body. A from_json that throws gives its message as the reason.
  template <typename T>
  util::Result<T> arg(std::string_view key) const {
    auto value = argument(key);
    if (!value) return std::unexpected(value.error());
    if (*value == nullptr) return missing(key);
    return convert<T>(**value, key);
  }
  // Like arg, but an absent or null argument is nothing rather than an error.
  template <typename T>
  util::Result<std::optional<T>> optional_arg(std::string_view key) const {
    auto value = argument(key);
    if (!value) return std::unexpected(value.error());
    if (*value == nullptr || (*value)->is_null()) return std::optional<T>();
    auto converted = convert<T>(**value, key);
    if (!converted) return std::unexpected(converted.error());
    return std::optional<T>(std::move(*converted));
  }
  // The channel the page passed as `key` ("__CHANNEL__:" + id). A value of another form fails
  // with "invalid channel value `<value>`, expected a string in the `__CHANNEL__:ID` format".
  util::Result<Channel> channel_arg(std::string_view key) const;

 private:
  // The argument's value, null when absent; an error for a byte body.
  util::Result<const nlohmann::json*> argument(std::string_view key) const;
  std::unexpected<util::Error> missing(std::string_view key) const;
  std::unexpected<util::Error> invalid(std::string_view key, const std::string& reason) const;

  template <typename T>
  util::Result<T> convert(const nlohmann::json& value, std::string_view key) const {
    std::string reason;
    try {
      if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        if (auto n = detail::checked_integer<T>(value)) return *n;
        reason = detail::integer_mismatch(value, std::numeric_limits<T>::min(),
                                          std::numeric_limits<T>::max());
      } else {
        return value.template get<T>();
      }
    } catch (const nlohmann::json::exception& e) {
      reason = detail::json_error_text(e);
    } catch (const std::exception& e) {
      reason = e.what();
    }
    return invalid(key, reason);
  }
};

}  // namespace quarle::shell
