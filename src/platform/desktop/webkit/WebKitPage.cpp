// The WebKitGTK page engine, run in the page process (velmora-page, PageProcess.cpp) that the
// game's window starts for each page it shows. GTK runs on that process's one thread: pump() turns
// its main loop. The page is an X child of the game's window, so X clips the
// game's drawing around it and carries it along when the window moves or is minimised. A page
// that cannot be loaded (the score server is not running), or whose server gives no answer in
// kAnswerMs, is replaced by a page of our own that says so.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/desktop/WebPage.h"

namespace vm::desktop {

namespace {

constexpr unsigned long kAnswerMs = 10000;

unsigned long nowMs() { return static_cast<unsigned long>(g_get_monotonic_time() / 1000); }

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

// The page shown in the web view's place when the leaderboard cannot be loaded.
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

class WebKitPage : public WebPage {
 public:
  ~WebKitPage() override {
    close();
    for (int i = 0; i < 50 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
  }

  bool start(unsigned long parent) override {
    parent_ = parent;
    // The page is an X child of the game's window: GTK must speak X11 too, even under Wayland.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
      std::fprintf(stderr, "velmora: GTK cannot start on this display; the leaderboard stays closed\n");
      return false;
    }
    return true;
  }

  void open(const std::string& url) override {
    close();
    url_ = url;
    GtkWidget* win = gtk_window_new(GTK_WINDOW_POPUP);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // A context of the page's own: its web and network processes end when it goes with the page,
    // and give their memory back, where the default context would keep them for the game's life.
    context_ = webkit_web_context_new_ephemeral();
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings", settings, nullptr));
    g_object_unref(settings);
    gtk_container_add(GTK_CONTAINER(win), view);
    g_signal_connect(view, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), this);
    // The window under the pointer gets X's keys: the game's own must reach the game from here too.
    g_signal_connect(win, "key-press-event", G_CALLBACK(onKeyPress), this);
    window_ = win;
    view_ = WEBKIT_WEB_VIEW(view);
    text_.clear();
    answered_ = false;
    loaded_ = false;
    openedAtMs_ = nowMs();
    gtk_widget_realize(win);
    Display* d = gdk_x11_display_get_xdisplay(gtk_widget_get_display(win));
    XReparentWindow(d, gdk_x11_window_get_xid(gtk_widget_get_window(win)), parent_, 0, 0);
    webkit_web_view_load_uri(view_, url.c_str());
  }

  void place(int x, int y, int w, int h, double zoom) override {
    if (!window_) return;
    if (view_ && webkit_web_view_get_zoom_level(view_) != zoom) webkit_web_view_set_zoom_level(view_, zoom);
    gtk_widget_set_size_request(window_, w, h);
    gtk_window_resize(GTK_WINDOW(window_), w, h);
    gtk_widget_show_all(window_);
    Display* d = gdk_x11_display_get_xdisplay(gtk_widget_get_display(window_));
    XMoveResizeWindow(d, gdk_x11_window_get_xid(gtk_widget_get_window(window_)), x, y, static_cast<unsigned>(w),
                      static_cast<unsigned>(h));
    XFlush(d);
  }

  void hide() override {
    if (window_) gtk_widget_hide(window_);
  }

  void close() override {
    if (!window_) return;
    gtk_widget_destroy(window_);
    window_ = nullptr;
    view_ = nullptr;
    text_.clear();
    if (context_) g_object_unref(context_);
    context_ = nullptr;
  }

  bool shown() const override { return window_ != nullptr; }

  void pump() override {
    for (int i = 0; i < 100 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
    // Out of GTK's handlers first: the key may close the page.
    std::vector<Key> keys;
    keys.swap(keys_);
    for (Key k : keys)
      if (onKey) onKey(k);
    if (loaded_ && view_) {
      loaded_ = false;
      if (onLoaded) onLoaded();
    }
    if (view_ && !answered_ && nowMs() - openedAtMs_ > kAnswerMs) {
      answered_ = true;
      std::fprintf(stderr, "velmora: the leaderboard at %s gave no answer in %lu s\n", url_.c_str(), kAnswerMs / 1000);
      webkit_web_view_stop_loading(view_);
      const std::string page = unreachablePage(url_, "No answer in " + std::to_string(kAnswerMs / 1000) + " seconds.");
      webkit_web_view_load_alternate_html(view_, page.c_str(), url_.c_str(), nullptr);
    }
  }

  std::string pageText() const override { return text_; }

  bool captureParent(const std::string& pngPath) override {
    GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(gdk_display_get_default(), parent_);
    if (!foreign) return false;
    GdkPixbuf* pixels =
        gdk_pixbuf_get_from_window(foreign, 0, 0, gdk_window_get_width(foreign), gdk_window_get_height(foreign));
    bool saved = pixels && gdk_pixbuf_save(pixels, pngPath.c_str(), "png", nullptr, nullptr);
    if (pixels) g_object_unref(pixels);
    g_object_unref(foreign);
    return saved;
  }

 private:
  static gboolean onLoadFailed(WebKitWebView* v, WebKitLoadEvent, gchar* uri, GError* err, gpointer self) {
    auto* me = static_cast<WebKitPage*>(self);
    // A page left for another (closing the view) is no failure to report.
    if (err && g_error_matches(err, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return FALSE;
    me->answered_ = true;
    const std::string url = uri ? uri : me->url_;
    std::fprintf(stderr, "velmora: the leaderboard cannot be loaded from %s: %s\n", url.c_str(),
                 err ? err->message : "unknown error");
    webkit_web_view_load_alternate_html(v, unreachablePage(url, err ? err->message : "").c_str(), url.c_str(), nullptr);
    return TRUE;
  }

  static void onLoadChanged(WebKitWebView* v, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<WebKitPage*>(self)->answered_ = true;
    if (event != WEBKIT_LOAD_FINISHED) return;
    static_cast<WebKitPage*>(self)->loaded_ = true;
    // The page's text, read in a world of our own (the page itself runs no scripts).
    webkit_web_view_evaluate_javascript(v, "document.body ? document.body.innerText : ''", -1, "velmora", nullptr,
                                        nullptr, onText, self);
  }

  static gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto* me = static_cast<WebKitPage*>(self);
    switch (event->keyval) {
      case GDK_KEY_Escape:
      case GDK_KEY_BackSpace:
      case GDK_KEY_Back: me->keys_.push_back(Key::Back); return TRUE;
      case GDK_KEY_Menu: me->keys_.push_back(Key::Menu); return TRUE;
      default: return FALSE;  // the page's own (scrolling, ...)
    }
  }

  static void onText(GObject* source, GAsyncResult* result, gpointer self) {
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
    if (!value) return;
    auto* me = static_cast<WebKitPage*>(self);
    if (G_OBJECT(me->view_) == source && jsc_value_is_string(value)) {
      char* text = jsc_value_to_string(value);
      me->text_ = text ? text : "";
      g_free(text);
    }
    g_object_unref(value);
  }

  unsigned long parent_ = 0;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::string url_, text_;
  std::vector<Key> keys_;
  bool loaded_ = false;
  bool answered_ = false;
  unsigned long openedAtMs_ = 0;
};

}  // namespace
}  // namespace vm::desktop

extern "C" vm::desktop::WebPage* velmora_make_web_page() { return new vm::desktop::WebKitPage(); }
