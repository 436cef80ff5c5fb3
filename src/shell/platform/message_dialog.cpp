#include "shell/message_dialog.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "shell/main_thread.hpp"
#include "util/gobject_ptr.hpp"

namespace quarle::shell {
namespace {

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::Question:
      return GTK_MESSAGE_QUESTION;
    case MessageKind::Error:
      return GTK_MESSAGE_ERROR;
    case MessageKind::Info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

// Buttons with a standard response use GTK's id for it; the others are told apart by their
// place in the list.
gint response_id(const MessageButton& button, std::size_t index) {
  switch (button.response) {
    case MessageResponse::Ok:
      return GTK_RESPONSE_OK;
    case MessageResponse::Cancel:
      return GTK_RESPONSE_CANCEL;
    case MessageResponse::Yes:
      return GTK_RESPONSE_YES;
    case MessageResponse::No:
      return GTK_RESPONSE_NO;
    case MessageResponse::Custom:
      break;
  }
  return gint(index);
}

struct Pending {
  std::vector<MessageButton> buttons;
  MessageAnswerCallback on_answer;

  // The button that sent `id`; none for a close by the window manager or the Escape key.
  MessageAnswer answer_for(gint id) const {
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      if (response_id(buttons[i], i) == id) return {buttons[i].response, buttons[i].label};
    }
    return {};
  }
};

void response_cb(GtkDialog* dialog, gint id, gpointer data) {
  try {
    auto* pending = static_cast<Pending*>(data);
    const MessageAnswer answer = pending->answer_for(id);
    // Taken out first: destroying the dialog lets go of `pending`.
    auto on_answer = std::move(pending->on_answer);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    if (on_answer) on_answer(answer);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "message dialog answer failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "message dialog answer failed\n");
  }
}

void release_pending(gpointer data, GClosure* /*closure*/) {
  std::unique_ptr<Pending>(static_cast<Pending*>(data));
}

void make_texts_selectable(GtkMessageDialog* dialog) {
  GList* children =
      gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(dialog)));
  for (GList* c = children; c != nullptr; c = c->next) {
    if (GTK_IS_LABEL(c->data)) gtk_label_set_selectable(GTK_LABEL(c->data), TRUE);
  }
  g_list_free(children);
}

}  // namespace

void show_message_dialog(const MessageDialog& dialog, MessageAnswerCallback on_answer) {
  assert_main_thread("show_message_dialog");
  GtkWidget* widget = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, message_type(dialog.kind),
                                             GTK_BUTTONS_NONE, "%s", dialog.message.c_str());
  auto* message = GTK_MESSAGE_DIALOG(widget);
  gtk_window_set_title(GTK_WINDOW(widget), dialog.title.c_str());
  if (!dialog.detail.empty()) {
    gtk_message_dialog_format_secondary_text(message, "%s", dialog.detail.c_str());
  }
  if (dialog.selectable) make_texts_selectable(message);
  for (std::size_t i = 0; i < dialog.buttons.size(); ++i) {
    gtk_dialog_add_button(GTK_DIALOG(widget), dialog.buttons[i].label.c_str(),
                          response_id(dialog.buttons[i], i));
  }

  // A modal window grabs input within its window group; alone in a group of its own, it leaves
  // the other windows alone. The window keeps the group alive.
  auto group = util::GObjectPtr<GtkWindowGroup>::adopt(gtk_window_group_new());
  gtk_window_group_add_window(group.get(), GTK_WINDOW(widget));

  // Ownership passes to the signal handler and ends when the dialog is destroyed.
  auto pending = std::make_unique<Pending>(Pending{dialog.buttons, std::move(on_answer)});
  g_signal_connect_data(widget, "response", G_CALLBACK(response_cb), pending.release(),
                        release_pending, GConnectFlags(0));
  gtk_window_present(GTK_WINDOW(widget));
}

}  // namespace quarle::shell
