/*
 * Builds the permission vocabulary from compact tables of space-separated names, keyed by
 * namespace. build_permission_vocabulary walks kManifests in row order. For each row it gives
 * every listed command an allow- and a deny- permission, fills the default set from the row, and
 * then calls add_manifest_rules for the extras of core, dialog, opener and fs. The fs manifest
 * gets the most: grouped read permissions, three path scopes per base directory and for the app
 * group, platform-limited deny scopes, and six sets per directory name that each pair a command
 * permission with a scope.
 */
#include "config/permission_vocabulary.hpp"

#include <array>
#include <string_view>

namespace quarle::config {
namespace {

// Splits on spaces and skips runs of them, so leading, trailing or doubled spaces yield no empty
// words. For example, "  a  b " gives ["a","b"], and an empty or all-space text gives an empty
// vector.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const auto start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    const auto end = text.find(' ');
    out.emplace_back(text.substr(0, end));
    // When no space follows, the last word takes the rest of the text, and removing all of it ends
    // the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  }
  return out;
}

// One manifest in compact form: its commands, and the commands whose "allow-" permission its
// default set holds ("*" for all of them). Every command gets an "allow-" and a "deny-"
// permission; the manifests' further permissions and sets are added by the rules below.
struct ManifestRow {
  std::string_view name;
  std::string_view commands;
  std::string_view default_allows;
};

// An empty commands field, as for core, yields no per-command permissions. An empty default field
// leaves the default set empty until add_manifest_rules adds to it. The vocabulary is a std::map,
// so its iteration order is by name, not by row.
constexpr std::array kManifests{
    ManifestRow{"core", "", ""},
    ManifestRow{"core:app",
                "app_hide app_show bundle_type default_window_icon exit "
                "fetch_data_store_identifiers fetch_profile_identifiers identifier name "
                "register_listener remove_data_store remove_listener remove_profile set_app_theme "
                "set_dock_visibility supports_multiple_windows quarle_version version",
                "version name quarle_version identifier bundle_type register_listener "
                "remove_listener supports_multiple_windows"},
    ManifestRow{"core:event", "emit emit_to listen unlisten", "listen unlisten emit emit_to"},
    ManifestRow{"core:image", "from_bytes from_path new rgba size",
                "new from_bytes from_path rgba size"},
    ManifestRow{"core:menu",
                "append create_default get insert is_checked is_enabled items new popup prepend "
                "remove remove_at set_accelerator set_as_app_menu set_as_help_menu_for_nsapp "
                "set_as_window_menu set_as_windows_menu_for_nsapp set_checked set_enabled "
                "set_icon set_text text",
                "*"},
    ManifestRow{"core:path",
                "basename dirname extname is_absolute join normalize resolve resolve_directory "
                "resolve_external_bin",
                "*"},
    ManifestRow{"core:resources", "close", "*"},
    ManifestRow{"core:tray",
                "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_templated "
                "set_icon_with_as_template set_menu set_native_icon set_show_menu_on_left_click "
                "set_show_menu_on_right_click set_temp_dir_path set_title set_tooltip set_visible "
                "show_menu",
                "*"},
    ManifestRow{"core:webview",
                "clear_all_browsing_data create_webview create_webview_window get_all_webviews "
                "internal_toggle_devtools print reparent set_webview_auto_resize "
                "set_webview_background_color set_webview_focus set_webview_position "
                "set_webview_size set_webview_zoom webview_close webview_hide webview_position "
                "webview_show webview_size",
                "get_all_webviews webview_position webview_size internal_toggle_devtools"},
    ManifestRow{
        "core:window",
        "activity_name available_monitors center close create current_monitor cursor_position "
        "destroy get_all_windows hide inner_position inner_size internal_toggle_maximize "
        "is_always_on_top is_closable is_decorated is_enabled is_focused is_fullscreen "
        "is_maximizable is_maximized is_minimizable is_minimized is_resizable is_visible maximize "
        "minimize monitor_from_point outer_position outer_size primary_monitor "
        "request_user_attention scale_factor scene_identifier set_always_on_bottom "
        "set_always_on_top set_background_color set_badge_count set_badge_label set_closable "
        "set_content_protected set_cursor_grab set_cursor_icon set_cursor_position "
        "set_cursor_visible set_decorations set_effects set_enabled set_focus set_focusable "
        "set_fullscreen set_fullscreen_on_monitor set_icon set_ignore_cursor_events set_max_size "
        "set_maximizable set_min_size set_minimizable set_overlay_icon set_position "
        "set_progress_bar set_resizable set_shadow set_simple_fullscreen set_size "
        "set_size_constraints set_skip_taskbar set_theme set_title set_title_bar_style "
        "set_visible_on_all_workspaces show start_dragging start_resize_dragging theme title "
        "toggle_maximize unmaximize unminimize",
        "get_all_windows scale_factor inner_position outer_position inner_size outer_size "
        "is_fullscreen is_minimized is_maximized is_focused is_decorated is_resizable "
        "is_maximizable is_minimizable is_closable is_visible is_enabled title current_monitor "
        "primary_monitor monitor_from_point available_monitors cursor_position theme "
        "is_always_on_top activity_name scene_identifier internal_toggle_maximize"},
    ManifestRow{"dialog", "message open save", "message save open"},
    ManifestRow{"fs",
                "copy_file create exists fstat ftruncate lstat mkdir open read read_dir read_file "
                "read_text_file read_text_file_lines read_text_file_lines_next remove rename seek "
                "size start_accessing_security_scoped_resource stat "
                "stop_accessing_security_scoped_resource truncate unwatch watch write write_file "
                "write_text_file",
                ""},
    ManifestRow{"notification",
                "batch cancel check_permissions create_channel delete_channel get_active "
                "get_pending is_permission_granted list_channels notify permission_state "
                "register_action_types register_listener remove_active remove_listener "
                "request_permission show",
                "*"},
    ManifestRow{"opener", "open_path open_url reveal_item_in_dir", "open_url reveal_item_in_dir"},
    ManifestRow{"updater", "check download download_and_install install", "*"},
    ManifestRow{"window-state", "filename restore_state save_window_state", "*"},
};

// The base directories a file-system scope may name, in the order of their variables.
constexpr std::array<std::string_view, 24> kBaseDirectories{
    "APPCONFIG", "APPDATA", "APPLOCALDATA", "APPCACHE", "APPLOG",  "AUDIO", "CACHE",    "CONFIG",
    "DATA",      "DESKTOP", "DOCUMENT",     "DOWNLOAD", "EXE",     "FONT",  "HOME",     "LOCALDATA",
    "LOG",       "PICTURE", "PUBLIC",       "RESOURCE", "RUNTIME", "TEMP",  "TEMPLATE", "VIDEO"};
// The same five names open kBaseDirectories; here they are joined into one scope-app trio instead
// of one trio each.
constexpr std::array<std::string_view, 5> kAppDirectories{"APPCONFIG", "APPDATA", "APPLOCALDATA",
                                                          "APPCACHE", "APPLOG"};

// The web view's own data under the application's local data folder, never for pages.
constexpr std::array<std::string_view, 9> kWebViewDataLinux{
    "CacheStorage/**",   "cookies",        "hsts-storage.sqlite",
    "serviceworkers/**", "WebKitCache/**", "databases/**",
    "localstorage/**",   "mediakeys/**",   "storage/**"};

// Lower-cases ASCII letters only, which is enough for these directory names. "APPLOCALDATA"
// becomes "applocaldata", the name its permissions and sets carry.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// Wraps a path pattern as the one-member JSON object {"path": ...} that the scope lists hold.
ScopeEntry path_entry(std::string path) {
  return ScopeEntry{{"path", std::move(path)}};
}

// The three scope-only permissions of one directory, or of a group of directories: the
// directory and its direct children, the directory alone, and everything below it.
void add_scope_permissions(PermissionManifest& fs, const std::string& name,
                           std::span<const std::string_view> variables) {
  // The three are built side by side, so each variable's entries land in the same order in all of
  // them. For a group, every variable adds to all three.
  Permission plain;
  Permission index;
  Permission recursive;
  for (const auto variable : variables) {
    const std::string dir = "$" + std::string(variable);
    index.scope_allow.push_back(path_entry(dir));
    plain.scope_allow.push_back(path_entry(dir));
    plain.scope_allow.push_back(path_entry(dir + "/*"));
    recursive.scope_allow.push_back(path_entry(dir));
    recursive.scope_allow.push_back(path_entry(dir + "/**"));
  }
  // Assignment replaces any permission already under the name, so a second call for the same name
  // keeps only that call's scopes.
  fs.permissions["scope-" + name] = std::move(plain);
  fs.permissions["scope-" + name + "-index"] = std::move(index);
  fs.permissions["scope-" + name + "-recursive"] = std::move(recursive);
}

// Runs after the fs row's per-command permissions exist. It adds grouped permissions, scopes and
// sets, and replaces the default set.
void add_file_system_rules(PermissionManifest& fs) {
  // Replaces the allow list made from the row, so granting allow-write-file also grants the open
  // and write commands. Its empty deny list stays as it was.
  fs.permissions["allow-write-file"].allow = words("write_file open write");
  fs.permissions["allow-read-text-file-lines"].allow =
      words("read_text_file_lines read_text_file_lines_next");

  // Three read groups: dirs lacks fstat and size, while files adds handle reads and line reading.
  const auto meta = words("exists fstat lstat read_dir size stat");
  const auto dirs = words("exists read_dir stat lstat");
  const auto files = words(
      "exists fstat lstat open read read_file read_text_file read_text_file_lines "
      "read_text_file_lines_next seek size stat");
  fs.permissions["read-meta"].allow = meta;
  fs.permissions["read-dirs"].allow = dirs;
  fs.permissions["read-files"].allow = files;
  // read-all is files followed by read_dir, watch and unwatch, so it covers every command of meta
  // and dirs as well.
  auto all = files;
  for (const auto& c : words("read_dir watch unwatch")) all.push_back(c);
  fs.permissions["read-all"].allow = all;
  // An empty permission: no commands, no scopes, every platform.
  fs.permissions["scope"] = Permission{};

  for (const auto variable : kBaseDirectories) {
    // The one-element span points at the loop's own copy, which lives until the call returns. Each
    // directory gets scope-<name>, scope-<name>-index and scope-<name>-recursive, e.g.
    // scope-download-recursive.
    add_scope_permissions(fs, lower(variable), std::span(&variable, 1));
  }
  add_scope_permissions(fs, "app", kAppDirectories);

  // Denied scopes under $APPLOCALDATA, each permission limited to one platform by its platforms
  // list. An empty list would apply on every platform.
  Permission linux_data;
  for (const auto path : kWebViewDataLinux) {
    linux_data.scope_deny.push_back(path_entry("$APPLOCALDATA/" + std::string(path)));
  }
  linux_data.platforms = {"linux"};
  fs.permissions["deny-webview-data-linux"] = std::move(linux_data);
  Permission windows_data;
  windows_data.scope_deny.push_back(path_entry("$APPLOCALDATA/EBWebView/**"));
  windows_data.platforms = {"windows"};
  fs.permissions["deny-webview-data-windows"] = std::move(windows_data);

  // These name per-command permissions made from the row; write-all adds directory creation to
  // them.
  const std::vector<std::string> write_files = words(
      "allow-create allow-copy-file allow-remove allow-rename allow-truncate "
      "allow-ftruncate allow-write allow-write-file allow-write-text-file");
  auto write_all = write_files;
  write_all.emplace_back("allow-mkdir");
  // Sets hold names, not permissions, and a set may name another set: the per-directory write sets
  // below name write-all, while read-all is a permission.
  fs.sets["write-files"] = write_files;
  fs.sets["write-all"] = write_all;

  // Six sets per directory name: metadata, reading and writing, each flat or recursive.
  std::vector<std::string> names;
  // 24 base names plus app makes 25, hence the reserve.
  names.reserve(kBaseDirectories.size() + 1);
  for (const auto variable : kBaseDirectories) names.push_back(lower(variable));
  names.emplace_back("app");
  // 25 names times six gives 150 sets. Meta sets pair read-meta with the index scope, so the flat
  // form reaches the directory alone. Read and write pair with the plain scope, which covers the
  // directory and its direct children. Example: allow-home-read is read-all with scope-home.
  for (const auto& name : names) {
    const std::string scope = "scope-" + name;
    fs.sets["allow-" + name + "-meta"] = {"read-meta", scope + "-index"};
    fs.sets["allow-" + name + "-meta-recursive"] = {"read-meta", scope + "-recursive"};
    fs.sets["allow-" + name + "-read"] = {"read-all", scope};
    fs.sets["allow-" + name + "-read-recursive"] = {"read-all", scope + "-recursive"};
    fs.sets["allow-" + name + "-write"] = {"write-all", scope};
    fs.sets["allow-" + name + "-write-recursive"] = {"write-all", scope + "-recursive"};
  }
  // mkdir is granted only on the five app directories themselves, since the index scope holds no
  // child patterns.
  fs.sets["create-app-specific-dirs"] = {"allow-mkdir", "scope-app-index"};
  fs.sets["deny-default"] = {"deny-webview-data-linux", "deny-webview-data-windows"};
  // Built with words like the command lists; it mixes command permissions with the
  // scope-app-recursive scope permission.
  fs.sets["read-app-specific-dirs-recursive"] = words(
      "allow-read-dir allow-read-file allow-read-text-file allow-read-text-file-lines "
      "allow-exists scope-app-recursive");
  // Assigns the default set outright; the fs row lists no default allows, so nothing built earlier
  // is dropped.
  fs.default_set = {"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"};
}

// Runs after the row's permissions and defaults exist; a name with no branch keeps its manifest as
// built.
void add_manifest_rules(const std::string& name, PermissionManifest& manifest) {
  // core has no commands. Its default set is the default sets of nine other manifests, each of
  // which has a row in kManifests.
  if (name == "core") {
    for (const char* part :
         {"path", "event", "window", "webview", "app", "image", "resources", "menu", "tray"}) {
      manifest.default_set.push_back("core:" + std::string(part) + ":default");
    }
  } else if (name == "dialog") {
    // ask and confirm both map to the message command, so each grants or denies what allow-message
    // or deny-message does.
    manifest.permissions["allow-ask"].allow = {"message"};
    manifest.permissions["allow-confirm"].allow = {"message"};
    manifest.permissions["deny-ask"].deny = {"message"};
    manifest.permissions["deny-confirm"].deny = {"message"};
  } else if (name == "opener") {
    // operator[] creates this permission with no commands, only URL scopes. It joins the default
    // set after allow-open-url and allow-reveal-item-in-dir.
    auto& urls = manifest.permissions["allow-default-urls"];
    for (const char* url : {"mailto:*", "tel:*", "http://*", "https://*"}) {
      urls.scope_allow.push_back(ScopeEntry{{"url", url}});
    }
    manifest.default_set.emplace_back("allow-default-urls");
  } else if (name == "fs") {
    add_file_system_rules(manifest);
  }
}

}  // namespace

