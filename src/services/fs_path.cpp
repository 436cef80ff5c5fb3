/*
 * Turns the paths that pages send into plain paths and finds where a write would land.
 * path_from_header percent-decodes a header and passes it to path_from_page, which keeps a plain
 * path as it is or unwraps a "file:" URL. Decoded text must come back unchanged from a lossy UTF-8
 * conversion. write_target resolves only the folder and keeps the last component as given.
 */
#include "services/fs_path.hpp"

#include <utility>

#include "util/percent_encoding.hpp"
#include "util/url.hpp"
#include "util/utf8.hpp"

namespace quarle::services {
namespace {

bool valid_utf8(std::string_view text) {
  // Text passes only if the lossy conversion replaced nothing.
  return util::utf8_lossy(text) == text;
}

}  // namespace

std::filesystem::path write_target(std::string_view path) {
  const std::filesystem::path given(path);
  // A relative path has no fixed folder, so it yields the empty path, which FsScope::allows
  // refuses.
  if (!given.is_absolute()) return {};
  const auto name = given.filename();
  // "/a/b/" has an empty filename and "/a/.." has "..", so there is no last component to keep; the
  // whole path is resolved.
  if (name.empty() || name == "." || name == "..") return resolved_path(path);
  // For "/d/f" with /d a link to /e, the target is "/e/f", even if f is itself a link.
  auto folder = resolved_path(given.parent_path().native());
  if (folder.empty()) return {};
  return folder / name;
}

util::Result<std::string> path_from_header(std::optional<std::string_view> header) {
  if (!header) return util::fail("missing file path");
  std::string decoded = util::percent_decode(*header);
  if (!valid_utf8(decoded)) return util::fail("path is not a valid UTF-8");
  return path_from_page(std::move(decoded));
}

util::Result<std::string> path_from_page(std::string text) {
  if (!text.starts_with("file:")) return text;
  auto url = util::Url::parse(text);
  if (!url || url->scheme() != "file") return util::fail("invalid file URL: " + text);
  const auto& host = url->host();
  if (host && !host->empty() && *host != "localhost")
    return util::fail("file URL with a host other than localhost: " + text);
  // The pathname is decoded here, e.g. "/a%20b" becomes "/a b".
  std::string path = util::percent_decode(url->pathname());
  if (!valid_utf8(path)) return util::fail("path is not a valid UTF-8");
  return path;
}

}  // namespace quarle::services
