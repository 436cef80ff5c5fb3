/*
 * Registers the "fs" commands and carries out their checks and file work. Each handler parses its
 * arguments from the Invocation and rejects at once when one is bad. The path check against the
 * shared FsScope and the file calls run in a task given to app.spawn. That task captures the
 * reply, the scope pointer and the parsed values by value instead of the Invocation. open then
 * posts back to add the new FileHandle to the calling window's resource table, and write looks a
 * handle up there by rid before spawning its write.
 */
#include "services/fs_service.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <utility>

#include "services/fs_file.hpp"
#include "services/fs_options.hpp"
#include "services/fs_path.hpp"
#include "shell/window.hpp"

namespace quarle::services {
namespace {

using nlohmann::json;

// A path a command may touch: where it lands, and the path as messages name it.
struct Checked {
  std::filesystem::path target;
  std::string shown;
};

// Joins `path` to its base directory, resolves it and checks it against the scope.
util::Result<Checked> checked_path(const FsScope& scope, const std::string& path,
                                   std::optional<BaseDir> base_dir, const std::string& identifier) {
  // Without a base directory the path is checked as given; with one, "docs/a.txt" under "/home/u"
  // becomes "/home/u/docs/a.txt", while an absolute path replaces the base under operator/.
  Checked checked{{}, path};
  if (base_dir) {
    auto base = base_directory(*base_dir, UserDirs::of_session(), identifier);
    if (!base) return std::unexpected(base.error());
    checked.shown = (*base / path).string();
  }
  // Resolving before the check means neither ".." nor a link can lead out of an admitted folder; a
  // relative result is empty and refused.
  checked.target = write_target(checked.shown);
  if (!scope.allows(checked.target)) return util::fail("forbidden path: " + checked.shown);
  return checked;
}

// The reasons from the option parsers name no argument, so the command and argument are prefixed
// here.
std::string options_error(const std::string& command, const std::string& reason) {
  return "invalid args `options` for command `" + command + "`: " + reason;
}

std::span<const std::byte> as_bytes(const shell::Bytes& bytes) {
  return std::as_bytes(std::span(bytes));
}

}  // namespace

FsService::FsService(std::shared_ptr<FsScope> scope)
    : CommandService("fs"), scope_(std::move(scope)) {
  // write_file takes the Invocation by value so it can move the byte body out of it.
  add_command("write_file", [this](shell::Invocation call) { write_file(std::move(call)); });
  add_command("open", [this](const shell::Invocation& call) { open(call); });
  // write is static: it needs no scope, because a handle exists only for a path that open checked.
  add_command("write", [](const shell::Invocation& call) { write(call); });
}

void FsService::write_file(shell::Invocation call) const {
  // The bytes leave the call, so that the task below takes them without a copy.
  shell::Bytes data;
  // A raw byte body is taken whole; any other body is read as JSON and must be an array of byte
  // values.
  if (auto* bytes = std::get_if<shell::Bytes>(&call.body)) {
    data = std::move(*bytes);
  } else {
    auto converted = bytes_to_write(*call.json());
    if (!converted) {
      call.reply.reject(converted.error().message);
      return;
    }
    data = std::move(*converted);
  }
  call.body = json();
  auto path = path_from_header(call.header("path"));
  if (!path) {
    call.reply.reject(path.error().message);
    return;
  }
  auto flags = write_file_flags(call.header("options"));
  if (!flags) {
    call.reply.reject(options_error(call.command, flags.error().message));
    return;
  }
  // Everything the task needs is captured by value, so it does not depend on the Invocation after
  // write_file returns.
  call.app.spawn([scope = scope_, reply = call.reply, identifier = call.app.config().identifier,
                  path = std::move(*path), flags = *flags, data = std::move(data)] {
    auto checked = checked_path(*scope, path, flags.base_dir, identifier);
    if (!checked) {
      reply.reject(checked.error().message);
      return;
    }
    auto written = write_whole_file(checked->target, checked->shown, flags, as_bytes(data));
    if (written) {
      // Success resolves with null.
      reply.resolve(nullptr);
    } else {
      reply.reject(written.error().message);
    }
  });
}

void FsService::open(const shell::Invocation& call) const {
  auto text = call.arg<std::string>("path");
  if (!text) {
    call.reply.reject(text.error().message);
    return;
  }
  auto path = path_from_page(std::move(*text));
  if (!path) {
    call.reply.reject(path.error().message);
    return;
  }
  auto options = call.optional_arg<json>("options");
  if (!options) {
    call.reply.reject(options.error().message);
    return;
  }
  // An absent options argument becomes null JSON, which file_open_flags turns into the defaults.
  auto flags = file_open_flags(options->value_or(json()));
  if (!flags) {
    call.reply.reject(options_error(call.command, flags.error().message));
    return;
  }
  call.app.spawn([scope = scope_, app = call.app, reply = call.reply, label = call.window_label,
                  path = std::move(*path), flags = *flags] {
    auto checked = checked_path(*scope, path, flags.base_dir, app.config().identifier);
    if (!checked) {
      reply.reject(checked.error().message);
      return;
    }
    auto file = open_file(checked->target, checked->shown, flags);
    if (!file) {
      reply.reject(file.error().message);
      return;
    }
    // The handle belongs to the calling web view; once it is gone, the file closes unanswered.
    app.post([app, reply, label, file = std::move(*file)] {
      // The window is looked up by label only when the post runs, since it may have closed while
      // the file was opened.
      if (shell::Window* window = app.window(label)) reply.resolve(window->resources().add(file));
    });
  });
}

void FsService::write(const shell::Invocation& call) {
  auto rid = call.arg<shell::ResourceTable::Id>("rid");
  if (!rid) {
    call.reply.reject(rid.error().message);
    return;
  }
  auto data = call.arg<json>("data");
  if (!data) {
    call.reply.reject(data.error().message);
    return;
  }
  auto bytes = bytes_to_write(*data);
  if (!bytes) {
    call.reply.reject("invalid args `data` for command `write`: " + bytes.error().message);
    return;
  }
  shell::Window* window = call.app.window(call.window_label);
  // A missing window gives a null file here and is answered like an unknown rid.
  auto file = window != nullptr ? window->resources().get<FileHandle>(*rid) : nullptr;
  if (!file) {
    call.reply.reject("The resource id " + std::to_string(*rid) + " is invalid.");
    return;
  }
  call.app.spawn([reply = call.reply, file = std::move(file), bytes = std::move(*bytes)] {
    auto written = write_once(*file, as_bytes(bytes));
    if (written) {
      // Resolves with the value that write_once returns.
      reply.resolve(*written);
    } else {
      reply.reject(written.error().message);
    }
  });
}

}  // namespace quarle::services