// Example: ("deny", "set_icon_as_template") gives "deny-set-icon-as-template". Only underscores
// change, and an empty command gives the prefix and a dash.
std::string permission_name(std::string_view prefix, std::string_view command) {
  std::string out(prefix);
  out += '-';
  for (const char c : command) out += c == '_' ? '-' : c;
  return out;
}

// operator[] creates each row's manifest, so a repeated name would add to the same manifest rather
// than replace it.
PermissionVocabulary build_permission_vocabulary() {
  PermissionVocabulary vocabulary;
  for (const auto& row : kManifests) {
    auto& manifest = vocabulary[std::string(row.name)];
    const auto commands = words(row.commands);
    for (const auto& command : commands) {
      manifest.permissions[permission_name("allow", command)].allow = {command};
      manifest.permissions[permission_name("deny", command)].deny = {command};
    }
    // For "*" the default set follows the commands field's order; otherwise it follows the default
    // field's order. For example, dialog's default set is allow-message, allow-save, allow-open.
    const auto defaults = row.default_allows == "*" ? commands : words(row.default_allows);
    for (const auto& command : defaults) {
      manifest.default_set.push_back(permission_name("allow", command));
    }
    // Runs last, so its assignments override the generic per-command permissions, as for
    // allow-write-file.
    add_manifest_rules(std::string(row.name), manifest);
  }
  return vocabulary;
}

}  // namespace quarle::config
