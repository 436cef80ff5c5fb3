/*
 * Answers permission questions from tables fixed at construction, since no member changes them
 * afterwards. check_command first scans the command's denials and refuses on any whose context
 * matches the origin; it then keeps every allowed grant whose context matches and whose web view
 * or window patterns match the labels. Every read goes through with_lock, which takes the mutex
 * and calls ensure_intact, so once a reader has thrown, the next read aborts the process. The
 * scope lookups return pointers to elements of the object's own maps.
 */
#include "config/permission_data.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "util/label_pattern.hpp"

namespace quarle::config {
namespace {

bool any_label_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& p) { return util::label_matches(p, label); });
}

}  // namespace

bool GrantContext::matches(const CallOrigin& origin) const {
  // A grant without a remote pattern covers local calls only, and a remote grant needs the origin
  // to have a URL that its pattern accepts, so the two kinds never match the same origin.
  if (!remote) return origin.is_local();
  const util::Url* url = origin.url();
  return url != nullptr && remote->test(*url);
}

PermissionData::PermissionData(GrantTable allowed, GrantTable denied,
                               std::map<std::uint64_t, Scope> command_scopes,
                               std::map<std::string, Scope, std::less<>> global_scopes,
                               PermissionVocabulary vocabulary)
    : allowed_(std::move(allowed)),
      denied_(std::move(denied)),
      command_scopes_(std::move(command_scopes)),
      global_scopes_(std::move(global_scopes)),
      vocabulary_(std::move(vocabulary)) {}

void PermissionData::ensure_intact() const {
  if (!broken_.load()) return;
  std::fputs("the permission data lock is broken: a reader failed while holding it\n", stderr);
  // Flushed before abort so that the message reaches stderr before the process ends.
  std::fflush(stderr);
  std::abort();
}

std::optional<std::vector<CommandGrant>> PermissionData::check_command(
    std::string_view command, std::string_view window, std::string_view webview,
    const CallOrigin& origin) const {
  return with_lock([&]() -> std::optional<std::vector<CommandGrant>> {
    if (const auto denied = denied_.find(command); denied != denied_.end()) {
      for (const auto& grant : denied->second) {
        if (grant.context.matches(origin)) return std::nullopt;
      }
    }
    const auto allowed = allowed_.find(command);
    if (allowed == allowed_.end()) return std::nullopt;
    std::vector<CommandGrant> selected;
    for (const auto& grant : allowed->second) {
      if (!grant.context.matches(origin)) continue;
      // Either label list can admit the call. Grants from resolve_permissions have no web view
      // patterns, so their window patterns alone decide.
      if (any_label_matches(grant.webviews, webview) || any_label_matches(grant.windows, window)) {
        selected.push_back(grant);
      }
    }
    // An empty result is turned into nullopt, so the caller never receives a grant list that is
    // present but empty.
    if (selected.empty()) return std::nullopt;
    return selected;
  });
}

const Scope* PermissionData::command_scope_of(std::uint64_t id) const {
  return with_lock([&]() -> const Scope* {
    const auto it = command_scopes_.find(id);
    // The pointer stays valid after the lock is released, because the maps are never changed after
    // construction.
    return it == command_scopes_.end() ? nullptr : &it->second;
  });
}

const Scope* PermissionData::global_scope_of(std::string_view plugin) const {
  return with_lock([&]() -> const Scope* {
    const auto it = global_scopes_.find(plugin);
    return it == global_scopes_.end() ? nullptr : &it->second;
  });
}

}  // namespace quarle::config
