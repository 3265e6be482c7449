// The page's accessible layer (WebAccess.h): a button for each control of the game, kept in step
// with the stage, over the canvas where the control is drawn. The buttons take no pointer (a
// finger's tap goes to the canvas as before); a screen reader's activation clicks them, the
// keyboard focuses them, and both go to the game's own focus. The live region reads out what the
// game announces.
mergeInto(LibraryManager.library, {
  $VMA: {
    els: {},          // control id -> its button
    tables: {},       // table id -> its element (role table), after the controls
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
    // A part of the layer over a box (CSS pixels), or inside another part's box.
    place: function(el, box, within) {
      var s = el.style;
      s.left = (box[0] - (within ? within[0] : 0)) + 'px';
      s.top = (box[1] - (within ? within[1] : 0)) + 'px';
      s.width = box[2] + 'px';
      s.height = box[3] + 'px';
    },
    part: function(role, text) {
      var e = document.createElement('div');
      e.className = 'vm-text';
      e.setAttribute('role', role);
      if (text !== undefined) e.textContent = text;
      return e;
    },
    // The pay table and the history as tables a screen reader steps through: a header row of the
    // columns, then each row over where it is drawn, its cells side by side. Built anew only when
    // what they say or where they lie changes.
    applyTables: function(layer, tables) {
      var keep = {};
      tables.forEach(function (t) {
        keep[t.id] = true;
        var el = VMA.tables[t.id];
        if (!el) {
          el = VMA.tables[t.id] = VMA.part('table');
          layer.appendChild(el);
        }
        var said = JSON.stringify(t);
        if (el.dataset.said === said) return;
        el.dataset.said = said;
        el.setAttribute('aria-label', t.name);
        el.textContent = '';
        VMA.place(el, t.box);
        var cells = function (row, box, role, texts) {
          var w = box[2] / Math.max(1, texts.length);
          texts.forEach(function (text, k) {
            var c = VMA.part(role, text);
            VMA.place(c, [box[0] + k * w, box[1], w, box[3]], box);
            row.appendChild(c);
          });
        };
        var head = VMA.part('row');
        var headBox = [t.box[0], t.box[1], t.box[2], 1];
        VMA.place(head, headBox, t.box);
        cells(head, headBox, 'columnheader', t.columns);
        el.appendChild(head);
        t.rows.forEach(function (r) {
          var row = VMA.part('row');
          VMA.place(row, r.box, t.box);
          cells(row, r.box, 'cell', r.cells);
          el.appendChild(row);
        });
      });
      Object.keys(VMA.tables).forEach(function (id) {
        if (keep[id]) return;
        VMA.tables[id].remove();
        delete VMA.tables[id];
      });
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
        VMA.place(b, c.box);
        var at = layer.children[i];
        if (at !== b) layer.insertBefore(b, at || null);
      });
      Object.keys(VMA.els).forEach(function (id) {
        if (keep[id]) return;
        VMA.els[id].remove();
        delete VMA.els[id];
      });
      VMA.applyTables(layer, data.tables || []);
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
