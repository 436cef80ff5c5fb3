#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/permission_vocabulary.hpp"
#include "util/url.hpp"
#include "util/url_pattern.hpp"

namespace quarle::config {

// Allowed and denied scope values that a granted command may touch.
struct Scope {
  std::vector<ScopeEntry> allow;
  std::vector<ScopeEntry> deny;
};

// The origin of a bridge call: the program's own pages, or a remote page with its URL.
class CallOrigin {
 public:
  static CallOrigin local() { return CallOrigin(std::nullopt); }
  static CallOrigin remote(util::Url url) { return CallOrigin(std::move(url)); }

  bool is_local() const { return !url_; }
  // The remote page's URL; null for a local origin.
  const util::Url* url() const { return url_ ? &*url_ : nullptr; }

 private:
  explicit CallOrigin(std::optional<util::Url> url) : url_(std::move(url)) {}
  std::optional<util::Url> url_;
};

// Which origins a grant is for: local, or remote pages whose URL matches a pattern.
struct GrantContext {
  std::optional<util::UrlPattern> remote;  // none: local
  std::string pattern_text;                // the pattern as written, for messages and tests

  bool matches(const CallOrigin& origin) const;
};

// One resolved permission of one command.
struct CommandGrant {
  std::optional<std::uint64_t> scope_id;
  std::vector<std::string> windows;   // label patterns
  std::vector<std::string> webviews;  // label patterns
  GrantContext context;
};

using GrantTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

// Which command may run for which window, web view and origin, and under which scopes. Built
// once at start-up and shared by every window; each check holds the lock while it reads.
class PermissionData {
 public:
  PermissionData(GrantTable allowed, GrantTable denied,
                 std::map<std::uint64_t, Scope> command_scopes,
                 std::map<std::string, Scope, std::less<>> global_scopes,
                 PermissionVocabulary vocabulary);
  PermissionData(const PermissionData&) = delete;
  PermissionData& operator=(const PermissionData&) = delete;

  // The grants that let `command` run here, in table order; none when the call is refused.
  // Denials win over grants and do not look at labels.
  std::optional<std::vector<CommandGrant>> check_command(std::string_view command,
                                                         std::string_view window,
                                                         std::string_view webview,
                                                         const CallOrigin& origin) const;

  const Scope* command_scope_of(std::uint64_t id) const;
  const Scope* global_scope_of(std::string_view plugin) const;

  const GrantTable& allowed_commands() const { return allowed_; }
  const GrantTable& denied_commands() const { return denied_; }
  const std::map<std::uint64_t, Scope>& command_scopes() const { return command_scopes_; }
  const std::map<std::string, Scope, std::less<>>& global_scopes() const { return global_scopes_; }
  const PermissionVocabulary& vocabulary() const { return vocabulary_; }

  // Runs `read` under the data's lock. A reader that throws marks the lock broken, and every
  // later check then stops the process: the data can no longer be trusted.
  template <typename F>
  auto with_lock(F&& read) const {
    std::lock_guard lock(mutex_);
    ensure_intact();
    try {
      return read();
    } catch (...) {
      broken_.store(true);
      throw;
    }
  }

 private:
  void ensure_intact() const;

  GrantTable allowed_;
  GrantTable denied_;
  std::map<std::uint64_t, Scope> command_scopes_;
  std::map<std::string, Scope, std::less<>> global_scopes_;
  PermissionVocabulary vocabulary_;
  mutable std::mutex mutex_;
  mutable std::atomic<bool> broken_{false};
};

// A set of permissions given to windows for the local origin and for remote URL patterns; a
// permission entry may carry a path or URL scope of its own for the commands it allows.
struct Capability {
  struct Entry {
    std::string permission;  // "manifest:name", or "manifest:default"
    std::vector<ScopeEntry> scope_allow;
    std::vector<ScopeEntry> scope_deny;
  };
  std::vector<std::string> windows;
  bool local = true;
  std::vector<std::string> remote_urls;
  std::vector<Entry> permissions;
};

// Resolves capabilities against the vocabulary into grant tables and scopes. Fails on a
// permission the vocabulary does not name or a URL pattern the matcher does not support.
util::Result<std::shared_ptr<const PermissionData>> resolve_permissions(
    const std::vector<Capability>& capabilities, PermissionVocabulary vocabulary);

// The program's own permission data: its one capability for the main window, local and on the
// cloud service host.
util::Result<std::shared_ptr<const PermissionData>> build_permission_data(
    std::string_view cloud_host);

}  // namespace quarle::config
