#!/usr/bin/env python3
"""Writes assets/art/screens.json: the layouts of every clip around the machines.

The splash screen, the lobby, the settings overlay, the coin, the leaderboard backdrop and its
close button, the rating prompt, the toast, the level-up message, the multiplier pick and its
congratulations page, the bonus wheel and its prize pop-up, and the double-or-nothing game.
Screens and pop-ups are placed by the game at x = 480, so they are drawn around a registration
point in the middle of their top edge (x from -480 to 480). The coin and the toast are drawn
around their centre (the toast above it), the leaderboard backdrop from its top-left corner. Run it again after
changing a layout; the output is committed so the game builds without Python.
"""
import json
import os

# Lobby tiles in unlock order (tile number, theme of the machine it opens, level from which it plays).
TILES = [(6, "sapphire", 0), (8, "sunset", 3), (9, "diamond", 6), (7, "royal", 9), (4, "violet", 12),
         (5, "emerald", 15), (1, "ruby", 18), (2, "gold", 21), (3, "classic", 24)]


def sprite(name, x, y, w, h, picture, **extra):
    d = {"name": name, "kind": "sprite", "x": x, "y": y, "width": w, "height": h, "picture": picture,
         "mouseEnabled": False}
    d.update(extra)
    return d


def text(name, x, y, w, h, value, size, color="#ffffff", align="center", bold=True):
    return {"name": name, "kind": "text", "x": x, "y": y, "width": w, "height": h, "text": value,
            "size": size, "color": color, "align": align, "bold": bold}


def button(name, x, y, w, h, picture=None, frames=None, **extra):
    b = {"name": name, "kind": "button", "x": x, "y": y, "width": w, "height": h}
    if frames:
        b["frames"] = frames
    else:
        b["picture"] = picture
    b.update(extra)
    return b


def page(children, height=1708):
    return {"kind": "clip", "width": 960, "height": height, "bounds": [-480, 0, 960, height], "children": children}


# A pop-up's backdrop covers the whole canvas, and more: on a tall display the stretched machine
# and lobby reach below 1708 (to 2400 on a phone 2.5 times as high as it is wide), and a tap there
# must reach the pop-up, not the spin button or the hourly bonus beneath it.
OUTSIDE_HEIGHT = 2400


def dim():
    """A pop-up's dim backdrop: a button that takes every tap outside the pop-up's own buttons and
    does nothing with it."""
    return button("dim", -480, 0, 960, OUTSIDE_HEIGHT, "common/dim")


def splash():
    return page([
        sprite("background", -480, 0, 960, 1708, "splash/background"),
        sprite("logo", -400, 420, 800, 320, "splash/logo"),
        sprite("loadingBack", -172.5, 1240, 345, 50, "splash/barBack"),
        # One unit wide: the game grows it to 325 units by its horizontal scale.
        sprite("loadingBar", -162.5, 1250, 1, 30, "splash/barFill"),
        text("loadingText", -300, 1300, 600, 60, "LOADING...", 34, "#fff3b0"),
    ])


