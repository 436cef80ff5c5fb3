// Turns capabilities into the grant tables and scopes that the permission check reads.

#include <algorithm>
#include <set>

#include "config/permission_data.hpp"

namespace quarle::config {
namespace {

// A permission that lists platforms is kept only when this name is among them.
constexpr std::string_view kThisPlatform = "linux";

struct PermissionRef {
  std::string manifest;
  std::string name;
};

// "core:path:default" names the manifest "core:path" and its entry "default".
util::Result<PermissionRef> split_reference(std::string_view reference) {
  const auto colon = reference.rfind(':');
  // A reference with no colon, or with a colon first or last such as "fs:", is refused, so neither
  // half is ever empty.
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == reference.size()) {
    return util::fail("permission `" + std::string(reference) +
                      "` does not name its manifest (\"manifest:permission\")");
  }
  return PermissionRef{std::string(reference.substr(0, colon)),
                       std::string(reference.substr(colon + 1))};
}

// The plug-in a manifest's commands belong to: "core:app" gives "app".
std::string plugin_of(std::string_view manifest) {
  // Only a leading "core:" is removed, so "fs" stays "fs".
  if (manifest.starts_with("core:")) manifest.remove_prefix(5);
  return std::string(manifest);
}

struct Resolved {
  std::string plugin;
  // Points into the vocabulary the Resolver reads. It is valid only until that vocabulary is moved
  // or destroyed, and resolve_permissions uses each list before it moves its vocabulary away.
  const Permission* permission;
};

class Resolver {
 public:
  explicit Resolver(const PermissionVocabulary& vocabulary) : vocabulary_(vocabulary) {}

  // Expands a reference through default sets and permission sets into permissions.
  util::Result<void> expand(std::string_view reference, std::vector<Resolved>& out, int depth = 0) {
    // Bounds recursion when a set names itself, directly or through other sets. A reference
    // reached through more than 16 nested sets fails.
    if (depth > 16)
      return util::fail("permission sets nest too deeply at `" + std::string(reference) + "`");
    auto ref = split_reference(reference);
    if (!ref) return std::unexpected(ref.error());
    const auto manifest = vocabulary_.find(ref->manifest);
    if (manifest == vocabulary_.end()) {
      return util::fail("unknown permission manifest `" + ref->manifest + "`");
    }
    const auto qualify = [&](const std::string& name) {
      // A name without a colon is taken from the same manifest, so "allow-open" inside "dialog"
      // becomes "dialog:allow-open". A name that has a colon is used as written.
      return name.find(':') != std::string::npos ? name : ref->manifest + ":" + name;
    };
    // "default" is tested before named sets and permissions, so a set or permission called
    // "default" can never be reached by name.
    if (ref->name == "default") {
      for (const auto& name : manifest->second.default_set) {
        if (auto ok = expand(qualify(name), out, depth + 1); !ok) return ok;
      }
      return {};
    }
    if (const auto set = manifest->second.sets.find(ref->name);
        set != manifest->second.sets.end()) {
      for (const auto& name : set->second) {
        if (auto ok = expand(qualify(name), out, depth + 1); !ok) return ok;
      }
      return {};
    }
    const auto permission = manifest->second.permissions.find(ref->name);
    if (permission == manifest->second.permissions.end()) {
      return util::fail("unknown permission `" + std::string(reference) + "`");
    }
    const auto& platforms = permission->second.platforms;
    // A permission for other platforms is skipped without error, so its reference still resolves,
    // possibly to nothing.
    if (platforms.empty() ||
        std::find(platforms.begin(), platforms.end(), kThisPlatform) != platforms.end()) {
      out.push_back({plugin_of(ref->manifest), &permission->second});
    }
    return {};
  }

 private:
  const PermissionVocabulary& vocabulary_;
};

void add_entries(std::vector<ScopeEntry>& to, const std::vector<ScopeEntry>& entries) {
  // Keeps entries in the order they first appear and drops any entry equal to one already present.
  for (const auto& entry : entries) {
    if (std::find(to.begin(), to.end(), entry) == to.end()) to.push_back(entry);
  }
}

}  // namespace

