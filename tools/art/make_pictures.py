#!/usr/bin/env python3
"""Writes the game's pictures as SVG into assets/art/pictures/ (one file per picture name).

Every picture is drawn here in code: symbols, machine themes, buttons, panels, lights, the lobby's
tiles, the pop-ups, the bonus wheel and the cards. One unit of a picture is one canvas unit, so a
picture's width and height are those of the part that shows it. The build rasterises the SVG files
(tools/art/rasterise). Run this again after changing a picture; the output is committed.
"""
import math
import os

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "assets", "art", "pictures")
FONT = "font-family=\"Lato\" font-weight=\"900\""

GOLD = [("0", "#fff6c8"), ("0.35", "#ffd54a"), ("0.6", "#d99a12"), ("0.85", "#a86a00"), ("1", "#ffe27a")]
DARK_GOLD = [("0", "#f7d774"), ("0.5", "#9c6a0c"), ("1", "#5a3a00")]


def grad(gid, stops, x1=0, y1=0, x2=0, y2=1):
    s = "".join(f'<stop offset="{o}" stop-color="{c}"/>' for o, c in stops)
    return f'<linearGradient id="{gid}" x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}">{s}</linearGradient>'


def rgrad(gid, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None):
    s = "".join(f'<stop offset="{o}" stop-color="{c}"/>' for o, c in stops)
    f = f' fx="{fx}" fy="{fy}"' if fx is not None else ""
    return f'<radialGradient id="{gid}" cx="{cx}" cy="{cy}" r="{r}"{f}>{s}</radialGradient>'


SHADOW = ('<filter id="shadow" x="-20%" y="-20%" width="140%" height="140%">'
          '<feGaussianBlur in="SourceAlpha" stdDeviation="4"/><feOffset dx="0" dy="5" result="b"/>'
          '<feComponentTransfer><feFuncA type="linear" slope="0.6"/></feComponentTransfer>'
          '<feMerge><feMergeNode/><feMergeNode in="SourceGraphic"/></feMerge></filter>')
GLOW = ('<filter id="glow" x="-50%" y="-50%" width="200%" height="200%">'
        '<feGaussianBlur stdDeviation="10" result="g"/>'
        '<feMerge><feMergeNode in="g"/><feMergeNode in="SourceGraphic"/></feMerge></filter>')
BLUR = '<filter id="blur" x="-50%" y="-50%" width="200%" height="200%"><feGaussianBlur stdDeviation="14"/></filter>'


def svg(w, h, body, defs=""):
    common = grad("gold", GOLD) + grad("darkgold", DARK_GOLD) + SHADOW + GLOW + BLUR
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f'<defs>{common}{defs}</defs>{body}</svg>\n')


written = []


def save(name, content):
    path = os.path.join(OUT, name + ".svg")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(content)
    written.append(name)


def text(x, y, s, size, fill="url(#gold)", stroke="#3a1e00", sw=None, anchor="middle", extra=""):
    sw = size * 0.08 if sw is None else sw
    return (f'<text x="{x}" y="{y}" {FONT} font-size="{size}" text-anchor="{anchor}" fill="{fill}" '
            f'stroke="{stroke}" stroke-width="{sw}" paint-order="stroke" {extra}>{s}</text>')


def star(cx, cy, r1, r2, n=5, rot=-90):
    pts = []
    for i in range(n * 2):
        r = r1 if i % 2 == 0 else r2
        a = math.radians(rot + i * 180 / n)
        pts.append(f"{cx + r * math.cos(a):.1f},{cy + r * math.sin(a):.1f}")
    return " ".join(pts)


SYMBOLS = {}  # name -> (defs, body), for pictures that show symbols (the lobby's tiles)


# ---- Symbols (220 x 200 cells on the white reel) ------------------------------------------------

def bar_stack(n, colour, label="BAR"):
    h = 44
    gap = 10
    total = n * h + (n - 1) * gap
    y0 = 100 - total / 2
    out = []
    for i in range(n):
        y = y0 + i * (h + gap)
        out.append(f'<rect x="28" y="{y}" width="164" height="{h}" rx="10" fill="#161616" stroke="{colour}" '
                   f'stroke-width="5"/>')
        out.append(f'<rect x="36" y="{y + 5}" width="148" height="10" rx="5" fill="#ffffff" opacity="0.18"/>')
        out.append(text(110, y + h - 10, label, 34, fill="#ffffff", stroke=colour, sw=3))
    return "".join(out)


def seven(fill_stops, gid, outline="#ffd54a"):
    d = ("M52,40 L170,40 L170,66 C140,100 118,140 110,176 L74,176 C82,138 104,98 130,70 L52,70 Z")
    return (grad(gid, fill_stops),
            f'<path d="{d}" fill="url(#{gid})" stroke="{outline}" stroke-width="9" stroke-linejoin="round" '
            f'filter="url(#shadow)"/><path d="M60,46 L162,46 L162,54 L60,54 Z" fill="#ffffff" opacity="0.35"/>')


