// The browser side of the web front end's services: storage, sound, pictures, the web view, dialogs,
// notifications, wake lock, links and the page's own events. The C++ side (WebServices.cpp) calls
// these; what comes back later (a picture arrived, a dialog was answered, the back button) goes to
// the exported vm_web_on_* functions, always from the browser's event loop, never inside a call of
// the game.
mergeInto(LibraryManager.library, {
  $VM: {
    assets: null,  // the site's asset list: names to hashed files, sound lengths
    audio: null,   // the AudioContext, made on the first touch
    gain: null,
    volume: 1,
    buffers: {},  // decoded sounds by name
    playing: {},  // id -> AudioBufferSourceNode
    nextId: 1,
    pictures: {},       // name -> 'loading' | 'here' | 'missing'
    images: {},         // name -> the picture's decoded Image, once it is here
    pixelCanvas: null,  // where a picture is drawn to read its pixels
    frame: null,        // the web view's iframe
    posts: [],          // score posts not answered yet
    frameRect: null,
    dialog: null,
    wakeLock: null,
    // The window's size in CSS pixels and the canvas's backing pixels per CSS pixel, as last
    // measured; null: to be measured again. Asking the browser every frame would make it check
    // the page's layout three times inside each frame.
    viewport: null,
    measure: function() {
      if (!VM.viewport) VM.viewport = { w: window.innerWidth, h: window.innerHeight, backing: 0, scale: 1 };
      return VM.viewport;
    },
    str: function(p) {
      return UTF8ToString(p);
    },
    url: function(u) {
      // Same origin by default: an absolute address of the build's score server goes to the page's
      // own origin (the site and the score server are one), unless the page names a server.
      var server = (Module.velmora && Module.velmora.server) || location.origin;
      try {
        var parsed = new URL(u, location.href);
        if (parsed.hostname === '127.0.0.1' || parsed.hostname === 'localhost')
          return server + parsed.pathname + parsed.search;
        return parsed.href;
      } catch (e) {
        return u;
      }
    },
    layer: function() {
      var l = document.getElementById('velmora-layer');
      return l || document.body;
    },
    canvasBox: function() {
      var c = Module.canvas;
      var r = c.getBoundingClientRect();
      return { left: r.left, top: r.top, scale: r.width / (c.width || 1) };
    },
    // A frame whose page cannot be loaded shows the browser's own error page and tells nobody, so
    // the page is asked for first: the game's own page says when the server cannot be reached.
    showPage: function(frame, src) {
      fetch(src, { cache: 'no-store' }).then(function (r) {
        if (VM.frame !== frame) return;
        if (r.ok) frame.src = src;
        else frame.srcdoc = VM.unreachablePage(src, 'The server answered ' + r.status + '.');
      }, function (e) {
        if (VM.frame === frame) frame.srcdoc = VM.unreachablePage(src, String(e && e.message || e));
      });
    },
    unreachablePage: function(src, reason) {
      var esc = function (t) {
        return String(t).replace(/[&<>"]/g, function (c) { return { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' }[c]; });
      };
      return '<!doctype html><html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width">' +
        '<title>Leaderboard unavailable</title><style>html{background:#1b0f2e;color:#f4ecff;font:18px/1.4 sans-serif}' +
        'body{margin:0;padding:40px 24px;text-align:center}h1{color:#ff8a65;font-size:26px;margin:0 0 18px}' +
        'p{margin:0 0 14px}small{color:#b9a6d9;font-size:14px;word-break:break-all}</style></head><body>' +
        '<h1>Leaderboard unavailable</h1><p>The score server at <b>' + esc(new URL(src, location.href).host) +
        '</b> cannot be reached, so the leaderboard cannot be shown.</p>' +
        '<p>Your credits are safe on this device. Try again later.</p><small>' + esc(reason) + '</small></body></html>';
    },
    placeFrame: function() {
      if (!VM.frame || !VM.frameRect) return;
      var b = VM.canvasBox(), r = VM.frameRect;
      var s = VM.frame.style;
      s.left = (b.left + r.x * b.scale) + 'px';
      s.top = (b.top + r.y * b.scale) + 'px';
      s.width = (r.w * b.scale) + 'px';
      s.height = (r.h * b.scale) + 'px';
      // The game's own buttons over the page (its close button) stay tappable: holes in the frame.
      if (r.holes && r.holes.length) {
        var w = r.w * b.scale, h = r.h * b.scale;
        var d = 'M0 0H' + w + 'V' + h + 'H0Z';
        r.holes.forEach(function (hole) {
          var x0 = (hole[0] - r.x) * b.scale, y0 = (hole[1] - r.y) * b.scale;
          var x1 = x0 + hole[2] * b.scale, y1 = y0 + hole[3] * b.scale;
          d += 'M' + x0 + ' ' + y0 + 'H' + x1 + 'V' + y1 + 'H' + x0 + 'Z';
        });
        s.clipPath = "path(evenodd, '" + d + "')";
        s.webkitClipPath = s.clipPath;
      } else {
        s.clipPath = '';
        s.webkitClipPath = '';
      }
    },
    // Fetches a picture (lossless WebP), has the browser decode it and tells the game it is there.
    // What the game waits for goes first; what it will want soon follows, four at a time.
    queue: [],
    inFlight: 0,
    waiting: {},  // name -> true: pictures the game is held for until they are in (or fail)
    request: function(name, now) {
      if (now && VM.pictures[name] !== 'here' && VM.pictures[name] !== 'missing') VM.waiting[name] = true;
      if (VM.pictures[name]) return;
      var file = VM.assets.pictures[name];
      if (!file) {
        VM.pictures[name] = 'missing';
        delete VM.waiting[name];
        return;
      }
      if (!now && (VM.inFlight >= 4 || VM.held())) {
        VM.queue.push(name);
        return;
      }
      VM.pictures[name] = 'loading';
      VM.inFlight++;
      fetch(file).then(function (r) {
        if (!r.ok) throw new Error(r.status);
        return r.blob();
      }).then(function (data) {
        // An Image, not an ImageBitmap: the browser may let its decoded pixels go and decode it
        // again (from the file, which its URL keeps) when it is next drawn, so the pictures of
        // screens long closed cost only their file.
        var img = new Image();
        img.src = URL.createObjectURL(data);
        return img.decode().then(function () {
          if (!img.naturalWidth || !img.naturalHeight) throw new Error('no pixels');
          VM.images[name] = img;
          VM.pictures[name] = 'here';
        });
      }).catch(function (e) {
        VM.pictures[name] = 'missing';
        Module.printErr('picture ' + name + ' could not be loaded: ' + (e && e.message || e));
      }).then(function () {
        delete VM.waiting[name];
        Module._vm_web_on_picture();
        VM.inFlight--;
        while (VM.queue.length && VM.inFlight < 4 && !VM.held()) VM.request(VM.queue.shift(), false);
      });
    },
    // A picture's straight RGBA, rows from the top, into the game's memory at `to`. A 2D canvas
    // keeps its pixels premultiplied, so the colour of a faint pixel comes back rounded; once the
    // renderer premultiplies it again, the texel is the one the decoded file gives.
    pixels: function(name, to) {
      var img = VM.images[name], w = img.naturalWidth, h = img.naturalHeight;
      var c = VM.pixelCanvas || (VM.pixelCanvas = document.createElement('canvas'));
      c.width = w;
      c.height = h;
      var g = c.getContext('2d', { willReadFrequently: true });
      g.drawImage(img, 0, 0);
      HEAPU8.set(g.getImageData(0, 0, w, h).data, to);
      // The canvas's own pixels are let go until the next picture.
      c.width = c.height = 1;
    },
    held: function() {
      for (var name in VM.waiting) return true;
      return false;
    },
    // Every picture a clip of the artwork shows; `now`: the game waits for them.
    requestClip: function(clip, now) {
      var names = VM.assets.pictureNames || [], group = (VM.assets.groups || {})[clip] || [];
      group.forEach(function (i) { VM.request(names[i], now); });
    },
    // A screen put up for the first time: its own pictures, which the game waits for. The splash
    // leads to the lobby, whose pictures follow at once.
    screenUp: function(clip) {
      VM.requestClip(clip, true);
      if (clip === 'splashScreen') VM.requestClip('lobby', false);
    },
    // A screen drawn for the first time. Once the lobby or a machine shows, the pictures of every
    // pop-up they can show follow; a machine's own pictures come when it is first opened. Once the
    // lobby shows, the service worker takes the rest.
    shown: function(clip) {
      if (clip !== 'lobby' && !/^game[A-Z][a-z]+$/.test(clip)) return;
      if (clip === 'lobby') VM.keepTheRest();
      Object.keys(VM.assets.groups || {}).forEach(function (c) {
        if (c !== 'splashScreen' && c !== 'lobby' && !/^game[A-Z]/.test(c)) VM.requestClip(c, false);
      });
    },
    // Once the lobby shows, the service worker takes the rest of the build, for a start without
    // the network; the page hears when it holds all of it (Module.velmoraKept).
    keepTheRest: function() {
      if (!navigator.serviceWorker || window.velmoraScript || VM.keeping) return;
      VM.keeping = true;
      navigator.serviceWorker.addEventListener('message', function (e) {
        if (e.data === 'velmora-kept') Module.velmoraKept = true;
      });
      navigator.serviceWorker.ready.then(function (r) {
        if (r.active) r.active.postMessage('velmora-keep-the-rest');
      });
    },
    unlock: function() {
      if (VM.audio) {
        if (VM.audio.state === 'suspended') VM.audio.resume();
        return;
      }
      var AC = window.AudioContext || window.webkitAudioContext;
      if (!AC) return;
      try {
        VM.audio = new AC();
      } catch (e) {
        return;
      }
      VM.gain = VM.audio.createGain();
      VM.gain.gain.value = VM.volume;
      VM.gain.connect(VM.audio.destination);
      if (VM.audio.state === 'suspended') VM.audio.resume();
      // Safari unlocks only after something has played inside the touch itself.
      var b = VM.audio.createBuffer(1, 1, 22050), src = VM.audio.createBufferSource();
      src.buffer = b;
      src.connect(VM.gain);
      src.start(0);
      Module.velmoraSoundUnlocked = true;
      var sounds = (VM.assets && VM.assets.sounds) || {};
      Object.keys(sounds).forEach(function (name) {
        fetch(sounds[name].file).then(function (r) { return r.arrayBuffer(); }).then(function (data) {
          return new Promise(function (ok, fail) { VM.audio.decodeAudioData(data, ok, fail); });
        }).then(function (buf) { VM.buffers[name] = buf; }, function () {});
      });
    },
  },

  vm_web_setup__deps: ['$VM'],
  vm_web_setup: function() {
    VM.assets = (Module.velmora && Module.velmora.assets) || { pictures: {}, sounds: {} };
    var withText = function (texts, fn) {
      var ptrs = texts.map(function (t) {
        var n = lengthBytesUTF8(t) + 1, p = _malloc(n);
        stringToUTF8(t, p, n);
        return p;
      });
      try { return fn.apply(null, ptrs); } finally { ptrs.forEach(function (p) { _free(p); }); }
    };
    // Read-only looks into the game for the page's tests: a field ("main", "whatsOpen") and where a
    // part ("lobby/settingsBtn") lies, in CSS pixels.
    Module.velmoraField = function (object, name) {
      return withText([object, name], function (o, n) {
        var r = Module._vm_web_field(o, n);
        return r ? UTF8ToString(r) : null;
      });
    };
    Module.velmoraPart = function (path) {
      var out = _malloc(16);
      try {
        var ok = withText([path], function (p) { return Module._vm_web_part(p, out); });
        if (!ok) return null;
        var q = out >> 2;
        return { x: HEAPF32[q], y: HEAPF32[q + 1], w: HEAPF32[q + 2], h: HEAPF32[q + 3] };
      } finally { _free(out); }
    };
    // The game's memory for the figures: bytes in use, the wasm memory's size, the stage's clock,
    // and the pictures uploaded to the GPU so far.
    Module.velmoraHeap = function () {
      var out = _malloc(32);
      try {
        Module._vm_web_heap(out);
        var q = out >> 3;
        return { used: HEAPF64[q], size: HEAPF64[q + 1], clockMs: HEAPF64[q + 2], uploads: HEAPF64[q + 3] };
      } finally { _free(out); }
    };
    // A picture as the game's picture source hands it to the renderer: { width, height, rgba }
    // (straight RGBA, rows from the top, as base64), or null until the page has it (asking for it
    // fetches it).
    Module.velmoraPicture = function (name) {
      var size = _malloc(8);
      try {
        var p = withText([name], function (n) { return Module._vm_web_picture_probe(n, size); });
        if (!p) return null;
        var w = HEAP32[size >> 2], h = HEAP32[(size >> 2) + 1], bytes = HEAPU8.subarray(p, p + w * h * 4), text = '';
        for (var i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        return { width: w, height: h, rgba: btoa(text) };
      } finally { _free(size); }
    };
    // A page opened with ?record keeps the session as a scenario file that velmora-headless replays:
    // velmoraRecording() is its text so far (null when the page does not record), and
    // velmoraSaveRecording() downloads it as velmora-session.scn.
    Module.velmoraRecording = function() {
      var r = Module._vm_web_recording_text();
      return r ? UTF8ToString(r) : null;
    };
    Module.velmoraSaveRecording = function() {
      var text = Module.velmoraRecording();
      if (text === null) return false;
      var a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([text], {type: 'text/plain'}));
      a.download = 'velmora-session.scn';
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(function() {
        URL.revokeObjectURL(a.href);
      }, 0);
      return true;
    };
    var onFirst = function () { VM.unlock(); };
    ['pointerdown', 'touchend', 'mousedown', 'keydown'].forEach(function (t) {
      window.addEventListener(t, onFirst, true);
    });
    // The browser's back button is the device's back key: one history entry of our own, put back
    // each time it is used.
    if (!history.state || !history.state.velmora) history.pushState({ velmora: 1 }, '');
    window.addEventListener('popstate', function () {
      if (Module.velmoraExiting) return;
      history.pushState({ velmora: 1 }, '');
      Module._vm_web_on_back();
    });
    window.addEventListener('pagehide', function () { Module._vm_web_on_visible(0); });
    window.addEventListener('pageshow', function () { Module._vm_web_on_visible(document.visibilityState !== 'hidden' ? 1 : 0); });
    document.addEventListener('visibilitychange', function () {
      Module._vm_web_on_visible(document.visibilityState === 'hidden' ? 0 : 1);
      if (document.visibilityState === 'visible' && VM.wantAwake) _vm_web_keep_awake(1);
    });
    // A turned phone lays out again: some browsers tell the turn before the new size, some only
    // the size.
    // The size is measured again after each of them (the resize event comes before the next
    // frame), and after the canvas's own box changes.
    var relayout = function () { VM.viewport = null; Module._vm_web_on_resize(); VM.placeFrame(); };
    window.addEventListener('resize', relayout);
    window.addEventListener('orientationchange', relayout);
    if (screen.orientation && screen.orientation.addEventListener) screen.orientation.addEventListener('change', relayout);
    if (window.ResizeObserver) new ResizeObserver(function () { VM.viewport = null; }).observe(Module.canvas);
  },

  vm_web_fit_canvas__deps: ['$VM'],
  vm_web_fit_canvas: function(outW, outH) {
    // The canvas fills the viewport; its backing store is the viewport in device pixels.
    var c = Module.canvas, dpr = window.devicePixelRatio || 1, v = VM.measure();
    var w = Math.max(1, Math.round(v.w * dpr)), h = Math.max(1, Math.round(v.h * dpr));
    if (c.width !== w) c.width = w;
    if (c.height !== h) c.height = h;
    HEAP32[outW >> 2] = w;
    HEAP32[outH >> 2] = h;
  },

  vm_web_canvas_scale__deps: ['$VM'],
  vm_web_canvas_scale: function() {
    // Backing pixels per CSS pixel, to turn event positions into device pixels.
    var c = Module.canvas, v = VM.measure();
    if (v.backing !== c.width) {
      v.scale = c.width / (c.getBoundingClientRect().width || 1);
      v.backing = c.width;
    }
    return v.scale;
  },

  // 1 when the page records the session: ?record in its address, or Module.velmora.record.
  vm_web_recording: function() {
    if (Module.velmora && Module.velmora.record) return 1;
    try {
      return new URLSearchParams(location.search).has('record') ? 1 : 0;
    } catch (e) {
      return 0;
    }
  },

  // A script handed over by the page (the test entry point): 1 with its text and name, and the
  // frames of virtual time it plays per drawn frame when the page asks for a pace of its own.
  vm_web_script: function (text, name, steps) {
    var sc = Module.velmora && Module.velmora.script;
    if (!sc) return 0;
    if (sc.steps > 0) HEAP32[steps >> 2] = sc.steps | 0;
    [[text, sc.text], [name, sc.name || 'script']].forEach(function (pair) {
      var n = lengthBytesUTF8(pair[1]) + 1, p = _malloc(n);
      stringToUTF8(pair[1], p, n);
      HEAP32[pair[0] >> 2] = p;
    });
    return 1;
  },
  vm_web_script_done: function(outcome, output) {
    Module.velmoraScriptResult = { outcome: outcome, output: UTF8ToString(output) };
  },
  // Moments the page's tests and figures read: the first frame with a picture, the first frame of
  // each screen ("shown lobby"), a restored context.
  vm_web_mark__deps: ['$VM'],
  vm_web_mark: function(what) {
    var w = UTF8ToString(what);
    Module.velmoraMarks = Module.velmoraMarks || {};
    Module.velmoraMarks[w] = performance.now();
    if (w === 'firstPicture' && Module.velmoraRegisterWorker) setTimeout(Module.velmoraRegisterWorker, 0);
    if (w.indexOf('shown ') === 0) setTimeout(function () { VM.shown(w.substring(6)); }, 0);
    if (Module.velmoraOnMark) Module.velmoraOnMark(w);
  },

  // ---- Storage ----------------------------------------------------------------------------------
  // 1: found (the value in *out, malloc'd), 0: no such item, -1: storage cannot be reached.
  vm_web_storage_get: function(key, out) {
    var v;
    try {
      v = window.localStorage.getItem(UTF8ToString(key));
    } catch (e) {
      return -1;
    }
    if (v === null) return 0;
    var n = lengthBytesUTF8(v) + 1, p = _malloc(n);
    stringToUTF8(v, p, n);
    HEAP32[out >> 2] = p;
    return 1;
  },
  // A tab that another has taken over writes nothing (library_tab.js).
  vm_web_storage_set__deps: ['$VMTab'],
  vm_web_storage_set: function(key, value) {
    if (!VMTab.mayWrite()) return 0;
    try {
      window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
      return 1;
    } catch (e) {
      return 0;
    }
  },

  // ---- Clock and entropy ----------------------------------------------------------------------
  vm_web_local_ms: function() {
    var now = Date.now();
    return now - new Date(now).getTimezoneOffset() * 60000;
  },
  vm_web_random_bytes: function(p, n) {
    crypto.getRandomValues(HEAPU8.subarray(p, p + n));
  },

  // ---- Sound ----------------------------------------------------------------------------------
  vm_web_sound_play__deps: ['$VM'],
  vm_web_sound_play: function(name) {
    var buf = VM.buffers[UTF8ToString(name)];
    if (!VM.audio || !buf || VM.audio.state !== 'running') return 0;
    var src = VM.audio.createBufferSource();
    src.buffer = buf;
    src.connect(VM.gain);
    var id = VM.nextId++;
    VM.playing[id] = src;
    src.onended = function () { delete VM.playing[id]; };
    src.start(0);
    Module.velmoraSoundsPlayed = (Module.velmoraSoundsPlayed || 0) + 1;
    return id;
  },
  vm_web_sound_length__deps: ['$VM'],
  vm_web_sound_length: function(name) {
    var s = VM.assets.sounds[UTF8ToString(name)];
    return s ? s.ms : -1;
  },
  vm_web_sound_stop__deps: ['$VM'],
  vm_web_sound_stop: function(id) {
    var src = VM.playing[id];
    if (!src) return;
    delete VM.playing[id];
    try {
      src.stop();
    } catch (e) {
    }
  },
  vm_web_sound_volume__deps: ['$VM'],
  vm_web_sound_volume: function(v) {
    VM.volume = v;
    if (VM.gain) VM.gain.gain.value = v;
  },

  // ---- Pictures -------------------------------------------------------------------------------
  // Fetches a picture and decodes it; the game is told when it is there.
  vm_web_picture_request__deps: ['$VM'],
  vm_web_picture_request: function(namePtr) {
    VM.request(UTF8ToString(namePtr), true);
  },
  // A picture that is here: its size (and true); else false.
  vm_web_picture_size__deps: ['$VM'],
  vm_web_picture_size: function(namePtr, width, height) {
    var img = VM.images[UTF8ToString(namePtr)];
    if (!img) return 0;
    HEAP32[width >> 2] = img.naturalWidth;
    HEAP32[height >> 2] = img.naturalHeight;
    return 1;
  },
  // A picture that is here, its pixels into width x height x 4 bytes at `rgba`.
  vm_web_picture_pixels__deps: ['$VM'],
  vm_web_picture_pixels: function(namePtr, rgba) {
    VM.pixels(UTF8ToString(namePtr), rgba);
  },
  // A screen (a clip of the artwork) is on the stage for the first time.
  vm_web_screen_up__deps: ['$VM'],
  vm_web_screen_up: function(clipPtr) {
    VM.screenUp(UTF8ToString(clipPtr));
  },
  // How many pictures the game waits for.
  vm_web_pictures_waiting__deps: ['$VM'],
  vm_web_pictures_waiting: function() {
    return VM.held() ? 1 : 0;
  },

  // ---- HTTP, links ----------------------------------------------------------------------------
  vm_web_http_post__deps: ['$VM'],
  vm_web_http_post: function(url, body) {
    var u = VM.url(UTF8ToString(url)), b = UTF8ToString(body);
    var post = fetch(u, { method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded' }, body: b })
      .then(function () { Module.velmoraPosts = (Module.velmoraPosts || 0) + 1; }, function () {})
      .then(function () { VM.posts.splice(VM.posts.indexOf(post), 1); });
    VM.posts.push(post);
  },
  vm_web_open_url: function(url) {
    window.open(UTF8ToString(url), '_blank', 'noopener');
  },

  // ---- Web view -------------------------------------------------------------------------------
  vm_web_webview_open__deps: ['$VM'],
  vm_web_webview_open: function(url) {
    if (!VM.frame) {
      VM.frame = document.createElement('iframe');
      VM.frame.id = 'velmora-webview';
      VM.frame.setAttribute('title', 'Leaderboard');
      VM.frame.style.visibility = 'hidden';
      document.body.appendChild(VM.frame);
    }
    VM.frameRect = null;
    // The leaderboard is asked for right after the score post that opens it; the two go out on
    // separate connections, and a page served first would not have the player on it yet. So the
    // page waits for the posts under way (a few seconds at most: a lost post costs no leaderboard).
    var frame = VM.frame, src = VM.url(UTF8ToString(url));
    var waited = VM.posts.length
      ? Promise.race([Promise.all(VM.posts.slice()), new Promise(function (ok) { setTimeout(ok, 3000); })])
      : Promise.resolve();
    waited.then(function () { if (VM.frame === frame) VM.showPage(frame, src); });
  },
  // The frame's rectangle and the holes for the game's buttons, in the canvas's pixels.
  vm_web_webview_place__deps: ['$VM'],
  vm_web_webview_place: function(p, n) {
    if (!VM.frame) return;
    var r = [];
    for (var i = 0; i < n; ++i) {
      var q = (p >> 2) + i * 4;
      r.push([HEAPF32[q], HEAPF32[q + 1], HEAPF32[q + 2], HEAPF32[q + 3]]);
    }
    VM.frameRect = { x: r[0][0], y: r[0][1], w: r[0][2], h: r[0][3], holes: r.slice(1) };
    VM.frame.style.visibility = '';
    VM.placeFrame();
  },
  vm_web_webview_close__deps: ['$VM'],
  vm_web_webview_close: function() {
    if (VM.frame) VM.frame.remove();
    VM.frame = null;
    VM.frameRect = null;
  },

  // ---- Dialogs --------------------------------------------------------------------------------
  vm_web_dialog_show__deps: ['$VM'],
  vm_web_dialog_show: function(title, message, buttons) {
    _vm_web_dialog_close();
    var box = document.createElement('div');
    box.id = 'velmora-dialog';
    box.setAttribute('role', 'dialog');
    var card = document.createElement('div');
    card.className = 'card';
    var t = document.createElement('h2');
    t.textContent = UTF8ToString(title);
    var m = document.createElement('p');
    m.textContent = UTF8ToString(message);
    var row = document.createElement('div');
    row.className = 'buttons';
    UTF8ToString(buttons).split('\n').forEach(function (label, i) {
      var b = document.createElement('button');
      b.textContent = label;
      b.addEventListener('click', function (e) {
        e.stopPropagation();
        _vm_web_dialog_close();
        Module._vm_web_on_dialog(i);
      });
      row.appendChild(b);
    });
    card.appendChild(t);
    card.appendChild(m);
    card.appendChild(row);
    box.appendChild(card);
    document.body.appendChild(box);
    VM.dialog = box;
  },
  vm_web_dialog_close__deps: ['$VM'],
  vm_web_dialog_close: function() {
    if (VM.dialog) VM.dialog.remove();
    VM.dialog = null;
  },

  // ---- Notifications --------------------------------------------------------------------------
  vm_web_notify_permission: function() {
    if (!('Notification' in window) || Notification.permission !== 'default') return;
    try {
      var asked = Notification.requestPermission();
      if (asked && asked.catch) asked.catch(function () {});
    } catch (e) {
    }
  },
  vm_web_notify_show: function(title, message) {
    Module.velmoraNotified = (Module.velmoraNotified || 0) + 1;
    if (!('Notification' in window) || Notification.permission !== 'granted') return;
    try {
      new Notification(UTF8ToString(title), { body: UTF8ToString(message), icon: 'icon-192.png', tag: 'velmora' });
    } catch (e) {
    }
  },

  // ---- Lifecycle ------------------------------------------------------------------------------
  vm_web_keep_awake__deps: ['$VM'],
  vm_web_keep_awake: function(on) {
    VM.wantAwake = !!on;
    if (!navigator.wakeLock) return;
    if (on && !VM.wakeLock) {
      navigator.wakeLock.request('screen').then(function (l) {
        VM.wakeLock = l;
        l.addEventListener('release', function () { VM.wakeLock = null; });
      }, function () {});
    } else if (!on && VM.wakeLock) {
      VM.wakeLock.release();
      VM.wakeLock = null;
    }
  },
  vm_web_exit: function() {
    // Back out of the game's history entries; a page opened straight on the game has nowhere to go
    // back to and says goodbye instead.
    Module.velmoraExiting = true;
    var bye = document.createElement('div');
    bye.id = 'velmora-goodbye';
    bye.innerHTML = '<div class="card"><h2>Thanks for playing</h2><p>See you soon.</p>' +
                    '<button onclick="location.reload()">Play again</button></div>';
    document.body.appendChild(bye);
    if (history.length > 2) history.go(-2);
  },
});
