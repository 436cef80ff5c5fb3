/*
 * Implements a command call's reply and argument readers. A Reply wraps shared State whose atomic
 * flag lets only the first answer through. When the last copy goes away unanswered, the destructor
 * rejects with a message naming the command. Invocation's helpers read keys from the JSON argument
 * record, build uniform error texts, and turn "__CHANNEL__:" strings into Channels bound to the
 * call's sink.
 */
#include "shell/invocation.hpp"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <exception>
#include <utility>

namespace quarle::shell {
namespace {

constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII A–Z is folded; other bytes must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A short form of a value for messages.
std::string describe(const nlohmann::json& value) {
  std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Texts over 64 bytes are cut to 61 plus "...", so a 100-byte dump becomes 64 bytes.
  if (text.size() > 64) text = text.substr(0, 61) + "...";
  return text;
}

}  // namespace

struct Reply::State {
  State(std::string c, Deliver d) : command(std::move(c)), deliver(std::move(d)) {}
  ~State() {
    // The exchange both checks and marks the flag, so an answer sent earlier suppresses this
    // rejection.
    if (answered.exchange(true)) return;
    try {
      const nlohmann::json message = "command " + command + " ended without an answer";
      deliver(Outcome{false, JsonText{message.dump()}});
    } catch (...) {
      // A destructor must not throw, so a failing deliver is only reported on standard error.
      std::fprintf(stderr, "answering an abandoned call failed\n");
    }
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  std::string command;
  Deliver deliver;
  std::atomic<bool> answered{false};
};

Reply::Reply(std::string command, Deliver deliver)
    : state_(std::make_shared<State>(std::move(command), std::move(deliver))) {}

void Reply::send(Outcome outcome) const {
  // Only the first answer gets past the flag, so `deliver` is never used twice.
  if (state_->answered.exchange(true)) return;
  state_->deliver(std::move(outcome));
}

void Reply::resolve(const nlohmann::json& value) const {
  send(Outcome{true,
               JsonText{value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)}});
}

void Reply::resolve_serialized(JsonText json) const {
  send(Outcome{true, std::move(json)});
}

void Reply::resolve_bytes(Bytes bytes) const {
  send(Outcome{true, std::move(bytes)});
}

void Reply::reject(const nlohmann::json& error) const {
  send(Outcome{false,
               JsonText{error.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)}});
}

void Reply::answer(const util::Result<nlohmann::json>& result) const {
  if (result) {
    resolve(*result);
  } else {
    reject(result.error().message);
  }
}

bool Reply::answered() const {
  return state_->answered.load();
}

namespace detail {

std::string json_error_text(const std::exception& error) {
  std::string_view text = error.what();
  // Strips the library's bracketed prefix up to "] ", keeping only the message; other texts pass
  // unchanged.
  if (text.starts_with("[json.exception.")) {
    if (const auto end = text.find("] "); end != std::string_view::npos)
      text.remove_prefix(end + 2);
  }
  return std::string(text);
}

std::string integer_mismatch(const nlohmann::json& value, long double min, long double max) {
  char range[96];
  std::snprintf(range, sizeof range, "an integer from %.0Lf to %.0Lf", min, max);
  // A number outside the range is an invalid value and anything else an invalid type. For example,
  // 300 with 0 to 255 gives "invalid value: 300, expected an integer from 0 to 255".
  return std::string(value.is_number() ? "invalid value: " : "invalid type: ") + describe(value) +
         ", expected " + range;
}

}  // namespace detail

std::optional<std::string_view> Invocation::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // Header names compare without case, and the first matching header wins.
    if (equal_ignoring_case(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

util::Result<const nlohmann::json*> Invocation::argument(std::string_view key) const {
  const nlohmann::json* record = json();
  // A null record means the call carried bytes, which is an error rather than a missing key.
  if (record == nullptr) {
    return util::fail("command " + command + " expected a value for key " + std::string(key) +
                      " but the IPC call used a bytes payload");
  }
  // A record that is not an object reports every key as absent.
  if (!record->is_object()) return nullptr;
  const auto it = record->find(key);
  return it == record->end() ? nullptr : &*it;
}

std::unexpected<util::Error> Invocation::missing(std::string_view key) const {
  return util::fail("command " + command + " missing required key " + std::string(key));
}

std::unexpected<util::Error> Invocation::invalid(std::string_view key,
                                                 const std::string& reason) const {
  return util::fail("invalid args `" + std::string(key) + "` for command `" + command +
                    "`: " + reason);
}

util::Result<Channel> Invocation::channel_arg(std::string_view key) const {
  auto value = argument(key);
  if (!value) return std::unexpected(value.error());
  if (*value == nullptr) return missing(key);
  const nlohmann::json& v = **value;
  if (v.is_string()) {
    const auto& text = v.get_ref<const std::string&>();
    // The prefix must be followed by at least one character.
    if (text.starts_with(kChannelPrefix) && text.size() > kChannelPrefix.size()) {
      const char* first = text.data() + kChannelPrefix.size();
      const char* last = text.data() + text.size();
      std::uint32_t id = 0;
      const auto [end, ec] = std::from_chars(first, last, id);
      // The rest must be decimal digits fitting 32 bits: "__CHANNEL__:12x" or an overflowing id
      // falls through to the format error.
      if (ec == std::errc() && end == last) {
        if (!channels) return util::fail("command " + command + " cannot reach a page channel");
        return Channel(channels, id);
      }
    }
  }
  // Strings are shown as they are; other values are shown in their shortened dumped form.
  const std::string shown = v.is_string() ? v.get<std::string>() : describe(v);
  return util::fail("invalid channel value `" + shown + "`, expected a string in the `" +
                    std::string(kChannelPrefix) + "ID` format");
}

}  // namespace quarle::shell