def symbol_pictures():
    sym = {}
    d, b = seven([("0", "#ff6b6b"), ("0.5", "#e0101a"), ("1", "#8a0008")], "r7")
    sym["red7"] = (d, b)
    d, b = seven([("0", "#7fd4ff"), ("0.5", "#1565e0"), ("1", "#0a2a80")], "b7", "#e8f4ff")
    sym["seven"] = (d, b)
    sym["1bar"] = ("", bar_stack(1, "#2ecc40"))
    sym["2bar"] = ("", bar_stack(2, "#1f8fff"))
    sym["3bar"] = ("", bar_stack(3, "#ff4136"))
    sym["cherry"] = (grad("ch", [("0", "#ff7a85"), ("0.5", "#d10022"), ("1", "#6e0010")]) +
                     grad("leaf", [("0", "#9be36b"), ("1", "#1f7a12")]),
                     '<path d="M72,118 C80,80 100,50 128,34" stroke="#2f6b12" stroke-width="8" fill="none"/>'
                     '<path d="M148,122 C146,84 138,56 128,34" stroke="#2f6b12" stroke-width="8" fill="none"/>'
                     '<path d="M128,34 C150,14 186,22 190,44 C166,52 142,48 128,34 Z" fill="url(#leaf)" '
                     'stroke="#1a4d0a" stroke-width="3"/>'
                     '<circle cx="70" cy="138" r="38" fill="url(#ch)" stroke="#5a0010" stroke-width="4" '
                     'filter="url(#shadow)"/>'
                     '<circle cx="150" cy="142" r="38" fill="url(#ch)" stroke="#5a0010" stroke-width="4" '
                     'filter="url(#shadow)"/>'
                     '<ellipse cx="58" cy="124" rx="11" ry="7" fill="#ffffff" opacity="0.7"/>'
                     '<ellipse cx="138" cy="128" rx="11" ry="7" fill="#ffffff" opacity="0.7"/>')
    sym["jackpot"] = (grad("jp", [("0", "#ff4b4b"), ("1", "#8a0010")]),
                      '<rect x="14" y="52" width="192" height="96" rx="18" fill="url(#gold)" stroke="#6a3b00" '
                      'stroke-width="5" filter="url(#shadow)"/>'
                      '<rect x="24" y="62" width="172" height="76" rx="12" fill="url(#jp)"/>' +
                      text(110, 114, "JACKPOT", 38, fill="url(#gold)", stroke="#4a0000", sw=3) +
                      f'<polygon points="{star(110, 36, 22, 9)}" fill="url(#gold)" stroke="#6a3b00" stroke-width="3"/>'
                      f'<polygon points="{star(60, 172, 14, 6)}" fill="url(#gold)" stroke="#6a3b00" stroke-width="2"/>'
                      f'<polygon points="{star(160, 172, 14, 6)}" fill="url(#gold)" stroke="#6a3b00" stroke-width="2"/>')
    sym["jackpot2"] = (grad("jp2", [("0", "#c77dff"), ("1", "#3c096c")]),
                       '<rect x="14" y="62" width="192" height="96" rx="18" fill="url(#gold)" stroke="#3c096c" '
                       'stroke-width="5" filter="url(#shadow)"/>'
                       '<rect x="24" y="72" width="172" height="76" rx="12" fill="url(#jp2)"/>' +
                       text(110, 124, "JACKPOT", 38, fill="url(#gold)", stroke="#1a0033", sw=3) +
                       '<path d="M64,56 L74,18 L94,40 L110,10 L126,40 L146,18 L156,56 Z" fill="url(#gold)" '
                       'stroke="#6a3b00" stroke-width="4" stroke-linejoin="round"/>'
                       '<circle cx="110" cy="44" r="6" fill="#e0101a"/>')
    segs = []
    colours = ["#e0101a", "#ffd54a", "#1f8fff", "#2ecc40", "#c040ff", "#ff8c1a", "#e0101a", "#ffd54a"]
    for i, c in enumerate(colours):
        a0, a1 = math.radians(i * 45 - 90), math.radians((i + 1) * 45 - 90)
        segs.append(f'<path d="M110,92 L{110 + 70 * math.cos(a0):.1f},{92 + 70 * math.sin(a0):.1f} '
                    f'A70,70 0 0,1 {110 + 70 * math.cos(a1):.1f},{92 + 70 * math.sin(a1):.1f} Z" fill="{c}"/>')
    sym["wheel"] = ("",
                    '<circle cx="110" cy="92" r="80" fill="url(#gold)" stroke="#6a3b00" stroke-width="5" '
                    'filter="url(#shadow)"/>' + "".join(segs) +
                    '<circle cx="110" cy="92" r="18" fill="url(#gold)" stroke="#6a3b00" stroke-width="3"/>'
                    '<rect x="40" y="150" width="140" height="42" rx="12" fill="#e0101a" stroke="#ffd54a" '
                    'stroke-width="4"/>' + text(110, 181, "BONUS", 30, fill="#ffffff", stroke="#6a0000", sw=2))
    sym["double"] = (grad("dbl", [("0", "#ff7ad9"), ("1", "#7a0a6a")]),
                     '<polygon points="110,10 200,100 110,190 20,100" fill="url(#gold)" stroke="#5a2a00" '
                     'stroke-width="5" filter="url(#shadow)"/>'
                     '<polygon points="110,26 184,100 110,174 36,100" fill="url(#dbl)"/>' +
                     text(110, 112, "2X", 64, fill="url(#gold)", stroke="#3a0030", sw=4) +
                     text(110, 146, "DOUBLE", 22, fill="#ffffff", stroke="#3a0030", sw=2))

    def wild(gid, stops, tag):
        return (grad(gid, stops, 0, 0, 1, 1),
                f'<polygon points="{star(110, 100, 96, 52, 8, -90)}" fill="url(#{gid})" stroke="#ffffff" '
                f'stroke-width="5" filter="url(#shadow)"/>'
                f'<circle cx="110" cy="100" r="56" fill="#1a0a2a" opacity="0.55"/>' +
                text(110, 114, "WILD", 44, fill="url(#gold)", stroke="#1a0a00", sw=3) +
                (text(110, 152, tag, 26, fill="#ffffff", stroke="#1a0a00", sw=2) if tag else ""))
    sym["wild"] = wild("wd", [("0", "#ff3b3b"), ("0.3", "#ffd54a"), ("0.6", "#2ecc40"), ("1", "#1f8fff")], "")
    # The two wilds of machine 9's middle reel differ by colour alone.
    sym["wild6"] = wild("w6", [("0", "#6bffe0"), ("1", "#007a6a")], "")
    sym["wild8"] = wild("w8", [("0", "#ffc26b"), ("1", "#b34700")], "")
    SYMBOLS.update(sym)
    for name, (defs, body) in sym.items():
        save(f"symbols/{name}", svg(220, 200, body, defs))
        # The win frame: the symbol lit up on a golden burst.
        burst = ('<rect x="4" y="4" width="212" height="192" rx="20" fill="url(#burst)" stroke="url(#gold)" '
                 'stroke-width="8"/>')
        rays = "".join(f'<polygon points="110,100 {110 + 200 * math.cos(math.radians(a)):.0f},'
                       f'{100 + 200 * math.sin(math.radians(a)):.0f} {110 + 200 * math.cos(math.radians(a + 12)):.0f},'
                       f'{100 + 200 * math.sin(math.radians(a + 12)):.0f}" fill="#fff3b0" opacity="0.35"/>'
                       for a in range(0, 360, 30))
        save(f"symbols/{name}_win",
             svg(220, 200, burst + f'<g clip-path="url(#cell)">{rays}</g>' + f'<g filter="url(#glow)">{body}</g>',
                 defs + rgrad("burst", [("0", "#fff8d0"), ("0.6", "#ffcc33"), ("1", "#d97a00")]) +
                 '<clipPath id="cell"><rect x="4" y="4" width="212" height="192" rx="20"/></clipPath>'))


