#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quarle::config {

// One scope value: a JSON object such as {"path": "$HOME/**"} or {"url": "https://*"}.
using ScopeEntry = nlohmann::json;

// A named permission: the commands it allows or denies, optional scopes, optional platforms.
struct Permission {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  std::vector<ScopeEntry> scope_allow;
  std::vector<ScopeEntry> scope_deny;
  std::vector<std::string> platforms;  // empty: every platform
};

// The permissions of one namespace ("dialog", "core:window", ...), its permission sets and its
// default set. Default-set entries name permissions or sets of the same manifest; those of "core"
// name other manifests' default sets.
struct PermissionManifest {
  std::vector<std::string> default_set;
  std::map<std::string, Permission> permissions;
  std::map<std::string, std::vector<std::string>> sets;
};

using PermissionVocabulary = std::map<std::string, PermissionManifest>;

// The 16 manifests the program's grants were resolved from.
PermissionVocabulary build_permission_vocabulary();

// "allow-" or "deny-" and the command name with "-" for "_".
std::string permission_name(std::string_view prefix, std::string_view command);

}  // namespace quarle::config
