#include "platform/desktop/WebKitView.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

namespace vm::desktop {

namespace {

std::string escapeHtml(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// "http://127.0.0.1:8080/get/..." -> "127.0.0.1:8080"
std::string hostOf(const std::string& url) {
  auto start = url.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  auto end = url.find('/', start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

std::string unreachablePage(const std::string& url, const std::string& reason) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>Leaderboard unavailable</title><style>"
         "html{background:#1b0f2e;color:#f4ecff;font:24px/1.4 sans-serif}"
         "body{margin:0;padding:60px 36px;text-align:center}"
         "h1{color:#ff8a65;font-size:36px;margin:0 0 24px}"
         "p{margin:0 0 18px}small{color:#b9a6d9;font-size:17px;word-break:break-all}"
         "</style></head><body><h1>Leaderboard unavailable</h1>"
         "<p>The score server at <b>" +
         escapeHtml(hostOf(url)) +
         "</b> cannot be reached, so the leaderboard cannot be shown.</p>"
         "<p>Your credits are safe on this device. Try again later.</p>"
         "<small>" +
         escapeHtml(reason) + "</small></body></html>";
}

WebKitView::WebKitView(SDL_Window* window, Place place) : window_(window), place_(std::move(place)) {}

WebKitView::~WebKitView() {
  dispose();
  if (ok_)
    for (int i = 0; i < 50 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

bool WebKitView::start() {
  if (tried_) return ok_;
  tried_ = true;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window_ || !SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) {
    std::fprintf(stderr, "velmora: web pages are shown only in an X11 window; the leaderboard stays closed\n");
    return false;
  }
  parent_ = info.info.x11.window;
  // The page is an X child of the game's window: GTK must speak X11 too, even in a Wayland session.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "velmora: GTK cannot start on this display; the leaderboard stays closed\n");
    return false;
  }
  ok_ = true;
  return true;
}

void WebKitView::open(const std::string& url, int x, int y, int w, int h) {
  lastUrl = url;
  x_ = x;
  y_ = y;
  w_ = w;
  h_ = h;
  dispose();
  if (!start()) return;
  GtkWidget* win = gtk_window_new(GTK_WINDOW_POPUP);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  g_object_unref(settings);
  gtk_container_add(GTK_CONTAINER(win), view);
  g_signal_connect(view, "load-failed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, gchar* uri, GError* err,
                                                        gpointer self) -> gboolean {
                     return onLoadFailed(v, e, uri, err, self);
                   }),
                   this);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, gpointer self) {
                     onLoadChanged(v, e, self);
                   }),
                   this);
  widget_ = win;
  view_ = view;
  pageText_.clear();
  answered_ = false;
  openedAtMs_ = SDL_GetTicks();
  gtk_widget_realize(win);
  place();
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
}

void WebKitView::place() {
  if (!widget_) return;
  GtkWidget* win = static_cast<GtkWidget*>(widget_);
  int x = x_, y = y_, w = w_, h = h_;
  if (!place_ || !place_(x, y, w, h)) {
    gtk_widget_hide(win);
    return;
  }
  gtk_widget_set_size_request(win, w, h);
  gtk_window_resize(GTK_WINDOW(win), w, h);
  Display* d = gdk_x11_display_get_xdisplay(gtk_widget_get_display(win));
  Window xid = gdk_x11_window_get_xid(gtk_widget_get_window(win));
  // Reparenting makes the page a part of the game's window: X clips the game's drawing around it
  // and carries it along when the window moves or is minimised.
  XReparentWindow(d, xid, parent_, x, y);
  gtk_widget_show_all(win);
  XMoveResizeWindow(d, xid, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
  XFlush(d);
}

void WebKitView::follow() { place(); }

void WebKitView::dispose() {
  if (!widget_) return;
  gtk_widget_destroy(static_cast<GtkWidget*>(widget_));
  widget_ = nullptr;
  view_ = nullptr;
  pageText_.clear();
}

void WebKitView::pump() {
  if (!ok_) return;
  for (int i = 0; i < 100 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
  if (view_ && !answered_ && SDL_GetTicks() - openedAtMs_ > kAnswerMs) {
    answered_ = true;
    std::fprintf(stderr, "velmora: the leaderboard at %s gave no answer in %lu s\n", lastUrl.c_str(), kAnswerMs / 1000);
    auto* v = WEBKIT_WEB_VIEW(view_);
    webkit_web_view_stop_loading(v);
    webkit_web_view_load_alternate_html(
        v, unreachablePage(lastUrl, "No answer in " + std::to_string(kAnswerMs / 1000) + " seconds.").c_str(),
        lastUrl.c_str(), nullptr);
  }
}

int WebKitView::onLoadFailed(void* v, int, char* uri, void* error, void* self) {
  auto* me = static_cast<WebKitView*>(self);
  auto* err = static_cast<GError*>(error);
  // A page left for another (closing the view) is no failure to report.
  if (err && g_error_matches(err, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return FALSE;
  const std::string url = uri ? uri : me->lastUrl;
  me->answered_ = true;
  std::fprintf(stderr, "velmora: the leaderboard cannot be loaded from %s: %s\n", url.c_str(),
               err ? err->message : "unknown error");
  webkit_web_view_load_alternate_html(WEBKIT_WEB_VIEW(v), unreachablePage(url, err ? err->message : "").c_str(),
                                      url.c_str(), nullptr);
  return TRUE;
}

void WebKitView::onLoadChanged(void* v, int event, void* self) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<WebKitView*>(self)->answered_ = true;
  if (event != WEBKIT_LOAD_FINISHED) return;
  // The page's text, read in a world of our own (the page itself runs no scripts).
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(v), "document.body ? document.body.innerText : ''", -1,
                                      "velmora", nullptr, nullptr,
                                      +[](GObject* src, GAsyncResult* res, gpointer me) { onText(src, res, me); },
                                      self);
}

void WebKitView::onText(void* source, void* result, void* self) {
  GError* err = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), static_cast<GAsyncResult*>(result), &err);
  if (!value) {
    if (err) g_error_free(err);
    return;
  }
  auto* me = static_cast<WebKitView*>(self);
  if (me->view_ == source && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    me->pageText_ = text ? text : "";
    g_free(text);
  }
  g_object_unref(value);
}

bool WebKitView::captureWindow(const std::string& pngPath) {
  if (!ok_ || !parent_) return false;
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, parent_);
  if (!foreign) return false;
  int w = gdk_window_get_width(foreign), h = gdk_window_get_height(foreign);
  GdkPixbuf* pixels = gdk_pixbuf_get_from_window(foreign, 0, 0, w, h);
  bool saved = pixels && gdk_pixbuf_save(pixels, pngPath.c_str(), "png", nullptr, nullptr);
  if (pixels) g_object_unref(pixels);
  g_object_unref(foreign);
  return saved;
}

}  // namespace vm::desktop
