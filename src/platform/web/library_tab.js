// One tab at a time. Each tab holds the whole profile in memory and writes it whole at each flush,
// so two tabs playing at once would undo each other's spins. One tab is the live one: it holds the
// lock "velmora.tab" (Web Locks) for its life, and the item velmora.tab names it. A tab opened
// while another is live starts no game: it says so and offers to play here. Playing here asks the
// live tab (through the item velmora.tab.ask, which other tabs hear as a storage event) to hand
// over: that tab writes what it holds, stops for good (no more frames, taps or writes) and lets go
// of the lock; the new tab then reads the profile from storage and starts, with every spin the
// other made. A spin under way at the hand-over is completed at the new tab's start, as after a
// reload. A tab that says so starts by itself once the live tab is closed.
//
// Where Web Locks are missing (an older browser, a page not served securely) the item alone
// decides: a tab claims it when it is free, gives it up on leaving the page, and a tab that plays
// here waits for the live one to give it up. Either way, a live tab that does not answer within a
// few seconds (frozen in the background, gone without a word) is taken over all the same; it
// writes nothing when it wakes, since the profile is written only by the tab the item names.
mergeInto(LibraryManager.library, {
  $VMTab__deps: ['$VM'],
  $VMTab: {
    id: '',
    live: false,
    stopped: false,
    waiting: false,  // for the item to be given up (without locks)
    taking: false,   // this tab asked to play
    askSeen: false,  // another tab asked to play since this one loaded
    release: null,  // lets go of the lock, once live
    card: null,
    item: 'velmora.tab',
    ask: 'velmora.tab.ask',
    lockName: 'velmora.tab',
    patience: 5000,  // ms a live tab has to hand over before it is taken over
    read: function(key) {
      try {
        return window.localStorage.getItem(key);
      } catch (e) {
        return null;
      }
    },
    write: function(key, value) {
      try {
        if (value === null) window.localStorage.removeItem(key);
        else window.localStorage.setItem(key, value);
      } catch (e) {
      }
    },
    // Whether this tab may write the player's storage: it is the live one and no other has taken
    // over meanwhile. Storage that cannot be reached has nothing to protect.
    mayWrite: function() {
      if (VMTab.stopped) return false;
      try {
        var owner = window.localStorage.getItem(VMTab.item);
        return owner === null || owner === VMTab.id;
      } catch (e) {
        return true;
      }
    },
    show: function(title, text, button, onTap) {
      if (VMTab.card) VMTab.card.remove();
      var box = document.createElement('div');
      box.id = 'velmora-tab';
      box.setAttribute('role', 'alertdialog');
      box.setAttribute('aria-labelledby', 'velmora-tab-title');
      box.innerHTML = '<div class="card"><h2 id="velmora-tab-title"></h2><p></p><div class="buttons"></div></div>';
      box.querySelector('h2').textContent = title;
      box.querySelector('p').textContent = text;
      if (button) {
        var b = document.createElement('button');
        b.textContent = button;
        b.addEventListener('click', function (e) {
          e.stopPropagation();
          onTap();
        });
        box.querySelector('.buttons').appendChild(b);
      }
      document.body.appendChild(box);
      VMTab.card = box;
      var c = document.getElementById('velmora-controls');
      if (c) c.hidden = !VMTab.live;
      if (button) box.querySelector('button').focus();
    },
    hide: function() {
      if (VMTab.card) VMTab.card.remove();
      VMTab.card = null;
      var c = document.getElementById('velmora-controls');
      if (c) c.hidden = false;
    },
    offer: function() {
      Module.velmoraTab = 'elsewhere';
      VMTab.show('Velmora is open in another tab', 'Play here, and the other tab stops: your credits and ' +
                 'spins come with you.', 'Play here', VMTab.takeOver);
    },
    stoppedCard: function() {
      Module.velmoraTab = 'handed over';
      VMTab.show('Playing in another tab', 'Velmora is now playing in another tab, with your credits and ' +
                 'spins. This tab has stopped.', 'Play here', function () {
        // A fresh start here reads everything the other tab has played since.
        try { window.sessionStorage.setItem('velmora.playHere', '1'); } catch (e) {}
        location.reload();
      });
    },
    goLive: function() {
      if (VMTab.live || VMTab.stopped) return false;
      VMTab.live = true;
      VMTab.write(VMTab.item, VMTab.id);
      Module.velmoraTab = 'live';
      VMTab.hide();
      Module._vm_web_on_live();
      return true;
    },
    // Asked to hand over (flush: write what the game holds first), or found taken over (no flush:
    // the new tab may have read the profile already).
    stop: function(flush) {
      if (!VMTab.live || VMTab.stopped) return;
      Module._vm_web_on_stop(flush ? 1 : 0);
      VMTab.stopped = true;
      if (VMTab.read(VMTab.item) === VMTab.id) VMTab.write(VMTab.item, null);
      VMTab.live = false;
      if (VMTab.release) VMTab.release();
      if (VM.dialog) _vm_web_dialog_close();
      VMTab.stoppedCard();
    },
    // Held while live: the lock goes when the tab does, or when it hands over.
    hold: function(lock) {
      if (!lock || !VMTab.goLive()) return;
      return new Promise(function (r) { VMTab.release = r; });
    },
    locked: function(options, then) {
      navigator.locks.request(VMTab.lockName, options, function (lock) { return then(lock); }).catch(function () {
        // A lock taken by another tab: that tab plays now.
        VMTab.stop(false);
      });
    },
    takeOver: function() {
      VMTab.taking = true;
      Module.velmoraTab = 'taking over';
      VMTab.show('Starting here', 'The other tab is handing over your game.', null);
      VMTab.write(VMTab.ask, JSON.stringify({ id: VMTab.id, at: Date.now() }));
      if (navigator.locks) {
        VMTab.locked({}, VMTab.hold);
        setTimeout(function () { if (!VMTab.live) VMTab.locked({ steal: true }, VMTab.hold); }, VMTab.patience);
      } else if (VMTab.read(VMTab.item) === null) {
        VMTab.goLive();  // the other tab has gone meanwhile
      } else {
        // The live tab gives the item up once it has written all it holds.
        VMTab.waiting = true;
        setTimeout(function () { if (!VMTab.live) VMTab.goLive(); }, VMTab.patience);
      }
    },
    onStorage: function(e) {
      if (e.storageArea !== window.localStorage) return;
      if (e.key === VMTab.ask && e.newValue) {
        var asker = '';
        try { asker = JSON.parse(e.newValue).id; } catch (x) {}
        if (!asker || asker === VMTab.id) return;
        if (VMTab.live) VMTab.stop(true);
        else VMTab.askSeen = true;  // the game goes to that tab, not to one merely in line
      } else if (e.key === VMTab.item) {
        if (VMTab.live && e.newValue !== null && e.newValue !== VMTab.id) VMTab.stop(false);
        else if (VMTab.waiting && e.newValue === null) VMTab.goLive();
      }
    },
    claim: function() {
      var b = new Uint8Array(8);
      crypto.getRandomValues(b);
      VMTab.id = Array.prototype.map.call(b, function (x) { return (x + 256).toString(16).slice(1); }).join('');
      var wanted = false;
      try {
        wanted = window.sessionStorage.getItem('velmora.playHere') === '1';
        window.sessionStorage.removeItem('velmora.playHere');
      } catch (e) {
      }
      window.addEventListener('storage', VMTab.onStorage);
      var busy = function () { if (wanted) VMTab.takeOver(); else VMTab.offer(); };
      Module.velmoraTabBy = navigator.locks ? 'locks' : 'storage';
      if (navigator.locks) {
        VMTab.locked({ ifAvailable: true }, function (lock) {
          if (lock) return VMTab.hold(lock);
          if (wanted) return VMTab.takeOver();
          // In line for the lock: this tab plays by itself once the other is closed (or, after a
          // reload, once the page before has let go of it), unless another tab asked to play
          // meanwhile. The card shows only if that takes more than a moment.
          VMTab.locked({}, function (l) { if (!VMTab.askSeen) return VMTab.hold(l); });
          setTimeout(function () { if (!VMTab.live && !VMTab.stopped && !VMTab.taking) VMTab.offer(); }, 1500);
        });
        return;
      }
      var owner = VMTab.read(VMTab.item);
      if (owner === null) VMTab.goLive();
      else busy();
      // Without locks the item is given up on leaving the page (and taken again on coming back, if
      // no other tab took it meanwhile).
      window.addEventListener('pagehide', function () {
        if (VMTab.live && VMTab.read(VMTab.item) === VMTab.id) VMTab.write(VMTab.item, null);
      });
      window.addEventListener('pageshow', function (e) {
        if (!e.persisted || !VMTab.live) return;
        var now = VMTab.read(VMTab.item);
        if (now === null) VMTab.write(VMTab.item, VMTab.id);
        else if (now !== VMTab.id) VMTab.stop(false);
      });
    },
  },

  // The page decides when this tab is the live one, then calls vm_web_on_live.
  vm_web_tab_claim__deps: ['$VMTab'],
  vm_web_tab_claim: function() {
    VMTab.claim();
  },
});