def lobby():
    holder = []
    for k, (tile, theme, level) in enumerate(TILES):
        col, row = k % 3, k // 3
        x, y = -450 + col * 305, row * 405
        holder.append(button(f"game{tile}", x, y, 290, 390, f"lobby/tiles/{theme}"))
    # The badges lie over the tiles and let taps through to them.
    for k, (tile, theme, level) in enumerate(TILES):
        col, row = k % 3, k // 3
        x, y = -450 + col * 305, row * 405
        holder.append({"name": f"lockedOrUnlocked{tile}", "kind": "clip", "x": x, "y": y, "width": 290,
                       "height": 390, "mouseEnabled": False,
                       "frames": [{"label": "locked", "picture": f"lobby/locked{tile}"}, {"label": "unlocked"}]})
    return page([
        sprite("background", -480, 0, 960, 1708, "lobby/background"),
        sprite("header", -480, 0, 960, 190, "lobby/header"),
        sprite("creditPanel", -460, 45, 420, 100, "lobby/creditPanel"),
        text("totalCredits", -370, 55, 320, 80, "5,000", 50),
        sprite("levelPanel", -20, 45, 340, 100, "lobby/levelPanel"),
        # The bar starts right of the star, so nothing lies over the number on the star's dark heart.
        text("levelLabel", 86, 50, 220, 36, "LEVEL", 28, "#ffd36b", "left"),
        {"name": "levelBar", "kind": "clip", "x": 84, "y": 88, "width": 226, "height": 36,
         "picture": "level/barBack",
         "children": [sprite("levelMask", 4, 4, 218, 28, "level/barFill", scaleX=0)]},
        text("levelNumberDisplay", -18, 65, 100, 60, "1", 32, "#ffffff"),
        button("settingsBtn", 340, 45, 130, 100, "buttons/settings"),
        {"name": "iconHolder", "kind": "clip", "x": 0, "y": 205, "width": 900, "height": 1200,
         "bounds": [-450, 0, 900, 1200], "children": holder},
        # Registration at the bottom edge: the game moves it to the foot of tall screens.
        sprite("hourlyBg", -480, 1708, 960, 200, "lobby/hourlyBg", bounds=[0, -200, 960, 200]),
        {"name": "hourlyBonusMc", "kind": "clip", "x": 0, "y": 1620, "bounds": [-280, -65, 560, 130],
         "frames": [{"label": "countdown", "picture": "lobby/hourlyCountdown"},
                    {"label": "ready", "picture": "lobby/hourlyReady"}],
         "children": [
             # Centred under NEXT BONUS IN, on the pill right of the clock.
             text("bonusTimeLeft", -160, -8, 430, 60, "00:00", 44, "#ffffff"),
             button("collectBtn", -160, -55, 420, 110, "buttons/collect", visible=False),
         ]},
    ])


def settings():
    return page([
        button("blackArea", -480, 0, 960, OUTSIDE_HEIGHT, "common/dim"),
        sprite("menuPanel", -320, 380, 640, 1020, "settings/menuPanel"),
        # Drawn 332 units below its origin: behind the alerts button over a machine, in the lobby
        # button's empty slot when the game moves it down over the lobby.
        sprite("menuBg", -190, 380, 380, 96, "settings/emblem", bounds=[0, 332, 380, 96]),
        button("soundOnOff", -260, 540, 520, 120, frames=[{"label": "on", "picture": "buttons/soundOnWide"},
                                                         {"label": "off", "picture": "buttons/soundOffWide"}]),
        button("notificationBtn", -260, 700, 520, 120,
               frames=[{"label": "on", "picture": "buttons/notifyOn"}, {"label": "off", "picture": "buttons/notifyOff"}]),
        button("calmMotionBtn", -260, 860, 520, 120,
               frames=[{"label": "on", "picture": "buttons/calmMotionOn"},
                       {"label": "off", "picture": "buttons/calmMotionOff"}]),
        button("leaderBoard", -260, 1020, 520, 120, "buttons/leaderBoardWide"),
        button("lobbyBtn", -260, 1180, 520, 120, "buttons/lobby"),
    ])


def level_up():
    return page([
        dim(),
        sprite("panel", -380, 360, 760, 930, "levelUp/panel"),
        text("levelDisplay", -200, 620, 400, 140, "2", 104, "#4a2a00"),
        sprite("newMachineMc", -260, 850, 520, 90, "levelUp/newMachine"),
        text("winCredit", -300, 1010, 600, 90, "200", 80, "#ffe14d"),
        button("okBtn", -150, 1145, 300, 110, "buttons/ok"),
    ])


def mini_game():
    kids = [dim(), sprite("panel", -430, 300, 860, 1000, "mini/panel")]
    for i in range(6):
        col, row = i % 3, i // 3
        kids.append(button(f"box{i + 1}", -375 + col * 260, 520 + row * 330, 230, 230, "mini/box"))
    return page(kids)


