#!/usr/bin/env python3
"""Writes the game's pictures as SVG into assets/art/pictures/ (one file per picture name).

Every picture is drawn here in code: symbols, machine themes, buttons, panels, lights, the lobby's
tiles, the pop-ups, the bonus wheel and the cards. One unit of a picture is one canvas unit, so a
picture's width and height are those of the part that shows it. The build rasterises the SVG files
(tools/art/rasterise). Run this again after changing a picture; the output is committed.
"""
import math
import os
import struct

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "assets", "art", "pictures")
FONT = "font-family=\"Lato\" font-weight=\"900\""
# Nothing is lettered smaller than this: at arm's length on a phone, smaller type is a blur.
MIN_TEXT = 28


def _font_widths(path):
    """Advance widths (in em) of the font's characters, read from its cmap and hmtx tables."""
    with open(path, "rb") as f:
        d = f.read()
    tables = {}
    for i in range(struct.unpack(">H", d[4:6])[0]):
        tag, _, off, length = struct.unpack(">4sIII", d[12 + 16 * i:28 + 16 * i])
        tables[tag.decode()] = off
    upem = struct.unpack(">H", d[tables["head"] + 18:tables["head"] + 20])[0]
    n_metrics = struct.unpack(">H", d[tables["hhea"] + 34:tables["hhea"] + 36])[0]
    hm = tables["hmtx"]
    adv = [struct.unpack(">H", d[hm + 4 * i:hm + 4 * i + 2])[0] / upem for i in range(n_metrics)]
    co = tables["cmap"]
    widths = {}
    for i in range(struct.unpack(">H", d[co + 2:co + 4])[0]):
        pid, _, off = struct.unpack(">HHI", d[co + 4 + 8 * i:co + 12 + 8 * i])
        so = co + off
        if struct.unpack(">H", d[so:so + 2])[0] != 4 or pid not in (0, 3):
            continue
        segs = struct.unpack(">H", d[so + 6:so + 8])[0] // 2
        at = so + 14
        ends = struct.unpack(f">{segs}H", d[at:at + 2 * segs])
        at += 2 * segs + 2
        starts = struct.unpack(f">{segs}H", d[at:at + 2 * segs])
        at += 2 * segs
        deltas = struct.unpack(f">{segs}h", d[at:at + 2 * segs])
        at += 2 * segs
        ranges = struct.unpack(f">{segs}H", d[at:at + 2 * segs])
        for k in range(segs):
            for c in range(starts[k], min(ends[k], 0x2fff) + 1):
                if ranges[k] == 0:
                    g = (c + deltas[k]) & 0xFFFF
                else:
                    a = at + 2 * k + ranges[k] + 2 * (c - starts[k])
                    g = struct.unpack(">H", d[a:a + 2])[0]
                    g = (g + deltas[k]) & 0xFFFF if g else 0
                widths[chr(c)] = adv[min(g, len(adv) - 1)]
        break
    return widths


WIDTHS = _font_widths(os.path.join(os.path.dirname(__file__), "..", "..", "assets", "fonts", "Lato-Black.ttf"))


def text_width(s, size):
    return sum(WIDTHS.get(ch, 0.6) for ch in s) * size


def fit(s, size, width):
    """The largest size up to SIZE at which S fits in WIDTH; never below the smallest readable size."""
    size = min(size, width / max(text_width(s, 1), 1e-6))
    if size < MIN_TEXT:
        raise SystemExit(f"make_pictures: '{s}' does not fit {width} units at {MIN_TEXT}")
    return round(size, 1)

GOLD = [("0", "#fff6c8"), ("0.35", "#ffd54a"), ("0.6", "#d99a12"), ("0.85", "#a86a00"), ("1", "#ffe27a")]
DARK_GOLD = [("0", "#f7d774"), ("0.5", "#9c6a0c"), ("1", "#5a3a00")]


def grad(gid, stops, x1=0, y1=0, x2=0, y2=1):
    s = "".join(f'<stop offset="{o}" stop-color="{c}"/>' for o, c in stops)
    return f'<linearGradient id="{gid}" x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}">{s}</linearGradient>'


def rgrad(gid, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None):
    s = "".join(f'<stop offset="{o}" stop-color="{c}"/>' for o, c in stops)
    f = f' fx="{fx}" fy="{fy}"' if fx is not None else ""
    return f'<radialGradient id="{gid}" cx="{cx}" cy="{cy}" r="{r}"{f}>{s}</radialGradient>'


# How far below the 1708 units of a full-screen picture the tallest display reaches (a phone 2.5
# times as high as it is wide; the layouts' OUTSIDE_HEIGHT).
BELOW_HEIGHT = 2400 - 1708


