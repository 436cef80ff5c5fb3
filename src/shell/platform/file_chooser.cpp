/*
 * Shows GTK's native file chooser without a parent window and hands the picked local paths to a
 * callback. show_file_chooser sets the dialog up from the request, then passes a Pending holding
 * the chooser and callback as the response signal's data. response_cb takes that Pending back and
 * reads the selection only on acceptance. It then tears the dialog down and calls the callback,
 * and any other response answers with no value.
 */
#include "shell/file_chooser.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <system_error>
#include <utility>

#include "shell/main_thread.hpp"
#include "util/gobject_ptr.hpp"

namespace quarle::shell {
namespace {

// Both folder actions share GTK's folder action, and both open actions fall through to OPEN;
// single or multiple selection is set separately in show_file_chooser.
GtkFileChooserAction gtk_action(ChooserAction action) {
  switch (action) {
    case ChooserAction::SelectFolder:
    case ChooserAction::SelectFolders:
      return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    case ChooserAction::Save:
      return GTK_FILE_CHOOSER_ACTION_SAVE;
    case ChooserAction::OpenFile:
    case ChooserAction::OpenFiles:
      break;
  }
  return GTK_FILE_CHOOSER_ACTION_OPEN;
}

// The chooser and what to do with its answer; kept until the answer has come.
struct Pending {
  util::GObjectPtr<GtkFileChooserNative> native;
  ChooserAnswerCallback on_answer;
};

ChooserAnswer picked(GtkFileChooser* chooser) {
  std::vector<std::filesystem::path> paths;
  GSList* files = gtk_file_chooser_get_files(chooser);
  for (GSList* it = files; it != nullptr; it = it->next) {
    util::GCharPtr path(g_file_get_path(G_FILE(it->data)));
    if (path) paths.emplace_back(path.get());
  }
  // g_slist_free_full drops the list's reference on every GFile after each path has been copied
  // out.
  g_slist_free_full(files, g_object_unref);
  // Entries without a local path (remote locations) cannot be written: as if cancelled.
  if (paths.empty()) return std::nullopt;
  return paths;
}

void response_cb(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Adopted at once, so Pending and its chooser reference are freed on every way out of this
  // handler, a caught exception included.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  try {
    ChooserAnswer answer;
    if (response == GTK_RESPONSE_ACCEPT) answer = picked(GTK_FILE_CHOOSER(dialog));
    // Disconnected before destroying, since the data pointer this handler was connected with is
    // freed when it returns.
    g_signal_handlers_disconnect_by_data(dialog, data);
    gtk_native_dialog_destroy(dialog);
    // The callback runs only after the dialog is gone, and is skipped when none was given.
    if (pending->on_answer) pending->on_answer(std::move(answer));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "file chooser answer failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "file chooser answer failed\n");
  }
}

void add_filters(GtkFileChooser* chooser, const std::vector<ChooserFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();  // floating; the chooser sinks it
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& pattern : f.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

void place(GtkFileChooser* chooser, const FileChooser& request) {
  std::error_code error;
  std::optional<std::filesystem::path> folder;
  if (request.folder) folder = std::filesystem::absolute(*request.folder, error);
  if (folder && request.name) {
    const auto file = *folder / *request.name;
    if (std::filesystem::is_regular_file(file, error)) {
      gtk_file_chooser_set_filename(chooser, file.c_str());
      return;
    }
  }
  if (folder) gtk_file_chooser_set_current_folder(chooser, folder->c_str());
  if (request.name && request.action == ChooserAction::Save)
    gtk_file_chooser_set_current_name(chooser, request.name->c_str());
}

}  // namespace

void show_file_chooser(const FileChooser& chooser, ChooserAnswerCallback on_answer) {
  assert_main_thread("show_file_chooser");
  const bool save = chooser.action == ChooserAction::Save;
  auto native = util::GObjectPtr<GtkFileChooserNative>::adopt(
      gtk_file_chooser_native_new(chooser.title.c_str(), nullptr, gtk_action(chooser.action),
                                  save ? "_Save" : nullptr, nullptr));
  auto* gtk_chooser = GTK_FILE_CHOOSER(native.get());
  gtk_file_chooser_set_select_multiple(
      gtk_chooser,
      chooser.action == ChooserAction::OpenFiles || chooser.action == ChooserAction::SelectFolders);
  gtk_file_chooser_set_do_overwrite_confirmation(gtk_chooser, save);
  gtk_file_chooser_set_local_only(gtk_chooser, TRUE);
  add_filters(gtk_chooser, chooser.filters);
  place(gtk_chooser, chooser);

  auto* dialog = GTK_NATIVE_DIALOG(native.get());
  // Non-modal, so it sets no input grab and the program's windows stay usable while it is open.
  gtk_native_dialog_set_modal(dialog, FALSE);
  auto pending = std::make_unique<Pending>(Pending{std::move(native), std::move(on_answer)});
  g_signal_connect(dialog, "response", G_CALLBACK(response_cb), pending.release());
  gtk_native_dialog_show(dialog);
}

}  // namespace quarle::shell