# ---- Machine themes ---------------------------------------------------------------------------

THEMES = {
    "classic": ("CLASSIC 7s", "#2a0006", "#7a0010", "#ff3b3b"),
    "ruby": ("RUBY RICHES", "#2b0018", "#8c0a3c", "#ff4f8b"),
    "emerald": ("EMERALD FORTUNE", "#001f12", "#0b6b3a", "#3dff9a"),
    "sapphire": ("SAPPHIRE STARS", "#00122e", "#0b3d91", "#4fa8ff"),
    "gold": ("GOLDEN DOUBLE", "#1f1200", "#7a4d00", "#ffd54a"),
    "violet": ("VIOLET WILDS", "#16002b", "#5a0a9c", "#c77dff"),
    "sunset": ("SUNSET WILDS", "#2b0a00", "#b33c00", "#ffa04f"),
    "diamond": ("DIAMOND DOUBLE", "#001c24", "#0a6a80", "#7ff0ff"),
    "royal": ("ROYAL NINE", "#10002b", "#3c096c", "#ffd54a"),
}


def machine_pictures():
    for theme, (title, dark, mid, accent) in THEMES.items():
        defs = (rgrad("bg", [("0", mid), ("0.7", dark), ("1", "#000000")], 0.5, 0.42, 0.75) +
                grad("sheen", [("0", "#ffffff"), ("1", "#ffffff00")]))
        rays = "".join(f'<polygon points="480,900 {480 + 1900 * math.cos(math.radians(a)):.0f},'
                       f'{900 + 1900 * math.sin(math.radians(a)):.0f} {480 + 1900 * math.cos(math.radians(a + 7)):.0f},'
                       f'{900 + 1900 * math.sin(math.radians(a + 7)):.0f}" fill="{accent}" opacity="0.06"/>'
                       for a in range(0, 360, 15))
        bulbs = "".join(f'<circle cx="{x}" cy="{y}" r="9" fill="#fff3b0" stroke="{accent}" stroke-width="3" '
                        f'opacity="0.9"/>' for x in (22, 938) for y in range(40, 1700, 70))
        body = (f'<rect width="960" height="1708" fill="url(#bg)"/>{rays}'
                f'<rect x="0" y="0" width="960" height="340" fill="#000000" opacity="0.25"/>'
                f'<rect x="10" y="10" width="940" height="1688" rx="30" fill="none" stroke="url(#gold)" '
                f'stroke-width="8"/>{bulbs}'
                f'<rect x="40" y="1130" width="880" height="160" rx="24" fill="#000000" opacity="0.25"/>')
        save(f"machines/{theme}/background", svg(960, 1708, body, defs))
        fdefs = grad("fr", [("0", mid), ("1", dark)])
        frame = ('<rect x="4" y="4" width="752" height="450" rx="36" fill="url(#gold)" stroke="#4a2a00" '
                 'stroke-width="6" filter="url(#shadow)"/>'
                 '<rect x="20" y="20" width="720" height="418" rx="26" fill="url(#fr)"/>'
                 '<rect x="30" y="26" width="700" height="406" rx="20" fill="#000000" opacity="0.55"/>' +
                 "".join(f'<circle cx="{x}" cy="12" r="6" fill="#fff8d0"/><circle cx="{x}" cy="446" r="6" '
                         f'fill="#fff8d0"/>' for x in range(60, 720, 50)))
        save(f"machines/{theme}/frame", svg(760, 458, frame, fdefs))
        size = min(78, 470 / (0.62 * len(title)))
        logo = (f'<rect x="20" y="20" width="560" height="110" rx="55" fill="{dark}" stroke="url(#gold)" '
                f'stroke-width="7" filter="url(#shadow)"/>'
                f'<rect x="40" y="28" width="520" height="30" rx="15" fill="#ffffff" opacity="0.12"/>' +
                text(300, 75 + size * 0.36, title, size, stroke="#2a1200", sw=size * 0.07) +
                f'<polygon points="{star(34, 75, 26, 11)}" fill="url(#gold)"/>'
                f'<polygon points="{star(566, 75, 26, 11)}" fill="url(#gold)"/>')
        save(f"machines/{theme}/logo", svg(600, 150, logo))
    save("machines/hundredX", svg(180, 120,
         f'<polygon points="{star(90, 60, 86, 50, 12)}" fill="url(#gold)" stroke="#7a0010" stroke-width="4" '
         'filter="url(#shadow)"/>' + text(90, 74, "100X", 40, fill="#e0101a", stroke="#fff3b0", sw=3)))


# ---- Buttons, panels, lights, bars --------------------------------------------------------------

def pill_button(name, w, h, label, top, bottom, size=None, rx=None, sub=None):
    rx = h / 2 if rx is None else rx
    size = size or h * 0.42
    defs = grad("face", [("0", top), ("1", bottom)])
    body = (f'<rect x="4" y="4" width="{w - 8}" height="{h - 10}" rx="{rx}" fill="url(#gold)" stroke="#4a2a00" '
            f'stroke-width="3" filter="url(#shadow)"/>'
            f'<rect x="12" y="12" width="{w - 24}" height="{h - 26}" rx="{max(0, rx - 8)}" fill="url(#face)"/>'
            f'<rect x="20" y="16" width="{w - 40}" height="{(h - 26) * 0.4:.0f}" rx="{max(0, rx - 12)}" '
            f'fill="#ffffff" opacity="0.22"/>')
    ty = h / 2 + size * 0.36 - (size * 0.3 if sub else 0)
    body += text(w / 2, ty, label, size, fill="#ffffff", stroke="#1a0a00", sw=size * 0.08)
    if sub:
        body += text(w / 2, ty + size * 0.75, sub, size * 0.5, fill="#fff3b0", stroke="#1a0a00", sw=2)
    save(name, svg(w, h, body, defs))


def icon_button(name, w, h, icon, top="#5a2a9c", bottom="#240046"):
    defs = rgrad("face", [("0", top), ("1", bottom)], 0.5, 0.35, 0.7)
    r = min(w, h) / 2 - 6
    body = (f'<circle cx="{w / 2}" cy="{h / 2}" r="{r}" fill="url(#gold)" stroke="#4a2a00" stroke-width="3" '
            f'filter="url(#shadow)"/><circle cx="{w / 2}" cy="{h / 2}" r="{r - 8}" fill="url(#face)"/>'
            f'<g transform="translate({w / 2},{h / 2}) scale({(r - 8) / 40:.3f})">{icon}</g>')
    save(name, svg(w, h, body, defs))