def backdrop_below(name, stops, cx, cy, r, opacity=1):
    """The band under a 960 x 1708 backdrop filled with rgrad(stops, cx, cy, r): the same gradient
    carried on, so that on a tall display the backdrop has no edge where its picture ends."""
    gid = "below"
    s = "".join(f'<stop offset="{o}" stop-color="{c}"/>' for o, c in stops)
    # The backdrop's gradient is in its box's units (an ellipse on a tall box); here it is in the
    # band's own, with its centre 1708 units up.
    grad_ = (f'<radialGradient id="{gid}" gradientUnits="userSpaceOnUse" cx="0" cy="0" r="1" '
             f'gradientTransform="translate({cx * 960} {cy * 1708 - 1708}) scale({r * 960} {r * 1708})">'
             f'{s}</radialGradient>')
    save(name, svg(960, BELOW_HEIGHT, f'<rect width="960" height="{BELOW_HEIGHT}" fill="url(#{gid})" '
                                      f'opacity="{opacity}"/>', grad_))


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
    if size < MIN_TEXT:
        raise SystemExit(f"make_pictures: '{s}' is lettered at {size}, below {MIN_TEXT}")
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
                     text(110, 108, "2X", 62, fill="url(#gold)", stroke="#3a0030", sw=4) +
                     text(110, 142, "DOUBLE", 28, fill="#ffffff", stroke="#3a0030", sw=3))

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
        # The frame a reel shows while it runs: the symbol smeared along the reel's travel.
        # Squeezed a little towards the cell's middle so the smear fades out before the cell's edges.
        motion = ('<filter id="motion" x="-10%" y="-40%" width="120%" height="180%">'
                  '<feGaussianBlur stdDeviation="3 14"/></filter>')
        ghosts = "".join(f'<g transform="translate(0,{dy})" opacity="{op}">{body}</g>'
                         for dy, op in ((-26, 0.3), (26, 0.3), (0, 0.85)))
        save(f"symbols/{name}_blur", svg(220, 200, f'<g transform="translate(0,100) scale(1,0.72) translate(0,-100)">'
                                                   f'<g filter="url(#motion)">{ghosts}</g></g>', defs + motion))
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
        st = STYLES[theme]
        metal = METALS[st["metal"]]
        defs = (rgrad("bg", [("0", mid), ("0.7", dark), ("1", "#000000")], 0.5, 0.42, 0.75) +
                grad("sheen", [("0", "#ffffff"), ("1", "#ffffff00")]) + grad("metal", metal))
        rays = "".join(f'<polygon points="480,900 {480 + 1900 * math.cos(math.radians(a)):.0f},'
                       f'{900 + 1900 * math.sin(math.radians(a)):.0f} {480 + 1900 * math.cos(math.radians(a + 7)):.0f},'
                       f'{900 + 1900 * math.sin(math.radians(a + 7)):.0f}" fill="{accent}" opacity="0.06"/>'
                       for a in range(0, 360, 15))
        bulbs = "".join(f'<circle cx="{x}" cy="{y}" r="9" fill="#fff3b0" stroke="{accent}" stroke-width="3" '
                        f'opacity="0.9"/>' for x in (22, 938) for y in range(40, 1700, 70))
        # The theme's motif, faint, scattered over the backdrop, and standing in columns either side
        # of the reels.
        watermark = "".join(motif(theme, x, y, r, 0.09) for x, y, r in
                            ((120, 660, 60), (840, 640, 56), (480, 1210, 70), (150, 1240, 48), (820, 1230, 52),
                             (700, 190, 40), (250, 200, 40)))
        columns = ""
        for cx in (65, 895):
            columns += (f'<rect x="{cx - 7}" y="700" width="14" height="420" rx="7" fill="url(#metal)" '
                        f'opacity="0.9"/>' + "".join(motif(theme, cx, y, 28) for y in (730, 909, 1088)))
        body = (f'<rect width="960" height="1708" fill="url(#bg)"/>{rays}{watermark}'
                f'<rect x="0" y="0" width="960" height="340" fill="#000000" opacity="0.25"/>'
                f'<rect x="10" y="10" width="940" height="1688" rx="30" fill="none" stroke="url(#metal)" '
                f'stroke-width="8"/>{bulbs}{columns}'
                f'<rect x="40" y="1130" width="880" height="160" rx="24" fill="#000000" opacity="0.25"/>')
        save(f"machines/{theme}/background", svg(960, 1708, body, defs))
        machine_frame(theme, dark, mid, accent, st, metal)
        machine_logo(theme, title, dark, mid, accent, st, metal)
    save("machines/hundredX", svg(180, 120,
         f'<polygon points="{star(90, 60, 86, 50, 12)}" fill="url(#gold)" stroke="#7a0010" stroke-width="4" '
         'filter="url(#shadow)"/>' + text(90, 74, "100X", 40, fill="#e0101a", stroke="#fff3b0", sw=3)))
    # The pay line: a red line over the middle row with an arrow at each end on the frame's rim.
    arrow = '<polygon points="{a},6 {b},20 {a},34" fill="#ff2a2a" stroke="#fff3b0" stroke-width="3" ' \
            'stroke-linejoin="round"/>'
    save("lights/payLine", svg(760, 40,
         '<rect x="30" y="16" width="700" height="8" rx="4" fill="#ff2a2a" opacity="0.35" filter="url(#glow)"/>'
         '<rect x="30" y="18" width="700" height="4" rx="2" fill="#ff2a2a" opacity="0.75"/>' +
         arrow.format(a=2, b=34) + arrow.format(a=758, b=726)))


