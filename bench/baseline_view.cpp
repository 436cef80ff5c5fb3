// The baseline of the start-up benchmark: a bare GTK window with a WebKitGTK web view that shows
// the same start page from a custom scheme, or the URL it is given, and nothing else but WebKit's
// sandbox, which the program turns on too.
//
//   bench_baseline_view [URL]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "web/embedded_assets.hpp"

namespace {

const quarle::web::AssetTable* g_assets = nullptr;

void serve(WebKitURISchemeRequest* request, gpointer /*data*/) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  auto bytes = g_assets->get(path);
  if (!bytes) bytes = g_assets->get("/index.html");
  GBytes* data = g_bytes_new(bytes->data(), bytes->size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  std::string type = "text/html";
  if (path.ends_with(".js")) type = "text/javascript";
  if (path.ends_with(".css")) type = "text/css";
  if (path.ends_with(".svg")) type = "image/svg+xml";
  webkit_uri_scheme_request_finish(request, stream, gint64(bytes->size()), type.c_str());
  g_object_unref(stream);
  g_bytes_unref(data);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  static const auto assets = quarle::web::embedded_asset_table();
  g_assets = &assets;
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_register_uri_scheme(context, "quarle", serve, nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 860);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view),
                           argc > 1 ? argv[1] : "quarle://localhost/index.html");
  gtk_main();
}
