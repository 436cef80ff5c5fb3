/*
 * Parses the option records of the file-system commands into flag structs and checks the bytes a
 * write sends. write_file_flags takes the options as header text, while file_open_flags takes them
 * as parsed JSON. Both accept null as all defaults, require a record otherwise, and read each
 * member through Members, which keeps only the first error. bytes_to_write turns an array of
 * integers into bytes.
 */
#include "services/fs_options.hpp"

#include <string>

#include "shell/invocation.hpp"

namespace quarle::services {
namespace {

using nlohmann::json;

// 07777 in octal covers the permission bits plus the setuid, setgid and sticky bits.
constexpr unsigned kMaxMode = 07777;

// Reads the optional members of an option record; a wrong type or value stops with its reason.
class Members {
 public:
  explicit Members(const json& record) : record_(record) {}

  void flag(const char* key, bool& out) {
    const json* v = find(key);
    if (v == nullptr) return;
    if (!v->is_boolean()) {
      fail(std::string("invalid type for `") + key + "`: expected a boolean, found " +
           v->type_name());
      return;
    }
    out = v->get<bool>();
  }

  void mode(unsigned& out) {
    const json* v = find("mode");
    if (v == nullptr) return;
    const auto n = shell::detail::checked_integer<std::uint32_t>(*v);
    // The mode must be an integer from 0 to 07777 (4095). For example, 420 (octal 644) passes and
    // 4096 fails.
    if (!n || *n > kMaxMode) {
      fail("invalid mode: " + shell::detail::integer_mismatch(*v, 0, kMaxMode));
      return;
    }
    out = *n;
  }

  void base_dir(std::optional<BaseDir>& out) {
    const json* v = find("baseDir");
    if (v == nullptr) return;
    auto dir = base_dir_from_json(*v);
    if (!dir) {
      // The message from base_dir_from_json is passed on unchanged, listing the accepted numbers.
      fail(dir.error().message);
      return;
    }
    out = *dir;
  }

  const std::optional<std::string>& error() const { return error_; }

 private:
  const json* find(const char* key) const {
    // Once an error is recorded, every later lookup finds nothing. That skips the remaining
    // members and keeps the first reason as the one reported.
    if (error_) return nullptr;
    const auto it = record_.find(key);
    if (it == record_.end() || it->is_null()) return nullptr;
    return &*it;
  }
  void fail(std::string reason) { error_ = std::move(reason); }

  const json& record_;
  std::optional<std::string> error_;
};

util::Result<void> expect_record(const json& options) {
  if (!options.is_object())
    return util::fail(std::string("invalid type: ") + options.type_name() + ", expected a record");
  return {};
}

}  // namespace

util::Result<WriteFileFlags> write_file_flags(std::optional<std::string_view> header) {
  WriteFileFlags flags;
  // Absent, "null" and "undefined" headers all mean defaults and are never parsed.
  if (!header || *header == "null" || *header == "undefined") return flags;
  // With exceptions off, malformed JSON yields a discarded value instead of throwing.
  json options = json::parse(*header, nullptr, false);
  if (options.is_discarded()) return util::fail("the options are not JSON");
  // Text such as " null " with spaces is not caught by the string comparison above and arrives
  // here as JSON null.
  if (options.is_null()) return flags;
  if (auto ok = expect_record(options); !ok) return std::unexpected(ok.error());
  Members m(options);
  m.flag("append", flags.append);
  m.flag("create", flags.create);
  m.flag("createNew", flags.create_new);
  m.mode(flags.mode);
  m.base_dir(flags.base_dir);
  if (const auto& error = m.error()) return util::fail(*error);
  return flags;
}

util::Result<FileOpenFlags> file_open_flags(const json& options) {
  FileOpenFlags flags;
  if (options.is_null()) return flags;
  if (auto ok = expect_record(options); !ok) return std::unexpected(ok.error());
  Members m(options);
  m.flag("read", flags.read);
  m.flag("write", flags.write);
  m.flag("append", flags.append);
  m.flag("truncate", flags.truncate);
  m.flag("create", flags.create);
  m.flag("createNew", flags.create_new);
  m.mode(flags.mode);
  m.base_dir(flags.base_dir);
  if (const auto& error = m.error()) return util::fail(*error);
  return flags;
}

util::Result<shell::Bytes> bytes_to_write(const json& body) {
  if (!body.is_array()) return util::fail("unexpected invoke body");
  shell::Bytes bytes;
  bytes.reserve(body.size());
  for (const json& element : body) {
    // Non-integers such as 1.5 or "a" get the generic message. Integers that fail the byte check
    // are named in the message.
    if (!element.is_number_integer()) return util::fail("unexpected invoke body");
    const auto byte = shell::detail::checked_integer<std::uint8_t>(element);
    if (!byte) return util::fail("invalid byte in the data to write: " + element.dump());
    bytes.push_back(*byte);
  }
  return bytes;
}

}  // namespace quarle::services