METALS = {
    "gold": GOLD,
    "silver": [("0", "#ffffff"), ("0.35", "#d8e0e8"), ("0.6", "#8a96a4"), ("0.85", "#5a6674"), ("1", "#eef3f8")],
    "rose": [("0", "#ffe6ee"), ("0.35", "#f4a6bc"), ("0.6", "#b0506e"), ("0.85", "#7a2a44"), ("1", "#ffd6e2")],
    "copper": [("0", "#ffe8cc"), ("0.35", "#f5a55a"), ("0.6", "#b8561a"), ("0.85", "#7a3208"), ("1", "#ffd6a8")],
}

# Each machine's own look: the metal of its rims, the shape of its title plaque and of its frame's
# corners, and how its frame is studded. Its motif (see motif()) is drawn on all of them.
STYLES = {
    "classic": {"metal": "silver", "plaque": "marquee", "corner": 30, "studs": "bulbs"},
    "ruby": {"metal": "rose", "plaque": "octagon", "corner": -40, "studs": "motif"},
    "emerald": {"metal": "gold", "plaque": "ribbon", "corner": 60, "studs": "motif"},
    "sapphire": {"metal": "silver", "plaque": "pill", "corner": 36, "studs": "motif"},
    "gold": {"metal": "gold", "plaque": "ingot", "corner": 10, "studs": "rivets"},
    "violet": {"metal": "gold", "plaque": "hexagon", "corner": -26, "studs": "motif"},
    "sunset": {"metal": "copper", "plaque": "arch", "corner": 40, "studs": "motif"},
    "diamond": {"metal": "silver", "plaque": "gem", "corner": -34, "studs": "motif"},
    "royal": {"metal": "gold", "plaque": "crowned", "corner": 24, "studs": "motif"},
}


def motif(theme, cx, cy, r, opacity=1.0):
    """The theme's emblem, centred at CX, CY and R units across its half-width."""
    shapes = {
        "classic": '<path d="M-30,-38 L32,-38 L32,-22 C14,-2 4,18 0,40 L-20,40 C-16,16 -4,-4 12,-22 L-30,-22 Z" '
                   'fill="#e0101a" stroke="#ffd54a" stroke-width="6" stroke-linejoin="round"/>',
        "ruby": '<path d="M0,42 C-62,0 -44,-50 0,-20 C44,-50 62,0 0,42 Z" fill="#e0105a" stroke="#ffd6e2" '
                'stroke-width="6"/><path d="M-22,-22 C-36,-18 -36,0 -26,6" stroke="#ffffff" stroke-width="6" '
                'fill="none" opacity="0.6" stroke-linecap="round"/>',
        "emerald": "".join(f'<circle cx="{dx}" cy="{dy}" r="20" fill="#2ecc71" stroke="#0a4a20" stroke-width="4"/>'
                           for dx, dy in ((0, -20), (20, 0), (0, 20), (-20, 0))) +
                   '<path d="M0,0 Q10,30 24,46" stroke="#0a4a20" stroke-width="7" fill="none"/>'
                   '<circle r="8" fill="#9bffc4"/>',
        "sapphire": f'<polygon points="{star(0, 0, 50, 21)}" fill="#4fa8ff" stroke="#e8f4ff" stroke-width="5" '
                    'stroke-linejoin="round"/>',
        "gold": '<circle r="46" fill="url(#gold)" stroke="#6a3b00" stroke-width="5"/>'
                '<circle r="32" fill="none" stroke="#a86a00" stroke-width="5"/>'
                f'<polygon points="{star(0, 0, 22, 9)}" fill="#a86a00"/>',
        "violet": '<polygon points="-6,-50 28,-50 8,-10 30,-10 -18,50 -4,4 -26,4" fill="#ffd54a" stroke="#3a0066" '
                  'stroke-width="5" stroke-linejoin="round"/>',
        "sunset": "".join(f'<polygon points="{30 * math.cos(math.radians(a - 9)):.1f},'
                          f'{30 * math.sin(math.radians(a - 9)):.1f} {50 * math.cos(math.radians(a)):.1f},'
                          f'{50 * math.sin(math.radians(a)):.1f} {30 * math.cos(math.radians(a + 9)):.1f},'
                          f'{30 * math.sin(math.radians(a + 9)):.1f}" fill="#ffd54a"/>' for a in range(0, 360, 30)) +
                  '<circle r="27" fill="#ff8c1a" stroke="#ffd54a" stroke-width="5"/>',
        "diamond": '<polygon points="-46,-12 -24,-38 24,-38 46,-12 0,46" fill="#7ff0ff" stroke="#ffffff" '
                   'stroke-width="5" stroke-linejoin="round"/>'
                   '<path d="M-46,-12 L46,-12 M-12,-38 L-20,-12 L0,46 L20,-12 L12,-38" stroke="#0a6a80" '
                   'stroke-width="3" fill="none"/>',
        "royal": '<path d="M-46,32 L-46,-18 L-23,6 L0,-38 L23,6 L46,-18 L46,32 Z" fill="url(#gold)" stroke="#4a2a00" '
                 'stroke-width="5" stroke-linejoin="round"/><circle cx="0" cy="14" r="8" fill="#e0101a"/>'
                 '<circle cx="-26" cy="18" r="6" fill="#1f8fff"/><circle cx="26" cy="18" r="6" fill="#1f8fff"/>',
    }
    return (f'<g transform="translate({cx},{cy}) scale({r / 50:.3f})" opacity="{opacity}">'
            f'{shapes[theme]}</g>')


