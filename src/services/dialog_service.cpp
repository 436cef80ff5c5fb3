/*
 * Provides the "dialog" service, whose open and save commands show the desktop's file chooser.
 * Each command reads the "options" argument into a request, rejecting the call with the parser's
 * message if that fails. It then builds the chooser through chooser_for and shows it. The answer
 * callback runs later and resolves null when the user cancels. Otherwise it grants every chosen
 * path in the shared FsScope before resolving, so the page can use a path as soon as it hears of
 * it. The callbacks hold their own copies of the scope pointer and the reply, not `this`.
 */
#include "services/dialog_service.hpp"

#include <utility>
#include <vector>

#include "config/page_script_texts.hpp"
#include "services/dialog_request.hpp"
#include "shell/file_chooser.hpp"

namespace quarle::services {
namespace {

using nlohmann::json;

// The title is set only when one is given. The default path is split by chooser_start into a
// starting folder and a suggested name.
shell::FileChooser chooser_for(const std::optional<std::string>& title,
                               const std::vector<FileTypeFilter>& filters,
                               const std::optional<std::string>& default_path) {
  shell::FileChooser chooser;
  if (title) chooser.title = *title;
  for (const auto& filter : filters)
    chooser.filters.push_back({filter.name, filter_patterns(filter)});
  if (default_path) {
    auto start = chooser_start(*default_path);
    chooser.folder = std::move(start.folder);
    chooser.name = std::move(start.name);
  }
  return chooser;
}

// directory and multiple choose one of four actions; for example, directory plus multiple gives
// SelectFolders.
shell::ChooserAction open_action(const OpenDialogRequest& request) {
  if (request.directory)
    return request.multiple ? shell::ChooserAction::SelectFolders
                            : shell::ChooserAction::SelectFolder;
  return request.multiple ? shell::ChooserAction::OpenFiles : shell::ChooserAction::OpenFile;
}

}  // namespace

DialogService::DialogService(std::shared_ptr<FsScope> scope)
    : CommandService("dialog"), scope_(std::move(scope)) {
  add_command("open", [this](const shell::Invocation& call) { open(call); });
  add_command("save", [this](const shell::Invocation& call) { save(call); });
}

void DialogService::open(const shell::Invocation& call) const {
  auto request = call.arg<OpenDialogRequest>("options");
  if (!request) {
    call.reply.reject(request.error().message);
    return;
  }
  auto chooser = chooser_for(request->title, request->filters, request->default_path);
  // Only an absent title gets a default, and that default depends on whether folders are being
  // picked.
  if (!request->title) chooser.title = request->directory ? "Select Folder" : "Open File";
  chooser.action = open_action(*request);
  shell::show_file_chooser(chooser,
                           [scope = scope_, reply = call.reply, directory = request->directory,
                            recursive = request->recursive,
                            multiple = request->multiple](const shell::ChooserAnswer& answer) {
                             // Cancelling is not an error: the page receives null rather than a
                             // rejection.
                             if (!answer) {
                               reply.resolve(nullptr);
                               return;
                             }
                             json paths = json::array();
                             for (const auto& path : *answer) {
                               // Folders are granted with the request's recursive flag, while
                               // files are granted one by one.
                               if (directory) {
                                 scope->allow_folder(path, recursive);
                               } else {
                                 scope->allow_file(path);
                               }
                               paths.push_back(path.string());
                             }
                             // With multiple on, the page gets an array; otherwise it gets the
                             // first path alone as a string.
                             reply.resolve(multiple ? paths : paths.front());
                           });
}

void DialogService::save(const shell::Invocation& call) const {
  auto request = call.arg<SaveDialogRequest>("options");
  if (!request) {
    call.reply.reject(request.error().message);
    return;
  }
  auto chooser = chooser_for(request->title, request->filters, request->default_path);
  if (!request->title) chooser.title = "Save File";
  chooser.action = shell::ChooserAction::Save;
  shell::show_file_chooser(
      chooser, [scope = scope_, reply = call.reply](const shell::ChooserAnswer& answer) {
        if (!answer) {
          reply.resolve(nullptr);
          return;
        }
        // A save answer is used for one path only, the first one.
        const auto& path = answer->front();
        // The path is granted before the page is told of it, so it can be written at once.
        scope->allow_file(path);
        reply.resolve(path.string());
      });
}

// Its page script: alert and confirm.
std::string DialogService::page_script() const {
  return std::string(config::page_js::dialog_page());
}

}  // namespace quarle::services