def congrats():
    return page([
        dim(),
        sprite("panel", -380, 400, 760, 800, "congrats/panel"),
        text("multiVal", -120, 700, 240, 160, "x2", 110, "#ffe14d"),
        button("thankYou", -180, 1040, 360, 110, "buttons/thankYou"),
    ])


def spin_wheel():
    return page([
        # The dim reaches the bottom of a tall display and takes the taps there; the backdrop's
        # own picture keeps its proportions, and the band below carries its gradient on.
        button("outside", -480, 0, 960, OUTSIDE_HEIGHT, "common/dim"),
        sprite("backdrop", -480, 0, 960, 1708, "wheel/backdrop"),
        sprite("backdropBelow", -480, 1708, 960, OUTSIDE_HEIGHT - 1708, "wheel/backdropBelow"),
        {"name": "spinWheelLight", "kind": "clip", "x": 0, "y": 760, "bounds": [-400, -400, 800, 800],
         "children": [sprite("light1", -400, -400, 800, 800, "wheel/light")]},
        # The disc turns about its centre; at rotation spinPosArray[i] segment i is under the pointer.
        sprite("wheel", 0, 760, 728, 728, "wheel/disc", bounds=[-364, -364, 728, 728]),
        sprite("roller", 0, 760, 200, 200, "wheel/roller", bounds=[-100, -100, 200, 200]),
        sprite("pointer", -50, 390, 100, 130, "wheel/pointer"),
        button("spinWheelBtn", -150, 1200, 300, 120, "buttons/spinWheel"),
    ])


def wheel_pop_up():
    return page([
        dim(),
        sprite("panel", -380, 480, 760, 700, "wheelPopUp/panel"),
        text("wheelBonus", -340, 680, 680, 140, "0", 110, "#ffe14d"),
        button("collectBtn", -180, 1000, 360, 110, "buttons/collect"),
    ])


def don_game():
    return page([
        dim(),
        sprite("panel", -430, 250, 860, 1180, "don/panel"),
        # Registration in the middle of the card's top edge, so it turns over in place.
        {"name": "cardSet", "kind": "clip", "x": 0, "y": 480, "bounds": [-150, 0, 300, 420],
         "frames": [{"picture": f"don/card{i}"} for i in range(1, 5)]},
        text("currentWin", -400, 1020, 400, 70, "0", 56, "#ffffff"),
        text("possibleWin", 0, 1020, 400, 70, "0", 56, "#ffe14d"),
        button("redBtn", -350, 1130, 300, 130, "buttons/red"),
        button("blackBtn", 50, 1130, 300, 130, "buttons/black"),
    ])


def info_frame(title):
    """What the pay table and the history share: the dim outside that closes them on a tap, the panel
    (a button that takes taps and does nothing, so that a tap on it closes nothing), the title, the
    close button and the page buttons (at PAGE_Y)."""
    return [
        button("outside", -480, 0, 960, OUTSIDE_HEIGHT, "common/dim"),
        button("panel", -450, 50, 900, 1610, "panels/info"),
        text("title", -300, 72, 600, 76, title, 60, "#ffd36b"),
        button("closeBtn", 330, 60, 100, 100, "buttons/close"),
    ]


def pager(y):
    return [
        button("prevBtn", -430, y, 100, 100, "buttons/prev"),
        text("pageText", -200, y + 20, 400, 60, "1 / 1", 40),
        button("nextBtn", 330, y, 100, 100, "buttons/next"),
    ]