def rim(x, y, w, h, corner):
    """A rectangle with rounded corners (CORNER > 0) or cut ones (CORNER < 0)."""
    if corner >= 0:
        return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{corner}"'
    c = -corner
    pts = (f"{x + c},{y} {x + w - c},{y} {x + w},{y + c} {x + w},{y + h - c} {x + w - c},{y + h} {x + c},{y + h} "
           f"{x},{y + h - c} {x},{y + c}")
    return f'<polygon points="{pts}"'


def machine_frame(theme, dark, mid, accent, st, metal):
    corner = st["corner"]
    inner = corner - 16 if corner > 16 else (corner + 12 if corner < -12 else max(0, corner - 6))
    frame = (rim(4, 4, 752, 450, corner) + ' fill="url(#metal)" stroke="#2a1a00" stroke-width="6" '
             'filter="url(#shadow)"/>' + rim(18, 18, 724, 422, inner) + ' fill="url(#fr)"/>' +
             rim(28, 24, 704, 410, inner) + ' fill="#000000" opacity="0.55"/>')
    # Studs along the top and bottom rims, in the theme's manner.
    xs = range(70, 700, 62)
    if st["studs"] == "bulbs":
        studs = "".join(f'<circle cx="{x}" cy="{y}" r="6" fill="#fff8d0" stroke="{accent}" stroke-width="2"/>'
                        for x in range(60, 720, 40) for y in (12, 446))
    elif st["studs"] == "rivets":
        studs = "".join(f'<circle cx="{x}" cy="{y}" r="5" fill="#6a3b00"/><circle cx="{x - 1}" cy="{y - 1}" r="3" '
                        f'fill="#fff3b0"/>' for x in xs for y in (11, 447))
    else:
        studs = "".join(motif(theme, x, y, 9) for x in xs for y in (11, 447))
    corners = "".join(motif(theme, x, y, 14) for x, y in ((16, 16), (744, 16), (16, 442), (744, 442)))
    save(f"machines/{theme}/frame", svg(760, 458, frame + studs + corners,
                                        grad("fr", [("0", mid), ("1", dark)]) + grad("metal", metal)))


