#!/usr/bin/env python3
"""Writes assets/art/machines.json: the layouts of the nine machine screens and their reel strips.

The screens share one layout (the regions the game places); each machine has its own theme pictures
(frame, title plaque and backdrop, each with the theme's own shapes and motif), its own reel strips (one
symbol every 200 units, one strip per reel because some reels carry their own wilds) and symbol
animations with one frame per symbol plus the "empty" frame. Run it again after changing the
layout; the output is committed so the game builds without Python.
"""
import json
import os

# Picture of each stop, per machine family, per reel.
BASE = ["jackpot", "red7", "1bar", "cherry", "2bar", "3bar"]
STRIPS = {
    "12": [BASE + ["wheel"]] * 3,
    "34": [["jackpot", "3bar", "2bar", "1bar", "3bar", "1bar", "cherry", "3bar", "1bar", "red7", "2bar", "2bar", "1bar"]] * 2
          + [["jackpot", "3bar", "2bar", "1bar", "3bar", "1bar", "cherry", "3bar", "wheel", "red7", "2bar", "2bar", "1bar"]],
    "58": [BASE + ["double", "wheel"]] * 3,
    "67": [BASE + ["2bar", "1bar"]] * 2 + [BASE + ["wild", "wheel"]],
    "9": [BASE + ["2bar", "seven", "1bar"],
          ["jackpot2", "red7", "1bar", "cherry", "2bar", "3bar", "wild6", "seven", "wild8"],
          BASE + ["2bar", "seven", "wheel"]],
}
# Machine 9's animations follow its class numbers 0..10.
CLASS9 = ["jackpot", "red7", "1bar", "cherry", "2bar", "3bar", "wild6", "seven", "wheel", "wild8", "jackpot2"]

MACHINES = [
    ("gameOne", "12", "classic"), ("gameTwo", "12", "ruby"), ("gameThree", "34", "emerald"),
    ("gameFour", "34", "sapphire"), ("gameFive", "58", "gold"), ("gameSix", "67", "violet"),
    ("gameSeven", "67", "sunset"), ("gameEight", "58", "diamond"), ("gameNine", "9", "royal"),
]

REEL_X = [-345, -110, 125]  # left edges, relative to the screen's centre
REEL_W = 220
STOP0_Y = 807


def text(name, x, y, w, h, value, size, color="#ffffff", align="center", bold=True):
    return {"name": name, "kind": "text", "x": x, "y": y, "width": w, "height": h, "text": value,
            "size": size, "color": color, "align": align, "bold": bold}


def button(name, x, y, w, h, picture, frames=None):
    b = {"name": name, "kind": "button", "x": x, "y": y, "width": w, "height": h}
    if frames:
        b["frames"] = frames
    else:
        b["picture"] = picture
    return b


def strip(symbols):
    return {"kind": "clip", "width": REEL_W, "height": 200 * len(symbols), "period": 200 * len(symbols),
            # Frame 1 of a stop is its symbol, frame 2 the same smeared by motion, shown while the reel runs.
            "children": [{"name": f"stop{i}", "kind": "sprite", "x": 0, "y": 200 * i, "width": REEL_W,
                          "height": 200, "frames": [{"picture": f"symbols/{s}"}, {"picture": f"symbols/{s}_blur"}]}
                         for i, s in enumerate(symbols)]}


def animation(symbols):
    frames = [{"picture": f"symbols/{s}_win"} for s in symbols]
    frames.append({"label": "empty"})
    return frames