def info_pop_up():
    """The machine's pay table: the game lays the lines out in two columns of eleven under the note,
    a page at a time; below them what the wheel pays and the machine's exact odds."""
    return page(info_frame("PAYS") + [
        text("note", -430, 152, 860, 40, "IN ANY ORDER, TIMES THE BET", 32, "#fff3b0"),
        {"name": "rows", "kind": "clip", "x": 0, "y": 200, "mouseEnabled": False, "children": []},
    ] + pager(1092) + [
        text("wheelTitle", -430, 1200, 860, 44, "THE WHEEL PAYS", 34, "#ffd36b"),
        text("wheelText", -430, 1244, 860, 56, "5 10 15 20 25 30 40 X THE BET", 40),
        text("returnText", -430, 1312, 860, 48, "RETURN TO PLAYER 100.00 %", 38),
        text("reelReturnText", -430, 1360, 860, 48, "FROM THE REELS 100.00 %", 34, "#fff3b0"),
        text("hitText", -430, 1408, 860, 48, "HIT RATE 100.00 %", 38),
        text("wheelChanceText", -430, 1456, 860, 48, "WHEEL 100.00 %", 38),
        button("historyBtn", -160, 1534, 320, 100, "buttons/history"),
    ], height=OUTSIDE_HEIGHT)


def pay_row():
    """One line of the pay table, drawn from its top-left corner: three cells, each a white card that
    shows a symbol of the machine's reels, a few of them for a set, or ANY; then what it pays."""
    cells = [{"name": f"cell{i + 1}", "kind": "clip", "x": 84 * i, "y": 4, "mouseEnabled": False,
              "children": [sprite("back", 0, 0, 80, 72, "panels/symbolCell"),
                           dict(text("anyText", 0, 0, 80, 72, "ANY", 28, "#3c096c"), visible=False)]}
             for i in range(3)]
    return {"kind": "clip", "width": 420, "height": 80, "bounds": [0, 0, 420, 80], "mouseEnabled": False,
            "children": cells + [text("multiple", 256, 4, 164, 72, "0", 44, "#ffe14d", "right")]}


TOTALS = [("spins", "SPINS", "Spins"), ("staked", "STAKED", "Staked"), ("won", "WON", "Won"),
          ("biggest", "BIGGEST WIN", "BiggestWin"), ("wheels", "WHEELS", "Wheels"),
          ("cardsWon", "DOUBLES WON", "CardsWon"), ("cardsLost", "DOUBLES LOST", "CardsLost")]


def history_pop_up():
    """The record of spins: the run's and all-time totals, then the game lays out the spins, newest
    first, eight to a page."""
    kids = info_frame("HISTORY") + [
        text("sessionHead", -110, 156, 260, 40, "THIS RUN", 32, "#ffd36b", "right"),
        text("allTimeHead", 170, 156, 260, 40, "ALL TIME", 32, "#ffd36b", "right"),
    ]
    for k, (key, label, field) in enumerate(TOTALS):
        y = 200 + 44 * k
        kids += [text(f"{key}Label", -430, y, 320, 44, label, 34, "#fff3b0", "left"),
                 text(f"session{field}", -110, y, 260, 44, "0", 34, "#ffffff", "right"),
                 text(f"allTime{field}", 170, y, 260, 44, "0", 34, "#ffffff", "right")]
    kids += [
        {"name": "rows", "kind": "clip", "x": 0, "y": 526, "mouseEnabled": False, "children": []},
        text("emptyText", -430, 900, 860, 60, "NO SPINS YET", 44, "#fff3b0"),
    ] + pager(1420) + [button("paysBtn", -160, 1534, 320, 100, "buttons/pays")]
    return page(kids, height=OUTSIDE_HEIGHT)