GEAR = ("".join(f'<rect x="-6" y="-30" width="12" height="14" rx="2" fill="#fff3b0" transform="rotate({a})"/>'
              for a in range(0, 360, 45))
    + '<circle r="20" fill="#fff3b0"/><circle r="8" fill="#3c096c"/>')
SPEAKER = '<path d="M-24,-9 L-12,-9 L2,-22 L2,22 L-12,9 L-24,9 Z" fill="#fff3b0"/>'
SOUND_ON = SPEAKER + ('<path d="M10,-12 Q18,0 10,12" stroke="#fff3b0" stroke-width="5" fill="none"/>'
                      '<path d="M16,-20 Q30,0 16,20" stroke="#fff3b0" stroke-width="5" fill="none"/>')
SOUND_OFF = SPEAKER + ('<path d="M10,-12 L28,12 M28,-12 L10,12" stroke="#ff4b4b" stroke-width="6" '
                       'stroke-linecap="round"/>')
TROPHY = ('<path d="M-16,-24 L16,-24 L14,0 Q0,14 -14,0 Z" fill="#fff3b0"/>'
          '<path d="M-16,-18 Q-30,-16 -24,-4 Q-20,2 -12,2" stroke="#fff3b0" stroke-width="4" fill="none"/>'
          '<path d="M16,-18 Q30,-16 24,-4 Q20,2 12,2" stroke="#fff3b0" stroke-width="4" fill="none"/>'
          '<rect x="-4" y="6" width="8" height="10" fill="#fff3b0"/><rect x="-14" y="16" width="28" height="8" '
          'rx="2" fill="#fff3b0"/>')
BELL = ('<path d="M-18,10 Q-18,-20 0,-22 Q18,-20 18,10 L24,16 L-24,16 Z" fill="#fff3b0"/>'
        '<circle cy="22" r="6" fill="#fff3b0"/>')
CROSS = ('<path d="M-18,-18 L18,18 M18,-18 L-18,18" stroke="#ffffff" stroke-width="9" stroke-linecap="round"/>')
HOME = ('<path d="M-24,2 L0,-22 L24,2" stroke="#fff3b0" stroke-width="6" fill="none" stroke-linejoin="round"/>'
        '<path d="M-16,0 L-16,22 L16,22 L16,0" fill="#fff3b0"/>')
PLAY = '<path d="M-12,-20 L22,0 L-12,20 Z" fill="#fff3b0"/>'


def button_pictures():
    pill_button("buttons/spin", 220, 210, "SPIN", "#3dff6a", "#0a7a1a", size=60, rx=40)
    pill_button("buttons/spinStop", 220, 210, "STOP", "#ff6b6b", "#8a0010", size=60, rx=40)
    pill_button("buttons/betOne", 190, 170, "BET", "#4fa8ff", "#0a2a80", size=50, rx=30, sub="ONE")
    pill_button("buttons/betMax", 190, 170, "BET", "#ffb84f", "#a34a00", size=50, rx=30, sub="MAX")
    pill_button("buttons/doubleOrNothing", 320, 110, "DOUBLE", "#ff4bd2", "#6a0a5a", size=44, sub="OR NOTHING")
    icon_button("buttons/settings", 130, 100, GEAR)
    icon_button("buttons/leaderboard", 130, 100, TROPHY)
    icon_button("buttons/soundOn", 90, 90, SOUND_ON)
    icon_button("buttons/soundOff", 90, 90, SOUND_OFF, "#5a5a5a", "#202020")
    icon_button("buttons/close", 120, 120, CROSS, "#ff4b4b", "#7a0010")
    pill_button("buttons/video", 120, 200, "2X", "#ff4bd2", "#5a0a9c", size=44, rx=26, sub="VIDEO")
    save("buttons/debug", svg(60, 30, '<rect width="60" height="30" rx="6" fill="#ffffff" opacity="0.06"/>'))
    pill_button("buttons/collect", 360, 110, "COLLECT", "#3dff6a", "#0a7a1a", size=48)
    pill_button("buttons/ok", 300, 110, "OK", "#3dff6a", "#0a7a1a", size=56)
    pill_button("buttons/thankYou", 360, 110, "THANK YOU", "#3dff6a", "#0a7a1a", size=44)
    pill_button("buttons/later", 260, 100, "LATER", "#4fa8ff", "#0a2a80", size=40)
    pill_button("buttons/never", 260, 100, "NEVER", "#8a8a8a", "#2a2a2a", size=40)
    pill_button("buttons/review", 560, 120, "RATE 5 STARS", "#3dff6a", "#0a7a1a", size=50)
    pill_button("buttons/spinWheel", 300, 120, "SPIN", "#ff4b4b", "#8a0010", size=60)
    pill_button("buttons/red", 300, 130, "RED", "#ff4b4b", "#8a0010", size=58)
    pill_button("buttons/black", 300, 130, "BLACK", "#5a5a5a", "#0a0a0a", size=58)
    pill_button("buttons/lobby", 520, 120, "LOBBY", "#4fa8ff", "#0a2a80", size=50)
    pill_button("buttons/leaderBoardWide", 520, 120, "LEADERBOARD", "#ffb84f", "#a34a00", size=46)
    for state, icon, top, bottom, label in (("On", SOUND_ON, "#3dff6a", "#0a7a1a", "SOUND ON"),
                                             ("Off", SOUND_OFF, "#8a8a8a", "#2a2a2a", "SOUND OFF")):
        toggle("buttons/sound" + state + "Wide", icon, top, bottom, label)
    for state, top, bottom, label in (("On", "#3dff6a", "#0a7a1a", "ALERTS ON"),
                                      ("Off", "#8a8a8a", "#2a2a2a", "ALERTS OFF")):
        toggle("buttons/notify" + state, BELL, top, bottom, label)


def toggle(name, icon, top, bottom, label):
    defs = grad("face", [("0", top), ("1", bottom)])
    body = ('<rect x="4" y="4" width="512" height="110" rx="55" fill="url(#gold)" stroke="#4a2a00" stroke-width="3" '
            'filter="url(#shadow)"/><rect x="12" y="12" width="496" height="94" rx="47" fill="url(#face)"/>'
            f'<g transform="translate(70,59) scale(1.1)">{icon}</g>' +
            text(300, 76, label, 46, fill="#ffffff", stroke="#1a0a00", sw=3))
    save(name, svg(520, 120, body, defs))


