#!/usr/bin/python3
# The browser WebKitWebDriver launches for the WebKit tests: a bare GTK window of a phone's size
# around one WebKitGTK view, no toolbar, so the page gets the whole window as a phone's browser
# gives it the whole screen. Debian's python3 (where python3-gi is), whatever python3 comes first
# on PATH. --scale is the device pixel ratio (GDK_SCALE: whole numbers only).
#
# Two things WebDriver lacks, the window adds: a script every page runs before its own (the
# adapter's init scripts, and the catcher of page errors, since WebKit's driver has no BiDi), sent
# by the adapter through the `velmoraInit` message handler; and its own data folder, so each
# session's storage and service workers are those of a fresh install.
#   webkit-phone.py --automation --size 390x844 --scale 3 --data DIR
import argparse
import os
import sys

import gi

gi.require_version('Gtk', '3.0')
gi.require_version('WebKit2', '4.1')

ERRORS = r"""
(() => {
  if (window.velmoraErrors) return;
  window.velmoraErrors = [];
  const keep = (m) => window.velmoraErrors.push(String(m));
  window.addEventListener('error', (e) => keep(e.message || e.error || 'error'));
  window.addEventListener('unhandledrejection', (e) => keep(e.reason && e.reason.message || e.reason));
  const error = console.error.bind(console);
  console.error = (...a) => { keep(a.join(' ')); error(...a); };
})();
"""

parser = argparse.ArgumentParser()
parser.add_argument('--automation', action='store_true')
parser.add_argument('--size', default='390x844')
parser.add_argument('--scale', type=int, default=1)
parser.add_argument('--data', required=True)
args, _ = parser.parse_known_args()
width, height = (int(v) for v in args.size.split('x'))
os.environ['GDK_SCALE'] = str(args.scale)
from gi.repository import Gtk, WebKit2  # noqa: E402  (after GDK_SCALE, which GTK reads once)

manager = WebKit2.WebsiteDataManager(base_data_directory=args.data, base_cache_directory=args.data + '/cache')
context = WebKit2.WebContext(website_data_manager=manager)
context.set_automation_allowed(True)
content = WebKit2.UserContentManager()
windows = []


def add_script(source):
    content.add_script(WebKit2.UserScript(source, WebKit2.UserContentInjectedFrames.TOP_FRAME,
                                          WebKit2.UserScriptInjectionTime.START, None, None))


def on_init(_manager, result):
    add_script(result.get_js_value().to_string())


content.connect('script-message-received::velmoraInit', on_init)
content.register_script_message_handler('velmoraInit')
add_script(ERRORS)


def new_view(_session):
    settings = WebKit2.Settings(enable_webgl=True, enable_developer_extras=False,
                                enable_write_console_messages_to_stdout=False,
                                media_playback_requires_user_gesture=True)
    view = WebKit2.WebView(web_context=context, user_content_manager=content, settings=settings,
                           is_controlled_by_automation=True)
    # The driver answers only "unknown error" once a page's web process is gone: say why here.
    view.connect('web-process-terminated',
                 lambda v, reason: print(f'webkit-phone: the web process of {v.get_uri()} ended: {reason.value_nick}',
                                         file=sys.stderr, flush=True))
    window = Gtk.Window()
    window.set_default_size(width, height)
    window.set_decorated(False)
    window.add(view)
    window.connect('destroy', lambda w: windows.remove(w) if w in windows else None)
    window.show_all()
    windows.append(window)
    return view


def on_automation(_context, session):
    info = WebKit2.ApplicationInfo()
    info.set_name('velmora-phone')
    info.set_version(1, 0, 0)
    session.set_application_info(info)
    session.connect('create-web-view', new_view)


context.connect('automation-started', on_automation)
if not args.automation:
    sys.exit('webkit-phone.py is launched by WebKitWebDriver (--automation)')
Gtk.main()