def history_row():
    """One spin, drawn from its top-left corner: when, where and the bet above; the stops, the win and
    what followed below."""
    stops = [{"name": f"stop{i + 1}", "kind": "clip", "x": 16 + 60 * i, "y": 50, "mouseEnabled": False,
              "children": [sprite("back", 0, 0, 56, 50, "panels/symbolCell")]} for i in range(3)]
    return {"kind": "clip", "width": 840, "height": 104, "bounds": [0, 0, 840, 104], "mouseEnabled": False,
            "children": [sprite("back", 0, 0, 840, 104, "panels/historyRow"),
                         text("time", 16, 6, 300, 40, "01-01 00:00:00", 30, "#fff3b0", "left"),
                         text("machineName", 282, 6, 350, 40, "CLASSIC 7s", 30, "#ffd36b"),
                         text("bet", 540, 6, 284, 40, "BET 3", 30, "#ffffff", "right"),
                         ] + stops + [
                         text("win", 206, 52, 280, 46, "WIN 0", 34, "#ffffff", "left"),
                         text("after", 470, 52, 354, 46, "", 34, "#ffe14d", "right")]}


def big_win():
    """The big-win celebration over the reels: a banner (frames big, huge, mega), the count shown
    large, and coins that the game showers down. It takes no taps."""
    # Over the reels (their windows run from y 710 to 1108): the banner across the top row, the
    # count on a dark pill across the bottom row, so that it reads over any symbol.
    kids = [{"name": "banner", "kind": "clip", "x": 0, "y": 780, "bounds": [-400, -160, 800, 320],
             "mouseEnabled": False,
             "frames": [{"picture": f"bigWin/{t}"} for t in ("big", "huge", "mega")]},
            sprite("amountBack", -320, 950, 640, 150, "bigWin/amountBack"),
            text("bigWinAmount", -300, 960, 600, 130, "0", 110, "#ffe14d")]
    for i in range(12):
        kids.append(sprite(f"coin{i + 1}", -420 + 76 * i, -120, 80, 80, "coin/coin", bounds=[-40, -40, 80, 80]))
    return {"kind": "clip", "width": 960, "height": 1708, "bounds": [-480, 0, 960, 1708], "mouseEnabled": False,
            "children": kids}


def main():
    clips = {
        "splashScreen": splash(),
        "lobby": lobby(),
        "settings": settings(),
        "coinNew": {"kind": "clip", "bounds": [-40, -40, 80, 80], "picture": "coin/coin", "mouseEnabled": False},
        "loading": {"kind": "button", "width": 960, "height": OUTSIDE_HEIGHT, "children": [
            sprite("below", 0, 0, 960, OUTSIDE_HEIGHT, "common/dim"),
            sprite("backdrop", 0, 0, 960, 1708, "loading/backdrop"),
            sprite("backdropBelow", 0, 1708, 960, OUTSIDE_HEIGHT - 1708, "loading/backdropBelow"),
            text("loadingText", 0, 860, 960, 60, "LOADING LEADERBOARD...", 48, "#fff3b0")]},
        "closeButtonBtn": {"kind": "button", "bounds": [-60, -60, 120, 120], "picture": "buttons/close"},
        "ratePage": page([
            dim(),
            sprite("panel", -380, 420, 760, 820, "rate/panel"),
            button("reviewBtn", -280, 920, 560, 120, "buttons/review"),
            button("laterBtn", -300, 1080, 260, 100, "buttons/later"),
            button("neverBtn", 40, 1080, 260, 100, "buttons/never"),
        ]),
        # The game puts the toast at the top of the control bar: it is drawn above that point.
        "noVideoToast": {"kind": "clip", "bounds": [-350, -190, 700, 120], "picture": "toast/noVideo",
                         "mouseEnabled": False},
        "levelUpMsg": level_up(),
        "miniGame": mini_game(),
        "congratsPageMc": congrats(),
        "spinWheel": spin_wheel(),
        "spinWheelPopUp": wheel_pop_up(),
        "DONGame": don_game(),
        "bigWinMc": big_win(),
        "infoPopUp": info_pop_up(),
        "payRow": pay_row(),
        "historyPopUp": history_pop_up(),
        "historyRow": history_row(),
    }
    out = os.path.join(os.path.dirname(__file__), "..", "..", "assets", "art", "screens.json")
    with open(out, "w") as f:
        json.dump({"clips": clips}, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