def machine(cls, family, theme, number):
    strips = STRIPS[family]
    kids = [{"name": "background", "kind": "sprite", "x": -480, "y": 0, "width": 960, "height": 1708,
             "picture": f"machines/{theme}/background", "mouseEnabled": False},
            {"name": "reelFrame", "kind": "sprite", "x": -380, "y": 680, "width": 760, "height": 458,
             "picture": f"machines/{theme}/frame", "mouseEnabled": False}]
    for r in range(3):
        kids.append({"name": f"reel{r + 1}", "use": f"{cls}ReelStrip{r + 1}", "x": REEL_X[r], "y": STOP0_Y})
    # The pay line over the windows' middle row (y 909), its arrows on the frame's rim.
    kids.append({"name": "payLine", "kind": "sprite", "x": -380, "y": 889, "width": 760, "height": 40,
                 "picture": "lights/payLine", "mouseEnabled": False})
    for r in range(3):
        kids.append({"name": f"jackpotLight{r + 1}", "kind": "sprite", "x": REEL_X[r] - 10, "y": 700,
                     "width": REEL_W + 20, "height": 418, "picture": "lights/jackpot"})
    kids.append({"name": "fastSpinLight", "kind": "sprite", "x": REEL_X[2] - 10, "y": 700, "width": REEL_W + 20,
                 "height": 418, "picture": "lights/fastSpin"})
    anim_symbols = [CLASS9] * 3 if family == "9" else strips
    for r in range(3):
        kids.append({"name": f"animation{r + 1}", "kind": "clip", "x": REEL_X[r], "y": STOP0_Y, "width": REEL_W,
                     "height": 200, "frames": animation(anim_symbols[r])})
    kids.append({"name": "winBoxAnim", "kind": "clip", "x": -370, "y": 795, "width": 740, "height": 224,
                 "frames": [{"picture": "lights/winBox0"}] + [{"picture": f"lights/winBox{i % 4}"} for i in range(1, 13)]})
    kids += [
        {"name": "logo", "kind": "sprite", "x": -300, "y": 40, "width": 600, "height": 150,
         "picture": f"machines/{theme}/logo", "mouseEnabled": False},
        {"name": "hundredXImg", "kind": "sprite", "x": 250, "y": 210, "width": 180, "height": 120,
         "picture": "machines/hundredX"},
        {"name": "creditPanel", "kind": "sprite", "x": -450, "y": 360, "width": 420, "height": 110,
         "picture": "panels/credit", "mouseEnabled": False},
        text("creditLabel", -450, 366, 420, 34, "CREDITS", 28, "#ffd36b"),
        text("creditText", -450, 402, 420, 60, "0", 48),
        {"name": "winPanel", "kind": "sprite", "x": 30, "y": 360, "width": 420, "height": 110,
         "picture": "panels/win", "mouseEnabled": False},
        text("winLabel", 30, 366, 420, 34, "WIN", 28, "#ffd36b"),
        text("winText", 30, 402, 420, 60, "0", 48),
        {"name": "levelPanel", "kind": "sprite", "x": -450, "y": 220, "width": 640, "height": 110,
         "picture": "panels/level", "mouseEnabled": False},
        text("levelLabel", -440, 226, 130, 34, "LEVEL", 28, "#ffd36b"),
        text("levelNumberDisplay", -440, 258, 130, 60, "1", 44),
        {"name": "levelBar", "kind": "clip", "x": -300, "y": 262, "width": 470, "height": 44, "picture": "level/barBack",
         "children": [{"name": "levelMask", "kind": "sprite", "x": 4, "y": 4, "width": 462, "height": 36,
                       "picture": "level/barFill", "scaleX": 0}]},
        {"name": "betPanel", "kind": "sprite", "x": 230, "y": 490, "width": 220, "height": 110,
         "picture": "panels/bet", "mouseEnabled": False},
        text("betLabel", 230, 496, 220, 34, "BET", 28, "#ffd36b"),
        text("betText", 230, 532, 220, 60, "3", 44),
        text("singleMulVal", -150, 560, 300, 80, "", 64, "#ffe14d"),
        {"name": "timerDisp", "kind": "clip", "x": -200, "y": 490, "width": 400, "height": 70, "picture": "panels/timer",
         "children": [text("doubleTimeLeftText", 120, 10, 270, 50, "60 Sec", 40, "#ffffff", "center")]},
        button("DONbtn", -160, 1150, 320, 110, "buttons/doubleOrNothing"),
        button("soundOnOff", 360, 40, 90, 90, None,
               frames=[{"picture": "buttons/soundOn"}, {"picture": "buttons/soundOff"}]),
        # The machine's pay table, across the title from the sound switch.
        button("infoBtn", -450, 40, 90, 90, "buttons/info"),
        text("dimension", -470, 1670, 420, 34, "960x1708", 28, "#9a9a9a", "left", False),
        text("logs", 20, 1580, 450, 120, "", 28, "#9a9a9a", "left", False),
        button("capabilities", -470, 1640, 60, 30, "buttons/debug"),
        button("stageHeight", -400, 1640, 60, 30, "buttons/debug"),
        button("reset", -330, 1640, 60, 30, "buttons/debug"),
    ]
    # The bar's buttons sit 100 units above its origin, over a backdrop that reaches down to it: on the
    # tallest displays the stretched screen puts the origin below the bottom edge, and only backdrop
    # is cut there.
    lift = 100
    bar = {"name": "buttonCont", "kind": "clip", "x": 0, "y": 1708, "width": 960, "height": 260 + lift,
           "children": [
               {"name": "barBack", "kind": "sprite", "x": -480, "y": -260 - lift, "width": 960, "height": 260 + lift,
                "picture": "panels/controlBar", "mouseEnabled": False},
               button("settingBtn", -460, -230 - lift, 130, 100, "buttons/settings"),
               button("leaderBoardBtn", -460, -120 - lift, 130, 100, "buttons/leaderboard"),
               button("betOneBtn", -310, -220 - lift, 190, 170, "buttons/betOne"),
               button("betMaxBtn", -100, -220 - lift, 190, 170, "buttons/betMax"),
               button("spinBtn", 110, -240 - lift, 220, 210, "buttons/spin"),
               button("spinStopBtn", 110, -240 - lift, 220, 210, "buttons/spinStop"),
               button("videoBtn", 345, -230 - lift, 120, 200, "buttons/video"),
           ]}
    bar["children"][6]["visible"] = False  # the stop button waits for the first bonus wheel
    kids.append(bar)
    return {"kind": "clip", "width": 960, "height": 1708, "bounds": [-480, 0, 960, 1708], "children": kids}


def main():
    clips = {}
    for number, (cls, family, theme) in enumerate(MACHINES, start=1):
        for r, symbols in enumerate(STRIPS[family]):
            clips[f"{cls}ReelStrip{r + 1}"] = strip(symbols)
        clips[cls] = machine(cls, family, theme, number)
    out = os.path.join(os.path.dirname(__file__), "..", "..", "assets", "art", "machines.json")
    with open(out, "w") as f:
        json.dump({"clips": clips}, f, indent=1, sort_keys=False)
        f.write("\n")


if __name__ == "__main__":
    main()