def panel(name, w, h, top="#3c096c", bottom="#10002b", rx=24, border=6):
    defs = grad("pf", [("0", top), ("1", bottom)])
    body = (f'<rect x="3" y="3" width="{w - 6}" height="{h - 6}" rx="{rx}" fill="url(#gold)" stroke="#4a2a00" '
            f'stroke-width="2"/><rect x="{3 + border}" y="{3 + border}" width="{w - 6 - 2 * border}" '
            f'height="{h - 6 - 2 * border}" rx="{max(0, rx - border)}" fill="url(#pf)"/>'
            f'<rect x="{3 + border + 8}" y="{3 + border + 4}" width="{w - 6 - 2 * border - 16}" '
            f'height="{min(30, h * 0.25):.0f}" rx="{max(0, rx - border - 6)}" fill="#ffffff" opacity="0.1"/>')
    return defs, body


def panel_pictures():
    for name, w, h in (("panels/credit", 420, 110), ("panels/win", 420, 110), ("panels/bet", 220, 110),
                       ("panels/level", 640, 110), ("panels/timer", 400, 70)):
        defs, body = panel(name, w, h, "#2a0a40", "#05000c", rx=min(24, h / 2))
        if name == "panels/timer":
            body += text(62, 47, "2X", 34, fill="#ff6bd2", stroke="#000", sw=2)
        save(name, svg(w, h, body, defs))
    defs, body = panel("panels/controlBar", 960, 260, "#2a0a40", "#05000c", rx=0, border=5)
    save("panels/controlBar", svg(960, 260, body, defs))
    save("level/barBack", svg(470, 44, '<rect x="1" y="1" width="468" height="42" rx="21" fill="#05000c" '
                              'stroke="url(#gold)" stroke-width="3"/>'))
    save("level/barFill", svg(462, 36, '<rect width="462" height="36" rx="18" fill="url(#fill)"/>'
                              '<rect x="10" y="4" width="442" height="10" rx="5" fill="#ffffff" opacity="0.4"/>',
                              grad("fill", [("0", "#9bfff0"), ("0.5", "#00c2ff"), ("1", "#0050c0")])))
    # Lights over the reels: a warm glowing frame, and a cyan one for the reel that runs on.
    for name, colour in (("lights/jackpot", "#ffd54a"), ("lights/fastSpin", "#3dd6ff")):
        save(name, svg(240, 418, f'<rect x="10" y="10" width="220" height="398" rx="16" fill="{colour}" '
                       f'opacity="0.18"/><rect x="10" y="10" width="220" height="398" rx="16" fill="none" '
                       f'stroke="{colour}" stroke-width="14" filter="url(#glow)"/>'))
    # The win box blinks through frames 1 to 3 and the dark frame 0, which is also its rest frame.
    save("lights/winBox0", svg(740, 224, ""))
    for i, (a, b) in enumerate((("#ffd54a", "#ff3b3b"), ("#ff3b3b", "#ffd54a"), ("#fff3b0", "#ff8c1a")), start=1):
        dots = "".join(f'<circle cx="{x}" cy="{y}" r="9" fill="{a if (k + i) % 2 else b}"/>'
                       for k, (x, y) in enumerate([(x, 12) for x in range(20, 730, 44)] +
                                                  [(x, 212) for x in range(20, 730, 44)]))
        save(f"lights/winBox{i}", svg(740, 224, f'<rect x="6" y="6" width="728" height="212" rx="20" fill="none" '
                                      f'stroke="{b}" stroke-width="10" filter="url(#glow)"/>{dots}'))


# ---- Splash and lobby ---------------------------------------------------------------------------

def backdrop(name, top, bottom, accent, title=None):
    defs = rgrad("bg", [("0", top), ("0.65", bottom), ("1", "#000000")], 0.5, 0.35, 0.8)
    rays = "".join(f'<polygon points="480,620 {480 + 1900 * math.cos(math.radians(a)):.0f},'
                   f'{620 + 1900 * math.sin(math.radians(a)):.0f} {480 + 1900 * math.cos(math.radians(a + 8)):.0f},'
                   f'{620 + 1900 * math.sin(math.radians(a + 8)):.0f}" fill="{accent}" opacity="0.07"/>'
                   for a in range(0, 360, 16))
    sparkles = "".join(f'<polygon points="{star(x, y, r, r / 3, 4)}" fill="#fff3b0" opacity="0.5"/>'
                       for x, y, r in ((120, 300, 14), (830, 220, 18), (210, 1180, 12), (760, 1320, 16),
                                       (90, 820, 10), (880, 900, 12), (480, 140, 10), (600, 1560, 12)))
    body = f'<rect width="960" height="1708" fill="url(#bg)"/>{rays}{sparkles}'
    save(name, svg(960, 1708, body, defs))


def velmora_logo():
    body = ('<ellipse cx="400" cy="170" rx="380" ry="120" fill="#3c096c" opacity="0.6" filter="url(#blur)"/>' +
            text(400, 200, "VELMORA", 150, stroke="#2a0a00", sw=10, extra='filter="url(#shadow)"') +
            text(400, 290, "CASINO  SLOTS", 54, fill="#ffffff", stroke="#3c096c", sw=5) +
            f'<polygon points="{star(400, 40, 36, 15)}" fill="url(#gold)" stroke="#6a3b00" stroke-width="3"/>'
            f'<polygon points="{star(80, 110, 22, 9)}" fill="url(#gold)"/>'
            f'<polygon points="{star(720, 110, 22, 9)}" fill="url(#gold)"/>')
    save("splash/logo", svg(800, 320, body))
    save("splash/barBack", svg(345, 50, '<rect x="2" y="2" width="341" height="46" rx="23" fill="#05000c" '
                               'stroke="url(#gold)" stroke-width="4"/>'))
    save("splash/barFill", svg(4, 30, '<rect width="4" height="30" fill="url(#f)"/>',
                               grad("f", [("0", "#fff6c8"), ("0.5", "#ffb000"), ("1", "#a86a00")])))


