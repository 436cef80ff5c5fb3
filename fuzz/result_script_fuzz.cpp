// Result scripts and channel message scripts, run in JavaScriptCore: for any JSON text, the value
// that the script hands to the page's callback is the value that JSON.parse gives for the text.
// Inputs that are not JSON are skipped. The first byte chooses a short literal or the JSON.parse
// form for long texts.
#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fuzz_input.hpp"
#include "web/result_script.hpp"

namespace {

// One JavaScript context for the whole run, with the page's callback runner in place: it keeps
// JSON.stringify of the value it is given.
class Engine {
 public:
  Engine() : context_(JSGlobalContextCreate(nullptr)) {
    run(R"(var window = globalThis; var delivered;
           window.__QUARLE_INTERNALS__ = {runCallback(id, value) {
             delivered = JSON.stringify(value); }};)");
  }
  ~Engine() { JSGlobalContextRelease(context_); }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The string value of the script's result, nothing when it throws or is not a string.
  std::optional<std::string> run(const std::string& script) {
    JSStringRef source = JSStringCreateWithUTF8CString(script.c_str());
    JSValueRef exception = nullptr;
    const JSValueRef value = JSEvaluateScript(context_, source, nullptr, nullptr, 0, &exception);
    JSStringRelease(source);
    if (exception != nullptr || value == nullptr || !JSValueIsString(context_, value)) {
      return std::nullopt;
    }
    JSStringRef text = JSValueToStringCopy(context_, value, nullptr);
    std::string out(JSStringGetMaximumUTF8CStringSize(text), '\0');
    out.resize(JSStringGetUTF8CString(text, out.data(), out.size()) - 1);
    JSStringRelease(text);
    return out;
  }

  // A string literal of `text` for a script, through JSON (the engine's own reading of JSON).
  static std::string quoted(std::string_view text) {
    std::string out = "\"";
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (byte < 0x20) {
        out += "\\u00";
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
      } else {
        out += c;
      }
    }
    return out + "\"";
  }

 private:
  JSGlobalContextRef context_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // JavaScriptCore keeps memory for every script a context has run, so a long run in one
  // context would grow without bound: a fresh context every few thousand inputs. The last one is
  // kept until exit, whose teardown is not the subject here.
  static constexpr int kInputsPerEngine = 20000;
  static std::unique_ptr<Engine>& current = *new std::unique_ptr<Engine>;
  static int inputs = 0;
  if (!current || ++inputs % kInputsPerEngine == 0) current = std::make_unique<Engine>();
  Engine& engine = *current;
  if (size == 0) return 0;
  std::string json(quarle::fuzz::text(data + 1, size - 1));
  // JavaScriptCore reads scripts as UTF-8 C strings.
  if (json.find('\0') != std::string::npos) return 0;
  // Long enough to take the JSON.parse form when the first byte is odd.
  if ((data[0] & 1) != 0 && (json.starts_with('{') || json.starts_with('['))) {
    json.append(
        quarle::web::kLiteralJsonLimit + 1 - std::min(json.size(), quarle::web::kLiteralJsonLimit),
        ' ');
  }
  const auto expected =
      engine.run("(() => { try { return JSON.stringify(JSON.parse(" + Engine::quoted(json) +
                 ")); } catch (e) { return undefined; } })()");
  if (!expected) return 0;
  const auto delivered =
      engine.run("delivered = undefined; " + quarle::web::result_script(7, json) + "; delivered");
  if (!delivered) quarle::fuzz::property_failed("a result script runs and delivers a value");
  quarle::fuzz::check(*delivered == *expected, "a result script delivers the value of its JSON");

  // A channel message with its index delivers {message, index} with the same value.
  const quarle::shell::PageValue message = quarle::shell::JsonText{json};
  const auto wrapped =
      engine.run("delivered = undefined; " + quarle::web::channel_message_script(7, 5, message) +
                 "; delivered");
  if (!wrapped) quarle::fuzz::property_failed("a channel message script runs");
  quarle::fuzz::check(*wrapped == R"({"message":)" + *expected + R"(,"index":5})",
                      "a channel message delivers the value of its JSON with its index");
  return 0;
}
