// The page's accessible layer (WebAccess.h): a button for each control of the game, kept in step
// with the stage, over the canvas where the control is drawn. The buttons take no pointer (a
// finger's tap goes to the canvas as before); a screen reader's activation clicks them, the
// keyboard focuses them, and both go to the game's own focus. The live region reads out what the
// game announces.
mergeInto(LibraryManager.library, {
  $VMA: {
    els: {},          // control id -> its button
    syncing: false,   // the layer is being brought in step: a focus lost now is not the player's
    isControl: function(e) {
      return !!(e && e.classList && e.classList.contains('vm-control'));
    },
    call: function(fn, id) {
      var n = lengthBytesUTF8(id) + 1, p = _malloc(n);
      stringToUTF8(id, p, n);
      try { fn(p); } finally { _free(p); }
    },
    make: function(id, role) {
      if (role === 'text') {
        // A figure the screen shows: read, never focused or clicked.
        var t = document.createElement('div');
        t.className = 'vm-text';
        return t;
      }
      var b = document.createElement('button');
      b.type = 'button';
      b.className = 'vm-control';
      b.dataset.id = id;
      b.addEventListener('click', function (e) {
        e.preventDefault();
        VMA.call(Module._vm_web_access_activate, id);
      });
      b.addEventListener('focus', function () {
        if (!VMA.syncing) VMA.call(Module._vm_web_access_focus, id);
      });
      // The focus left the game's controls (a click elsewhere, the browser's own bar): the game's
      // goes too, so Space spins again.
      b.addEventListener('blur', function (e) {
        if (VMA.syncing || VMA.isControl(e.relatedTarget)) return;
        VMA.call(Module._vm_web_access_focus, '');
      });
      return b;
    },
    apply: function(layer, data) {
      var keep = {};
      // In reading order: the elements' order is the order Tab and a screen reader's swipes go.
      data.controls.forEach(function (c, i) {
        var b = VMA.els[c.id] || (VMA.els[c.id] = VMA.make(c.id, c.role));
        keep[c.id] = true;
        if (b.textContent !== c.name) b.textContent = c.name;
        if (c.role === 'text') {
          // nothing more: its words are its content
        } else if (c.role === 'switch') {
          b.setAttribute('role', 'switch');
          b.setAttribute('aria-checked', c.on ? 'true' : 'false');
        } else {
          b.removeAttribute('role');
          b.removeAttribute('aria-checked');
        }
        if (c.role === 'text' || c.enabled) b.removeAttribute('aria-disabled');
        else b.setAttribute('aria-disabled', 'true');
        var s = b.style;
        s.left = c.box[0] + 'px';
        s.top = c.box[1] + 'px';
        s.width = c.box[2] + 'px';
        s.height = c.box[3] + 'px';
        var at = layer.children[i];
        if (at !== b) layer.insertBefore(b, at || null);
      });
      Object.keys(VMA.els).forEach(function (id) {
        if (keep[id]) return;
        VMA.els[id].remove();
        delete VMA.els[id];
      });
      // The game moved the focus itself (into a pop-up, or back when it closed): the page follows,
      // unless the player's focus is somewhere else on the page.
      var active = document.activeElement;
      var target = data.focus && VMA.els[data.focus];
      if (target && active !== target && (VMA.isControl(active) || !active || active === document.body))
        target.focus({ preventScroll: true });
    },
  },

  vm_web_access_sync__deps: ['$VMA'],
  vm_web_access_sync: function(json) {
    var layer = document.getElementById('velmora-controls');
    if (!layer) return;
    var data = JSON.parse(UTF8ToString(json));
    VMA.syncing = true;
    try { VMA.apply(layer, data); } finally { VMA.syncing = false; }
  },

  // 1 when the keyboard focus is on one of the layer's controls (Space then taps it, not the Spin).
  vm_web_access_focused__deps: ['$VMA'],
  vm_web_access_focused: function() {
    return VMA.isControl(document.activeElement) ? 1 : 0;
  },

  vm_web_reduces_motion: function() {
    return window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches ? 1 : 0;
  },

  vm_web_announce: function(text) {
    var live = document.getElementById('velmora-live');
    if (!live) return;
    var t = UTF8ToString(text);
    Module.velmoraAnnounced = (Module.velmoraAnnounced || []).concat([t]);
    // One element per announcement, so the same words twice are read twice; old ones go.
    var p = document.createElement('p');
    p.textContent = t;
    live.appendChild(p);
    while (live.children.length > 3) live.removeChild(live.firstChild);
  },
});