TILE_SYMBOLS = {"classic": ["red7", "red7", "red7"], "ruby": ["cherry", "red7", "cherry"],
                "emerald": ["3bar", "jackpot", "3bar"], "sapphire": ["2bar", "red7", "1bar"],
                "gold": ["double", "double", "double"], "violet": ["jackpot", "wild", "jackpot"],
                "sunset": ["red7", "wild", "cherry"], "diamond": ["double", "jackpot", "double"],
                "royal": ["jackpot2", "seven", "wild8"]}


def tile_pictures():
    for theme, (title, dark, mid, accent) in THEMES.items():
        defs = (rgrad("tb", [("0", mid), ("1", dark)], 0.5, 0.3, 0.8) +
                grad("reel", [("0", "#bdbdbd"), ("0.2", "#ffffff"), ("0.8", "#ffffff"), ("1", "#bdbdbd")]))
        reels = ""
        for i, s in enumerate(TILE_SYMBOLS[theme]):
            x = 22 + i * 82
            sdefs, sbody = SYMBOLS[s]
            if sdefs not in defs:
                defs += sdefs
            reels += (f'<rect x="{x}" y="130" width="76" height="110" rx="8" fill="url(#reel)"/>'
                      f'<g transform="translate({x - 2},150) scale({80 / 220:.4f})">{sbody}</g>')
        words = title.split(" ")
        name_lines = "".join(text(145, 300 + k * 46, w, 40 if len(w) < 9 else 32, stroke="#1a0a00", sw=3)
                             for k, w in enumerate(words))
        body = (f'<rect x="4" y="4" width="282" height="382" rx="28" fill="url(#gold)" stroke="#3a1e00" '
                f'stroke-width="3" filter="url(#shadow)"/><rect x="14" y="14" width="262" height="362" rx="20" '
                f'fill="url(#tb)"/>'
                f'<rect x="14" y="14" width="262" height="100" rx="20" fill="#ffffff" opacity="0.08"/>'
                f'<polygon points="{star(145, 68, 40, 17)}" fill="{accent}" stroke="#fff3b0" stroke-width="3" '
                f'filter="url(#glow)"/>'
                f'<rect x="14" y="124" width="262" height="122" fill="#000000" opacity="0.4"/>{reels}{name_lines}')
        save(f"lobby/tiles/{theme}", svg(290, 390, body, defs))


def lock_pictures(levels):
    for tile, level in levels.items():
        body = ('<rect x="14" y="14" width="262" height="362" rx="20" fill="#05000c" opacity="0.72"/>'
                '<g transform="translate(0,-50)">'
                '<rect x="105" y="120" width="80" height="66" rx="12" fill="url(#gold)" stroke="#4a2a00" '
                'stroke-width="3"/><path d="M118,122 L118,100 Q145,62 172,100 L172,122" stroke="url(#gold)" '
                'stroke-width="12" fill="none"/><circle cx="145" cy="148" r="9" fill="#4a2a00"/>'
                '<rect x="141" y="150" width="8" height="20" fill="#4a2a00"/></g>' +
                text(145, 190, "UNLOCKS AT", 30, fill="#ffffff", stroke="#000000", sw=2) +
                text(145, 244, f"LEVEL {level}", 50, stroke="#1a0a00", sw=3))
        save(f"lobby/locked{tile}", svg(290, 390, body))


def lobby_pictures():
    backdrop("lobby/background", "#5a0a9c", "#16002b", "#ffd54a")
    backdrop("splash/background", "#7a0010", "#1a0010", "#ffd54a")
    defs, body = panel("lobby/header", 960, 190, "#3c096c", "#10002b", rx=0, border=5)
    save("lobby/header", svg(960, 190, body, defs))
    defs, body = panel("lobby/creditPanel", 420, 100, "#05000c", "#1a0a2a", rx=50)
    body += ('<circle cx="52" cy="50" r="34" fill="url(#gold)" stroke="#6a3b00" stroke-width="4"/>' +
             text(52, 64, "$", 40, fill="#a86a00", stroke="#fff3b0", sw=2))
    save("lobby/creditPanel", svg(420, 100, body, defs))
    defs, body = panel("lobby/levelPanel", 400, 100, "#05000c", "#1a0a2a", rx=50)
    body += (f'<polygon points="{star(52, 50, 40, 18)}" fill="url(#gold)" stroke="#6a3b00" stroke-width="3"/>')
    save("lobby/levelPanel", svg(400, 100, body, defs))
    defs, body = panel("lobby/hourlyBg", 960, 200, "#3c096c", "#10002b", rx=0, border=5)
    for cx in (90, 870):
        body += "".join(f'<ellipse cx="{cx}" cy="{140 - k * 16}" rx="44" ry="14" fill="url(#gold)" '
                        f'stroke="#6a3b00" stroke-width="3"/>' for k in range(5))
    body += text(480, 190, "FREE COINS EVERY HOUR", 22, fill="#fff3b0", stroke="#000", sw=1)
    save("lobby/hourlyBg", svg(960, 200, body, defs))
    defs, body = panel("lobby/hourlyCountdown", 560, 130, "#1a0a2a", "#05000c", rx=65)
    body += ('<g transform="translate(70,65)"><circle r="40" fill="url(#gold)"/><circle r="32" fill="#10002b"/>'
             '<path d="M0,-22 L0,0 L16,10" stroke="#fff3b0" stroke-width="6" fill="none" stroke-linecap="round"/>'
             '</g>' + text(330, 50, "NEXT BONUS IN", 30, fill="#fff3b0", stroke="#000000", sw=2))
    save("lobby/hourlyCountdown", svg(560, 130, body, defs))
    defs, body = panel("lobby/hourlyReady", 560, 130, "#0a7a1a", "#003a08", rx=65)
    body += ('<g transform="translate(70,65)"><circle r="40" fill="url(#gold)" filter="url(#glow)"/>' +
             text(0, 14, "$", 44, fill="#a86a00", stroke="#fff3b0", sw=2) + '</g>')
    save("lobby/hourlyReady", svg(560, 130, body, defs))
    save("coin/coin", svg(80, 80, '<circle cx="40" cy="40" r="36" fill="url(#gold)" stroke="#6a3b00" '
                          'stroke-width="4"/><circle cx="40" cy="40" r="26" fill="none" stroke="#a86a00" '
                          'stroke-width="3"/>' + text(40, 54, "$", 38, fill="#a86a00", stroke="#fff3b0", sw=2)))


# ---- Overlays and pop-ups -----------------------------------------------------------------------