def machine_logo(theme, title, dark, mid, accent, st, metal):
    kind = st["plaque"]
    fill = f'fill="url(#pl)" stroke="url(#metal)" stroke-width="7" filter="url(#shadow)"'
    ends = (45, 555)  # where the motif stands at either end of the plaque
    text_y = 75
    if kind == "marquee":
        plaque = f'<rect x="14" y="20" width="572" height="110" rx="22" {fill}/>' + "".join(
            f'<circle cx="{x}" cy="{y}" r="4.5" fill="#fff8d0"/>' for x in range(40, 570, 26) for y in (27, 123))
    elif kind == "octagon":
        plaque = f'<polygon points="50,16 550,16 586,52 586,98 550,134 50,134 14,98 14,52" {fill}/>'
    elif kind == "ribbon":
        tails = (f'<polygon points="6,50 80,50 80,128 6,128 30,89" fill="{dark}" stroke="url(#metal)" '
                 f'stroke-width="5"/><polygon points="594,50 520,50 520,128 594,128 570,89" fill="{dark}" '
                 f'stroke="url(#metal)" stroke-width="5"/>')
        plaque = tails + f'<path d="M50,30 Q300,6 550,30 L550,116 Q300,92 50,116 Z" {fill}/>'
        ends = (62, 538)
        text_y = 70
    elif kind == "pill":
        plaque = (f'<rect x="20" y="20" width="560" height="110" rx="55" {fill}/>' +
                  "".join(f'<polygon points="{star(x, y, 7, 2.5, 4)}" fill="#e8f4ff"/>'
                          for x, y in ((120, 34), (200, 120), (400, 32), (480, 118), (300, 126))))
    elif kind == "ingot":
        plaque = f'<polygon points="60,16 540,16 588,134 12,134" {fill}/>'
        text_y = 80
    elif kind == "hexagon":
        plaque = f'<polygon points="8,75 62,18 538,18 592,75 538,132 62,132" {fill}/>'
    elif kind == "arch":
        rays = "".join(f'<polygon points="300,140 {300 + 340 * math.cos(math.radians(a)):.0f},'
                       f'{140 + 340 * math.sin(math.radians(a)):.0f} {300 + 340 * math.cos(math.radians(a + 6)):.0f},'
                       f'{140 + 340 * math.sin(math.radians(a + 6)):.0f}" fill="{accent}" opacity="0.35"/>'
                       for a in range(183, 357, 12))
        plaque = (f'<g clip-path="url(#top)">{rays}</g>'
                  f'<path d="M14,134 L14,84 Q300,-4 586,84 L586,134 Z" {fill}/>')
        ends = (52, 548)
        text_y = 98
    elif kind == "gem":
        plaque = f'<polygon points="6,75 86,18 514,18 594,75 514,132 86,132" {fill}/>' + "".join(
            f'<path d="M{x},18 L{x + 24},75 L{x},132" stroke="#ffffff" stroke-width="2" fill="none" opacity="0.25"/>'
            for x in (150, 426))
        ends = (50, 550)
    else:  # crowned
        plaque = (f'<path d="M40,40 L560,40 Q590,40 590,70 L590,108 Q590,138 560,138 L40,138 Q10,138 10,108 '
                  f'L10,70 Q10,40 40,40 Z" {fill}/>' + motif(theme, 300, 22, 26))
        text_y = 92
    size = fit(title, 78, ends[1] - ends[0] - 2 * 38)
    logo = (plaque + text(300, text_y + size * 0.36, title, size, stroke="#2a1200", sw=size * 0.07) +
            motif(theme, ends[0], text_y, 27) + motif(theme, ends[1], text_y, 27))
    defs = (grad("pl", [("0", mid), ("1", dark)]) + grad("metal", metal) +
            '<clipPath id="top"><rect width="600" height="150"/></clipPath>')
    save(f"machines/{theme}/logo", svg(600, 150, logo, defs))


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
        body += text(w / 2, ty + size * 0.78, sub, fit(sub, max(MIN_TEXT, size * 0.56), w - 24), fill="#fff3b0",
                     stroke="#1a0a00", sw=2.5)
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
# Calm motion: one slow wave.
WAVE = ('<path d="M-26,4 Q-13,-14 0,4 T26,4" stroke="#fff3b0" stroke-width="7" fill="none" '
        'stroke-linecap="round"/>')
CROSS = ('<path d="M-18,-18 L18,18 M18,-18 L-18,18" stroke="#ffffff" stroke-width="9" stroke-linecap="round"/>')
HOME = ('<path d="M-24,2 L0,-22 L24,2" stroke="#fff3b0" stroke-width="6" fill="none" stroke-linejoin="round"/>'
        '<path d="M-16,0 L-16,22 L16,22 L16,0" fill="#fff3b0"/>')
PLAY = '<path d="M-12,-20 L22,0 L-12,20 Z" fill="#fff3b0"/>'
INFO = ('<circle cy="-20" r="7" fill="#fff3b0"/><rect x="-6" y="-8" width="12" height="32" rx="4" fill="#fff3b0"/>'
        '<rect x="-13" y="-8" width="12" height="7" rx="2" fill="#fff3b0"/>'
        '<rect x="-13" y="19" width="26" height="7" rx="2" fill="#fff3b0"/>')
ARROW_LEFT = '<path d="M14,-22 L-16,0 L14,22 Z" fill="#fff3b0"/>'
ARROW_RIGHT = '<path d="M-14,-22 L16,0 L-14,22 Z" fill="#fff3b0"/>'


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
    # The machine's pay table and the record of spins behind it.
    icon_button("buttons/info", 90, 90, INFO, "#4fa8ff", "#0a2a80")
    pill_button("buttons/history", 320, 100, "HISTORY", "#4fa8ff", "#0a2a80", size=46)
    pill_button("buttons/pays", 320, 100, "PAYS", "#ffb84f", "#a34a00", size=46)
    icon_button("buttons/prev", 100, 100, ARROW_LEFT)
    icon_button("buttons/next", 100, 100, ARROW_RIGHT)
    for state, icon, top, bottom, label in (("On", SOUND_ON, "#3dff6a", "#0a7a1a", "SOUND ON"),
                                             ("Off", SOUND_OFF, "#8a8a8a", "#2a2a2a", "SOUND OFF")):
        toggle("buttons/sound" + state + "Wide", icon, top, bottom, label)
    for state, top, bottom, label in (("On", "#3dff6a", "#0a7a1a", "ALERTS ON"),
                                      ("Off", "#8a8a8a", "#2a2a2a", "ALERTS OFF")):
        toggle("buttons/notify" + state, BELL, top, bottom, label)
    for state, top, bottom, label in (("On", "#3dff6a", "#0a7a1a", "CALM MOTION ON"),
                                      ("Off", "#8a8a8a", "#2a2a2a", "CALM MOTION OFF")):
        toggle("buttons/calmMotion" + state, WAVE, top, bottom, label)


