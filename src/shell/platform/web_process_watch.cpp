/*
 * Replaces a web view whose content process ended, for any reason other than the program's own
 * request, with a centred notice card in its window, and puts it back on Reload. The view's
 * kNoticeKey data points at the notice while one stands in, so a second notice is refused. The
 * notice holds a reference to the view while the view is out of the window. show_page_notice can
 * also be called directly, with or without the button.
 */
#include "shell/platform/web_process_watch.hpp"

#include <iostream>

#include "util/gobject_ptr.hpp"

namespace quarle::shell {
namespace {

// Set only while a notice stands in for the view, and cleared before the view is put back.
constexpr const char* kNoticeKey = "quarle-web-process-notice";

const char* reason_text(WebKitWebProcessTerminationReason reason) {
  return reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
             ? "The page used too much memory and was stopped."
             : "The page stopped unexpectedly, or could not be started.";
}

// Puts the view back in place of the notice and loads its page in a new process.
void reload_clicked_cb(GtkButton* /*button*/, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  auto* notice = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(view), kNoticeKey));
  if (notice == nullptr) return;
  // Read before the notice is destroyed, since destroying it unparents it.
  GtkWidget* window = gtk_widget_get_parent(notice);
  g_object_set_data(G_OBJECT(view), kNoticeKey, nullptr);
  // The notice holds a reference to the view, and destroying the notice drops it. This extra
  // reference keeps the view alive until the window takes its own.
  util::GObjectPtr<WebKitWebView> keep = util::GObjectPtr<WebKitWebView>::ref(view);
  gtk_widget_destroy(notice);  // drops the notice's reference to the view
  if (window != nullptr) gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  webkit_web_view_reload(view);
}

void terminated_cb(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  // A process the program ended itself gets no notice.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // the program ended it itself
  std::cerr << "quarle-cloud: the web content process ended ("
            << (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit exceeded"
                                                                   : "crashed or failed to start")
            << "); the window offers a reload\n";
  show_page_notice(static_cast<GtkWindow*>(data), view, reason_text(reason), true);
}

}  // namespace

void show_page_notice(GtkWindow* window, WebKitWebView* view, const std::string& text,
                      bool offer_reload) {
  if (g_object_get_data(G_OBJECT(view), kNoticeKey) != nullptr) return;  // already shown
  // Only a view that is the window's direct child is swapped. Otherwise nothing changes.
  if (gtk_bin_get_child(GTK_BIN(window)) != GTK_WIDGET(view)) return;

  GtkWidget* notice = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_halign(notice, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(notice, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_start(notice, 24);
  gtk_widget_set_margin_end(notice, 24);
  // A card of its own, readable on any window background.
  auto style = util::GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(
      style.get(), "box { background-color: #f4f5f4; color: #1d2321; border-radius: 8px; }", -1,
      nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(notice),
                                 GTK_STYLE_PROVIDER(style.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 64);
  gtk_widget_set_margin_start(label, 24);
  gtk_widget_set_margin_end(label, 24);
  gtk_widget_set_margin_top(label, 20);
  // With a button, the bottom margin comes from the button instead.
  gtk_widget_set_margin_bottom(label, offer_reload ? 0 : 20);
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  gtk_box_pack_start(GTK_BOX(notice), label, FALSE, FALSE, 0);
  if (offer_reload) {
    GtkWidget* button = gtk_button_new_with_mnemonic("_Reload");
    gtk_widget_set_halign(button, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_bottom(button, 20);
    // Tied to the view, so the handler is disconnected if the view is finalized.
    g_signal_connect_object(button, "clicked", G_CALLBACK(reload_clicked_cb), view,
                            GConnectFlags(0));
    gtk_box_pack_start(GTK_BOX(notice), button, FALSE, FALSE, 0);
  }

  // The notice holds the view while it stands in its place.
  g_object_set_data_full(G_OBJECT(notice), "quarle-view", g_object_ref(view), g_object_unref);
  // Removing the view drops the window's reference, so the notice's reference must be taken first,
  // as it is above.
  gtk_container_remove(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), notice);
  gtk_widget_show_all(notice);
  g_object_set_data(G_OBJECT(view), kNoticeKey, notice);
}

void watch_web_process(GtkWindow* window, WebKitWebView* view) {
  // Tied to the window, so no notice is shown after the window is gone.
  g_signal_connect_object(view, "web-process-terminated", G_CALLBACK(terminated_cb), window,
                          GConnectFlags(0));
}

}  // namespace quarle::shell