util::Result<std::shared_ptr<const PermissionData>> resolve_permissions(
    const std::vector<Capability>& capabilities, PermissionVocabulary vocabulary) {
  GrantTable allowed;
  GrantTable denied;
  std::map<std::uint64_t, Scope> command_scopes;
  std::map<std::string, Scope, std::less<>> global_scopes;
  std::uint64_t next_scope_id = 1;
  Resolver resolver(vocabulary);

  for (const auto& capability : capabilities) {
    std::vector<GrantContext> contexts;
    // A capability with local off and no remote URLs has no contexts, so it creates its commands'
    // table keys but adds no grants under them.
    if (capability.local) contexts.push_back(GrantContext{});
    for (const auto& url : capability.remote_urls) {
      auto pattern = util::UrlPattern::parse(url);
      if (!pattern) {
        return util::fail("remote URL pattern `" + url + "`: " + pattern.error().message);
      }
      contexts.push_back(GrantContext{std::move(*pattern), url});
    }

    for (const auto& entry : capability.permissions) {
      std::vector<Resolved> permissions;
      if (auto ok = resolver.expand(entry.permission, permissions); !ok) {
        return std::unexpected(ok.error());
      }
      std::optional<std::uint64_t> scope_id;
      if (!entry.scope_allow.empty() || !entry.scope_deny.empty()) {
        // Ids count up from 1 across all capabilities. Each entry with a scope of its own gets one
        // id, shared by every grant it expands to, even when the expansion yields nothing.
        scope_id = next_scope_id++;
        command_scopes[*scope_id] = Scope{entry.scope_allow, entry.scope_deny};
      }
      for (const auto& [plugin, permission] : permissions) {
        const auto grant = [&](GrantTable& table, const std::string& command) {
          std::string name = "plugin:";
          name += plugin;
          name += '|';
          // A command "c" of plug-in "fs" is keyed "plugin:fs|c".
          name += command;
          auto& grants = table[name];
          for (const auto& context : contexts) {
            // One grant per context. The web view list is left empty, so check_command admits the
            // grant by window patterns only.
            grants.push_back(CommandGrant{scope_id, capability.windows, {}, context});
          }
        };
        for (const auto& command : permission->allow) grant(allowed, command);
        // Denials carry the same windows and scope id, but check_command ignores both when it
        // refuses.
        for (const auto& command : permission->deny) grant(denied, command);
        // A permission that allows no command but carries a scope widens its plug-in's scope.
        if (permission->allow.empty() && permission->deny.empty() &&
            (!permission->scope_allow.empty() || !permission->scope_deny.empty())) {
          // Merged per plug-in across all capabilities, without duplicate entries.
          auto& scope = global_scopes[plugin];
          add_entries(scope.allow, permission->scope_allow);
          add_entries(scope.deny, permission->scope_deny);
        }
      }
    }
  }
  // The vocabulary is moved only here, after every Resolved pointer into it has been used.
  return std::make_shared<const PermissionData>(std::move(allowed), std::move(denied),
                                                std::move(command_scopes), std::move(global_scopes),
                                                std::move(vocabulary));
}

util::Result<std::shared_ptr<const PermissionData>> build_permission_data(
    std::string_view cloud_host) {
  Capability main;
  main.windows = {"main"};
  main.local = true;
  // The main window is granted both locally and for any page whose URL matches this pattern on the
  // cloud host.
  main.remote_urls = {"https://" + std::string(cloud_host) + "/*"};
  // Only the open-path entry has a scope of its own, so it alone gets a scope id, which is 1.
  main.permissions = {
      {"dialog:allow-open", {}, {}},
      {"dialog:allow-save", {}, {}},
      {"fs:allow-write-file", {}, {}},
      {"notification:default", {}, {}},
      {"opener:allow-open-url", {}, {}},
      {"opener:allow-default-urls", {}, {}},
      {"opener:allow-open-path",
       {ScopeEntry{{"path", "$HOME"}}, ScopeEntry{{"path", "$HOME/**"}}},
       {}},
  };
  // Fails if any of these references is missing from the built vocabulary or if the host makes the
  // pattern unparsable.
  return resolve_permissions({main}, build_permission_vocabulary());
}

}  // namespace quarle::config