def toggle(name, icon, top, bottom, label):
    defs = grad("face", [("0", top), ("1", bottom)])
    body = ('<rect x="4" y="4" width="512" height="110" rx="55" fill="url(#gold)" stroke="#4a2a00" stroke-width="3" '
            'filter="url(#shadow)"/><rect x="12" y="12" width="496" height="94" rx="47" fill="url(#face)"/>'
            f'<g transform="translate(70,59) scale(1.1)">{icon}</g>' +
            text(300, 76, label, fit(label, 46, 350), fill="#ffffff", stroke="#1a0a00", sw=3))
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
    # The pay table and the history: one tall panel; a faint band behind each history row.
    defs, body = panel("panels/info", 900, 1610, "#2a0a40", "#05000c", rx=30)
    save("panels/info", svg(900, 1610, body, defs))
    save("panels/historyRow", svg(840, 104, '<rect x="1" y="1" width="838" height="102" rx="14" fill="#ffffff" '
                                  'opacity="0.07" stroke="#ffd36b" stroke-opacity="0.25" stroke-width="2"/>'))
    save("panels/symbolCell", svg(80, 72, '<rect x="1" y="1" width="78" height="70" rx="10" fill="#ffffff"/>'))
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
    defs, body = panel("lobby/levelPanel", 340, 100, "#05000c", "#1a0a2a", rx=50)
    # The level number stands in white on the star's dark heart, clear of the bar beside it.
    body += (f'<polygon points="{star(52, 50, 46, 30)}" fill="url(#gold)" stroke="#6a3b00" stroke-width="3" '
             'filter="url(#shadow)"/><circle cx="52" cy="50" r="29" fill="#2a0a40" stroke="#6a3b00" '
             'stroke-width="3"/>')
    save("lobby/levelPanel", svg(340, 100, body, defs))
    defs, body = panel("lobby/hourlyBg", 960, 200, "#3c096c", "#10002b", rx=0, border=5)
    for cx in (90, 870):
        body += "".join(f'<ellipse cx="{cx}" cy="{140 - k * 16}" rx="44" ry="14" fill="url(#gold)" '
                        f'stroke="#6a3b00" stroke-width="3"/>' for k in range(5))
    # Above the bonus pill, which covers the middle of the band: the bottom edge may fall off a display.
    body += text(480, 40, "FREE COINS EVERY HOUR", 30, fill="#fff3b0", stroke="#000", sw=2)
    save("lobby/hourlyBg", svg(960, 200, body, defs))
    defs, body = panel("lobby/hourlyCountdown", 560, 130, "#1a0a2a", "#05000c", rx=65)
    body += ('<g transform="translate(70,65)"><circle r="40" fill="url(#gold)"/><circle r="32" fill="#10002b"/>'
             '<path d="M0,-22 L0,0 L16,10" stroke="#fff3b0" stroke-width="6" fill="none" stroke-linecap="round"/>'
             '</g>' + text(335, 50, "NEXT BONUS IN", 30, fill="#fff3b0", stroke="#000000", sw=2))
    save("lobby/hourlyCountdown", svg(560, 130, body, defs))
    defs, body = panel("lobby/hourlyReady", 560, 130, "#0a7a1a", "#003a08", rx=65)
    body += ('<g transform="translate(70,65)"><circle r="40" fill="url(#gold)" filter="url(#glow)"/>' +
             text(0, 14, "$", 44, fill="#a86a00", stroke="#fff3b0", sw=2) + '</g>')
    save("lobby/hourlyReady", svg(560, 130, body, defs))
    save("coin/coin", svg(80, 80, '<circle cx="40" cy="40" r="36" fill="url(#gold)" stroke="#6a3b00" '
                          'stroke-width="4"/><circle cx="40" cy="40" r="26" fill="none" stroke="#a86a00" '
                          'stroke-width="3"/>' + text(40, 54, "$", 38, fill="#a86a00", stroke="#fff3b0", sw=2)))


# ---- Overlays and pop-ups -----------------------------------------------------------------------