def overlay_pictures():
    save("common/dim", svg(960, 1708, '<rect width="960" height="1708" fill="#05000c" opacity="0.72"/>'))
    defs, body = panel("settings/menuBg", 640, 860, "#3c096c", "#10002b", rx=40, border=8)
    body += text(320, 110, "SETTINGS", 72, stroke="#1a0a00", sw=5)
    save("settings/menuBg", svg(640, 860, body, defs))
    defs = rgrad("lb", [("0", "#3c096c"), ("1", "#05000c")], 0.5, 0.3, 0.9)
    save("loading/backdrop", svg(960, 1708, '<rect width="960" height="1708" fill="url(#lb)"/>' +
                                 text(480, 900, "LOADING LEADERBOARD...", 48, fill="#fff3b0", stroke="#000", sw=3),
                                 defs))
    defs, body = panel("rate/panel", 760, 820, "#3c096c", "#10002b", rx=40, border=8)
    body += (text(380, 120, "ENJOYING VELMORA?", 58, stroke="#1a0a00", sw=4) +
             "".join(f'<polygon points="{star(140 + i * 120, 260, 50, 21)}" fill="url(#gold)" stroke="#6a3b00" '
                     f'stroke-width="3" filter="url(#shadow)"/>' for i in range(5)) +
             text(380, 400, "Rate us 5 stars and help", 38, fill="#ffffff", stroke="#000", sw=1) +
             text(380, 450, "other players find the game!", 38, fill="#ffffff", stroke="#000", sw=1))
    save("rate/panel", svg(760, 820, body, defs))
    defs, body = panel("toast/noVideo", 700, 120, "#1a0a2a", "#05000c", rx=60)
    body += (text(350, 56, "No video available right now", 36, fill="#ffffff", stroke="#000", sw=1) +
             text(350, 96, "Please try again later", 28, fill="#fff3b0", stroke="#000", sw=1))
    save("toast/noVideo", svg(700, 120, body, defs))
    defs, body = panel("levelUp/panel", 760, 900, "#0b3d91", "#00122e", rx=40, border=8)
    body += ('<g filter="url(#glow)">' + f'<polygon points="{star(380, 250, 150, 70)}" fill="url(#gold)" '
             'stroke="#6a3b00" stroke-width="5"/></g>' + text(380, 110, "LEVEL UP!", 90, stroke="#1a0a00", sw=6) +
             text(380, 560, "REWARD", 40, fill="#ffffff", stroke="#000", sw=2))
    save("levelUp/panel", svg(760, 900, body, defs))
    defs, body = panel("levelUp/newMachine", 520, 90, "#ff4b4b", "#8a0010", rx=45)
    body += text(260, 60, "NEW MACHINE UNLOCKED!", 36, fill="#ffffff", stroke="#4a0000", sw=2)
    save("levelUp/newMachine", svg(520, 90, body, defs))
    defs, body = panel("mini/panel", 860, 1000, "#5a0a9c", "#16002b", rx=40, border=8)
    body += (text(430, 110, "PICK A BOX!", 80, stroke="#1a0a00", sw=5) +
             text(430, 170, "Win a multiplier for your next spin", 34, fill="#ffffff", stroke="#000", sw=1))
    save("mini/panel", svg(860, 1000, body, defs))
    gdefs = grad("box", [("0", "#ff6bd2"), ("1", "#8a0a6a")]) + grad("rib", [("0", "#fff3b0"), ("1", "#d99a12")])
    save("mini/box", svg(230, 230, '<rect x="20" y="80" width="190" height="140" rx="12" fill="url(#box)" '
                         'stroke="#4a0040" stroke-width="4" filter="url(#shadow)"/>'
                         '<rect x="10" y="56" width="210" height="50" rx="10" fill="url(#box)" stroke="#4a0040" '
                         'stroke-width="4"/><rect x="98" y="56" width="34" height="164" fill="url(#rib)"/>'
                         '<path d="M115,56 C70,0 40,40 80,56 Z M115,56 C160,0 190,40 150,56 Z" fill="url(#rib)" '
                         'stroke="#a86a00" stroke-width="3"/>' + text(115, 178, "?", 70, fill="#ffffff",
                                                                      stroke="#4a0040", sw=4), gdefs))
    defs, body = panel("congrats/panel", 760, 800, "#0a7a1a", "#002a06", rx=40, border=8)
    body += (text(380, 120, "CONGRATULATIONS!", 64, stroke="#1a0a00", sw=5) +
             text(380, 210, "Your next spin pays", 40, fill="#ffffff", stroke="#000", sw=1) +
             '<circle cx="380" cy="380" r="130" fill="url(#gold)" stroke="#6a3b00" stroke-width="6" '
             'filter="url(#shadow)"/><circle cx="380" cy="380" r="110" fill="#10002b"/>')
    save("congrats/panel", svg(760, 800, body, defs))
    ad = ('<rect x="0" y="0" width="840" height="1000" rx="40" fill="url(#ad)" stroke="#ffffff" stroke-width="6"/>'
          '<rect x="40" y="440" width="760" height="8" fill="#ffffff" opacity="0.3"/>' +
          text(420, 960, "Built-in test advertisement", 30, fill="#ffffff", stroke="#000", sw=1))
    save("ads/testCard", svg(840, 1000, ad, grad("ad", [("0", "#1f8fff"), ("1", "#0a2a80")])))
    save("ads/testBackdrop", svg(16, 16, '<rect width="16" height="16" fill="#000000" opacity="0.85"/>'))


SPIN_WIN = [5, 20, 10, 5, 30, 15, 10, 30, 25, 40, 15, 10]
SPIN_POS = [17 + 30 * i for i in range(12)]