def big_win_pictures():
    """The banners of a big win over the reels, one a tier, each brighter and wilder than the one below."""
    tiers = [("big", "BIG WIN", ["#ffe259", "#ff9a1f"], 10), ("huge", "HUGE WIN", ["#ff9a9a", "#e0006b"], 12),
             ("mega", "MEGA WIN", ["#b8f3ff", "#7a2cff"], 14)]
    for name, label, (light, deep), points in tiers:
        defs = rgrad(f"burst{name}", [("0", light), ("0.6", deep), ("1", deep)])
        body = (f'<polygon points="{star(400, 160, 158, 96, n=points)}" fill="url(#burst{name})" '
                'stroke="#fff3b0" stroke-width="6" filter="url(#glow)"/>'
                '<rect x="40" y="110" width="720" height="110" rx="55" fill="#1a0a2a" stroke="url(#gold)" '
                'stroke-width="8" filter="url(#shadow)"/>' +
                text(400, 192, label, fit(label, 84, 640), stroke="#1a0a00", sw=6))
        save(f"bigWin/{name}", svg(800, 320, body, defs))
    defs, body = panel("bigWin/amountBack", 640, 150, "#1a0a2a", "#05000c", rx=75)
    save("bigWin/amountBack", svg(640, 150, body, defs))


def overlay_pictures():
    save("common/dim", svg(960, 1708, '<rect width="960" height="1708" fill="#05000c" opacity="0.72"/>'))
    # The panel stands still; over the lobby, where the lobby button is hidden, the game moves menuBg
    # 530 units down. So menuBg is the game's emblem: over the lobby it fills the empty bottom slot, over
    # a machine it lies behind the alerts button, which covers it whole.
    defs, body = panel("settings/menuPanel", 640, 1020, "#3c096c", "#10002b", rx=40, border=8)
    body += (text(320, 100, "SETTINGS", 72, stroke="#1a0a00", sw=5) +
             '<rect x="120" y="122" width="400" height="4" rx="2" fill="url(#gold)" opacity="0.7"/>')
    save("settings/menuPanel", svg(640, 1020, body, defs))
    body = ('<rect x="2" y="2" width="376" height="92" rx="46" fill="#05000c" opacity="0.55" stroke="url(#gold)" '
            'stroke-width="3"/>' + text(190, 66, "VELMORA", 50, stroke="#1a0a00", sw=3) +
            f'<polygon points="{star(44, 48, 18, 7)}" fill="url(#gold)"/>'
            f'<polygon points="{star(336, 48, 18, 7)}" fill="url(#gold)"/>')
    save("settings/emblem", svg(380, 96, body))
    loading_backdrop = [("0", "#3c096c"), ("1", "#05000c")]
    defs = rgrad("lb", loading_backdrop, 0.5, 0.3, 0.9)
    # Its "loading" line is a text of the clip: the game hides it once the page has loaded.
    save("loading/backdrop", svg(960, 1708, '<rect width="960" height="1708" fill="url(#lb)"/>', defs))
    backdrop_below("loading/backdropBelow", loading_backdrop, 0.5, 0.3, 0.9)
    defs, body = panel("rate/panel", 760, 820, "#3c096c", "#10002b", rx=40, border=8)
    body += (text(380, 120, "ENJOYING VELMORA?", 58, stroke="#1a0a00", sw=4) +
             "".join(f'<polygon points="{star(140 + i * 120, 260, 50, 21)}" fill="url(#gold)" stroke="#6a3b00" '
                     f'stroke-width="3" filter="url(#shadow)"/>' for i in range(5)) +
             text(380, 400, "Rate us 5 stars and help", 38, fill="#ffffff", stroke="#000", sw=1) +
             text(380, 450, "other players find the game!", 38, fill="#ffffff", stroke="#000", sw=1))
    save("rate/panel", svg(760, 820, body, defs))
    # Drawn above its origin, which the game puts at the control bar's top edge.
    defs, body = panel("toast/noVideo", 700, 120, "#1a0a2a", "#05000c", rx=60)
    body += (text(350, 56, "No video available right now", 36, fill="#ffffff", stroke="#000", sw=1) +
             text(350, 96, "Please try again later", 28, fill="#fff3b0", stroke="#000", sw=1))
    save("toast/noVideo", svg(700, 120, body, defs))
    # Title, star (the level number stands in it), a divider the new-machine badge covers when it
    # shows, the reward and its amount, then the OK button: each with room of its own.
    defs, body = panel("levelUp/panel", 760, 930, "#0b3d91", "#00122e", rx=40, border=8)
    body += ('<rect x="60" y="40" width="640" height="110" rx="55" fill="#000000" opacity="0.3"/>' +
             text(380, 126, "LEVEL UP!", 80, stroke="#1a0a00", sw=6) +
             '<g filter="url(#glow)">' + f'<polygon points="{star(380, 330, 128, 64)}" fill="url(#gold)" '
             'stroke="#6a3b00" stroke-width="5"/></g>'
             '<rect x="170" y="533" width="420" height="4" rx="2" fill="url(#gold)" opacity="0.6"/>' +
             "".join(f'<polygon points="{star(x, 535, 12, 5)}" fill="url(#gold)"/>' for x in (150, 380, 610)) +
             text(380, 640, "REWARD", 40, fill="#ffffff", stroke="#000", sw=2))
    save("levelUp/panel", svg(760, 930, body, defs))
    defs, body = panel("levelUp/newMachine", 520, 90, "#ff4b4b", "#8a0010", rx=45)
    body += text(260, 58, "NEW MACHINE UNLOCKED!", fit("NEW MACHINE UNLOCKED!", 34, 440), fill="#ffffff",
                 stroke="#4a0000", sw=2)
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
    # The built-in test ad fills the screen like a real one: an "AD" mark, a picture, room for the
    # title, note and countdown the ad service writes (y 980 to 1380), and a footer that says what it is.
    ad = ('<rect width="960" height="1708" fill="url(#ad)"/>' +
          "".join(f'<circle cx="{x}" cy="{y}" r="{r}" fill="#ffffff" opacity="0.06"/>'
                  for x, y, r in ((150, 300, 220), (820, 620, 260), (300, 1400, 300), (900, 1500, 160))) +
          '<rect x="30" y="40" width="110" height="56" rx="12" fill="#ffd54a"/>' +
          text(85, 80, "AD", 34, fill="#10002b", stroke="#10002b", sw=0) +
          '<g transform="translate(480,560)"><circle r="290" fill="#ffffff" opacity="0.1"/>'
          '<rect x="-130" y="-250" width="260" height="470" rx="36" fill="#10002b" stroke="#ffffff" '
          'stroke-width="10"/><rect x="-108" y="-206" width="216" height="372" rx="10" fill="#3c096c"/>'
          f'<polygon points="{star(0, -40, 86, 36)}" fill="url(#gold)" stroke="#6a3b00" stroke-width="4"/>' +
          text(0, 120, "TEST", 56, stroke="#1a0a00", sw=3) +
          '<circle cy="194" r="14" fill="#ffffff" opacity="0.6"/></g>' +
          '<rect x="60" y="1440" width="840" height="4" rx="2" fill="#ffffff" opacity="0.3"/>' +
          text(480, 1510, "Built-in test advertisement", 34, fill="#ffffff", stroke="#000", sw=1) +
          text(480, 1560, "No advertiser, nothing to buy or install", 30, fill="#cfe6ff", stroke="#000", sw=1))
    save("ads/testCard", svg(960, 1708, ad, grad("ad", [("0", "#1f8fff"), ("0.55", "#0a2a80"), ("1", "#05000c")])))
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
                 text(c, c - r + 132, "X BET", 28, fill="#fff3b0", stroke="#1a0a00", sw=2) + '</g>')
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
    wheel_backdrop = [("0", "#7a0010"), ("1", "#10000a")]
    defs = rgrad("wb", wheel_backdrop, 0.5, 0.4, 0.8)
    save("wheel/backdrop", svg(960, 1708, '<rect width="960" height="1708" fill="url(#wb)" opacity="0.94"/>' +
                               text(480, 240, "BONUS WHEEL", 100, stroke="#1a0a00", sw=7), defs))
    backdrop_below("wheel/backdropBelow", wheel_backdrop, 0.5, 0.4, 0.8, 0.94)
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


CARD_BACK = ('<rect x="4" y="4" width="292" height="412" rx="26" fill="#8a0022" stroke="url(#gold)" stroke-width="8" '
             'filter="url(#shadow)"/><rect x="22" y="22" width="256" height="376" rx="14" fill="none" '
             'stroke="#fff3b0" stroke-width="3" opacity="0.8"/>' +
             "".join(f'<path d="M{x},{y - 22} L{x + 22},{y} L{x},{y + 22} L{x - 22},{y} Z" fill="#c0103a" '
                     f'stroke="#ffd54a" stroke-width="1.5" opacity="0.8"/>'
                     for x in range(40, 280, 44) for y in range(44, 400, 44)
                     if 30 < x < 270 and 30 < y < 390) +
             '<circle cx="150" cy="210" r="70" fill="#10002b" stroke="url(#gold)" stroke-width="6"/>' +
             f'<polygon points="{star(150, 210, 52, 22)}" fill="url(#gold)" stroke="#6a3b00" stroke-width="3"/>')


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
             # Until the pick the card lies face down here; the face turns up over it.
             f'<g transform="translate(280,230)">{CARD_BACK}</g>' +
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
    big_win_pictures()
    wheel_pictures()
    don_pictures()
    print(f"{len(written)} pictures in {os.path.normpath(OUT)}")


if __name__ == "__main__":
    main()