def wheel_pictures():
    r = 330
    # The picture holds the whole gold rim (radius r + 30) with its dark edge and a little room, so
    # nothing of it is cut at the sides.
    c = r + 34
    colours = ["#e0101a", "#1f8fff", "#2ecc40", "#c040ff", "#ff8c1a", "#00b3b3"]
    segs = ""
    for i, prize in enumerate(SPIN_WIN):
        # Segment i stands under the pointer (at the top) when the disc is turned clockwise by its
        # stop angle, so it is drawn that far anticlockwise of the top.
        centre = -SPIN_POS[i]
        a0, a1 = math.radians(centre - 15 - 90), math.radians(centre + 15 - 90)
        col = colours[i % len(colours)]
        segs += (f'<path d="M{c},{c} L{c + r * math.cos(a0):.1f},{c + r * math.sin(a0):.1f} '
                 f'A{r},{r} 0 0,1 {c + r * math.cos(a1):.1f},{c + r * math.sin(a1):.1f} Z" fill="{col}" '
                 f'stroke="#fff3b0" stroke-width="4"/>')
        segs += (f'<g transform="rotate({centre} {c} {c})">' +
                 text(c, c - r + 92, str(prize), 64, fill="#ffffff", stroke="#1a0a00", sw=4) +
                 text(c, c - r + 130, "X BET", 26, fill="#fff3b0", stroke="#1a0a00", sw=2) + '</g>')
    bulbs = "".join(f'<circle cx="{c + (r + 16) * math.cos(math.radians(a)):.1f}" '
                    f'cy="{c + (r + 16) * math.sin(math.radians(a)):.1f}" r="7" fill="#fff8d0"/>'
                    for a in range(0, 360, 15))
    body = (f'<circle cx="{c}" cy="{c}" r="{r + 30}" fill="url(#gold)" stroke="#4a2a00" stroke-width="4"/>{bulbs}'
            f'{segs}<circle cx="{c}" cy="{c}" r="70" fill="url(#gold)" stroke="#4a2a00" stroke-width="5"/>' +
            text(c, c + 14, "BONUS", 34, fill="#7a0010", stroke="#fff3b0", sw=2))
    save("wheel/disc", svg(2 * c, 2 * c, body))
    save("wheel/pointer", svg(100, 130, '<path d="M10,10 L90,10 L50,120 Z" fill="#e0101a" stroke="url(#gold)" '
                              'stroke-width="8" stroke-linejoin="round" filter="url(#shadow)"/>'))
    save("wheel/roller", svg(200, 200, "".join(
        f'<circle cx="{100 + 86 * math.cos(math.radians(a)):.1f}" cy="{100 + 86 * math.sin(math.radians(a)):.1f}" '
        f'r="{10 if a % 60 == 0 else 6}" fill="url(#gold)"/>' for a in range(0, 360, 30)) +
        f'<polygon points="{star(100, 100, 50, 20, 8)}" fill="url(#gold)" opacity="0.8"/>'))
    # A halo that blinks just outside the rim.
    save("wheel/light", svg(800, 800, f'<circle cx="400" cy="400" r="400" fill="url(#lg)"/>',
                            rgrad("lg", [("0", "#fff3b000"), ("0.88", "#fff3b000"), ("0.93", "#fff3b0"),
                                         ("1", "#fff3b000")])))
    defs = rgrad("wb", [("0", "#7a0010"), ("1", "#10000a")], 0.5, 0.4, 0.8)
    save("wheel/backdrop", svg(960, 1708, '<rect width="960" height="1708" fill="url(#wb)" opacity="0.94"/>' +
                               text(480, 240, "BONUS WHEEL", 100, stroke="#1a0a00", sw=7), defs))
    defs, body = panel("wheelPopUp/panel", 760, 700, "#7a0010", "#2a0006", rx=40, border=8)
    body += (text(380, 130, "YOU WON!", 96, stroke="#1a0a00", sw=6) +
             text(380, 420, "CREDITS", 40, fill="#ffffff", stroke="#000", sw=2))
    save("wheelPopUp/panel", svg(760, 700, body, defs))


def card(name, rank, suit, colour):
    suits = {"heart": "M0,18 C-40,-10 -20,-40 0,-20 C20,-40 40,-10 0,18 Z",
             "diamond": "M0,-28 L22,0 L0,28 L-22,0 Z",
             "spade": "M0,-28 C40,0 20,30 0,12 C-20,30 -40,0 0,-28 Z M-6,10 L6,10 L10,30 L-10,30 Z",
             "club": "M0,-8 m-10,0 a12,12 0 1,1 20,0 a12,12 0 1,1 -2,22 a12,12 0 1,1 -16,0 a12,12 0 1,1 -2,-22 Z "
                     "M-5,12 L5,12 L9,32 L-9,32 Z"}
    p = suits[suit]
    body = ('<rect x="4" y="4" width="292" height="412" rx="26" fill="#ffffff" stroke="url(#gold)" stroke-width="8" '
            'filter="url(#shadow)"/>'
            f'<text x="36" y="76" {FONT} font-size="60" fill="{colour}">{rank}</text>'
            f'<path d="{p}" fill="{colour}" transform="translate(56,116) scale(0.9)"/>'
            f'<path d="{p}" fill="{colour}" transform="translate(150,220) scale(3.4)"/>'
            f'<g transform="rotate(180 150 210)"><text x="36" y="76" {FONT} font-size="60" fill="{colour}">{rank}'
            f'</text><path d="{p}" fill="{colour}" transform="translate(56,116) scale(0.9)"/></g>')
    save(name, svg(300, 420, body))


def don_pictures():
    # Faces 1 and 3 are red, 2 and 4 black.
    card("don/card1", "A", "heart", "#d10022")
    card("don/card2", "K", "spade", "#111111")
    card("don/card3", "Q", "diamond", "#d10022")
    card("don/card4", "J", "club", "#111111")
    defs, body = panel("don/panel", 860, 1180, "#3c096c", "#10002b", rx=40, border=8)
    body += (text(430, 110, "DOUBLE OR NOTHING", 68, stroke="#1a0a00", sw=5) +
             text(430, 175, "Pick the colour of the card", 36, fill="#ffffff", stroke="#000", sw=1) +
             '<rect x="270" y="220" width="320" height="440" rx="30" fill="#000000" opacity="0.35"/>' +
             text(230, 760, "STAKE", 34, fill="#fff3b0", stroke="#000", sw=1) +
             text(630, 760, "WIN", 34, fill="#fff3b0", stroke="#000", sw=1))
    save("don/panel", svg(860, 1180, body, defs))


def main():
    symbol_pictures()
    machine_pictures()
    button_pictures()
    panel_pictures()
    velmora_logo()
    lobby_pictures()
    tile_pictures()
    lock_pictures({6: 0, 8: 3, 9: 6, 7: 9, 4: 12, 5: 15, 1: 18, 2: 21, 3: 24})
    overlay_pictures()
    wheel_pictures()
    don_pictures()
    print(f"{len(written)} pictures in {os.path.normpath(OUT)}")


if __name__ == "__main__":
    main()
