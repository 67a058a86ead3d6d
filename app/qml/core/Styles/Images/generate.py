#!/usr/bin/env python3
"""Draws the Kanu kit's images (1x and @2x PNGs) from vector shapes; standard library only.

Run from anywhere: python3 generate.py [output folder, default: this folder]. Every image is described
in logical pixels and rasterised at scale 1 and 2 with 4x4 supersampling per device pixel, so edges on
whole logical pixels come out crisp at both scales. Images meant to repeat along one axis (button and
header middles, tracks, scroll-bar bars, progress) are uniform along it: the components stretch them,
which shows the same pixels as tiling (Qt's software renderer tiles @2x images wrongly). PNGs are written
palette-indexed when they hold at most 256 colours, which keeps them small.
"""

import math
import os
import struct
import sys
import zlib

SUPERSAMPLE = 4

# Colours of the program's palette, plus the few status hues the icons need.
FONT = "#DCDCDC"
FONT_HOVER = "#FFFFFF"
FONT_DISABLED = "#757575"
FONT_DESELECTED = "#B4B4B4"
PANE_BODY = "#262626"
PANE_HIGHLIGHT = "#3E3E3E"
PANE_SHADOW = "#151515"
INDICATOR_ACTIVE = "#28BBFF"
BACKGROUND = "#3B3B3B"
PANEL_BORDER = "#2F2F2F"
ACTION_BUTTON = "#30488C"
MENU_ITEM_SELECT = "#0078D8"
MENU_ITEM_HOVER = "#265780"
INNER_FRAME_HIGHLIGHT = "#6C6C6C"
STATUS_OK = "#2E9E48"
STATUS_WARNING = "#E8B600"
STATUS_ERROR = "#D83B30"


def rgba(colour, alpha=1.0):
    colour = colour.lstrip("#")
    return (int(colour[0:2], 16) / 255.0, int(colour[2:4], 16) / 255.0, int(colour[4:6], 16) / 255.0, alpha)


def vgradient(top, bottom, y0, y1):
    """Paint that runs from colour top at y0 to colour bottom at y1 (logical y)."""
    a, b = rgba(top), rgba(bottom)

    def paint(_x, y):
        t = min(1.0, max(0.0, (y - y0) / (y1 - y0))) if y1 != y0 else 0.0
        return tuple(a[i] + (b[i] - a[i]) * t for i in range(4))
    return paint



def solid(colour, alpha=1.0):
    value = rgba(colour, alpha)
    return lambda _x, _y: value


# Shapes are inside-tests over logical coordinates.

def rect(x0, y0, x1, y1, radius=0.0):
    def inside(x, y):
        if x < x0 or x >= x1 or y < y0 or y >= y1:
            return False
        if radius <= 0:
            return True
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def stroke(points, width):
    """A polyline of the given width with round joins and caps."""
    half = width / 2.0

    def inside(x, y):
        for (ax, ay), (bx, by) in zip(points, points[1:]):
            dx, dy = bx - ax, by - ay
            length2 = dx * dx + dy * dy
            t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
            px, py = ax + t * dx - x, ay + t * dy - y
            if px * px + py * py <= half * half:
                return True
        return False
    return inside


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)



class Canvas:
    """Straight-alpha RGBA pixels at one scale; shapes and paints take logical coordinates."""

    def __init__(self, width, height, scale):
        self.width, self.height, self.scale = width, height, scale
        self.pw, self.ph = width * scale, height * scale
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(self.pw * self.ph)]

    def fill(self, shape, paint):
        n = SUPERSAMPLE
        step = 1.0 / (n * self.scale)
        for py in range(self.ph):
            for px in range(self.pw):
                x0, y0 = px / self.scale, py / self.scale
                hits = 0
                for sy in range(n):
                    for sx in range(n):
                        if shape(x0 + (sx + 0.5) * step, y0 + (sy + 0.5) * step):
                            hits += 1
                if hits == 0:
                    continue
                half = 0.5 / self.scale
                r, g, b, a = paint(x0 + half, y0 + half)
                a *= hits / (n * n)
                dst = self.pixels[py * self.pw + px]
                out_a = a + dst[3] * (1.0 - a)
                if out_a <= 0:
                    continue
                for i, c in enumerate((r, g, b)):
                    dst[i] = (c * a + dst[i] * dst[3] * (1.0 - a)) / out_a
                dst[3] = out_a

    def crop(self, x0, x1, y0=0, y1=None):
        """A new canvas of logical columns x0..x1 (and rows y0..y1)."""
        y1 = self.height if y1 is None else y1
        out = Canvas(x1 - x0, y1 - y0, self.scale)
        s = self.scale
        for py in range(out.ph):
            for px in range(out.pw):
                out.pixels[py * out.pw + px] = list(self.pixels[(py + y0 * s) * self.pw + px + x0 * s])
        return out

    def rgba8(self):
        rows = []
        for py in range(self.ph):
            row = []
            for px in range(self.pw):
                r, g, b, a = self.pixels[py * self.pw + px]
                a8 = int(round(a * 255))
                row.append((0, 0, 0, 0) if a8 == 0 else
                           (int(round(r * 255)), int(round(g * 255)), int(round(b * 255)), a8))
            rows.append(row)
        return rows


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def filtered_rows(raw_rows, bpp):
    """Each row with the PNG filter whose output has the smallest sum of magnitudes."""
    out = bytearray()
    previous = bytes(len(raw_rows[0]))
    for row in raw_rows:
        candidates = []
        for kind in range(5):
            line = bytearray()
            for i, value in enumerate(row):
                left = row[i - bpp] if i >= bpp else 0
                up = previous[i]
                upper_left = previous[i - bpp] if i >= bpp else 0
                if kind == 0:
                    predictor = 0
                elif kind == 1:
                    predictor = left
                elif kind == 2:
                    predictor = up
                elif kind == 3:
                    predictor = (left + up) // 2
                else:
                    p = left + up - upper_left
                    pa, pb, pc = abs(p - left), abs(p - up), abs(p - upper_left)
                    predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else upper_left)
                line.append((value - predictor) & 0xFF)
            candidates.append((sum(v if v < 128 else 256 - v for v in line), kind, line))
        _, kind, line = min(candidates)
        out.append(kind)
        out += line
        previous = row
    return bytes(out)


def encode_png(rows):
    height, width = len(rows), len(rows[0])
    colours = []
    index = {}
    for row in rows:
        for pixel in row:
            if pixel not in index:
                index[pixel] = len(colours)
                colours.append(pixel)
    chunks = []
    if len(colours) <= 256:
        depth = 8 if len(colours) > 16 else (4 if len(colours) > 4 else (2 if len(colours) > 2 else 1))
        per_byte = 8 // depth
        raw = []
        for row in rows:
            packed = bytearray()
            for start in range(0, width, per_byte):
                value = 0
                for k in range(per_byte):
                    i = index[row[start + k]] if start + k < width else 0
                    value = (value << depth) | i
                packed.append(value)
            raw.append(bytes(packed))
        header = struct.pack(">IIBBBBB", width, height, depth, 3, 0, 0, 0)
        chunks.append(png_chunk(b"PLTE", bytes(c for p in colours for c in p[:3])))
        alphas = bytes(p[3] for p in colours)
        if any(a != 255 for a in alphas):
            chunks.append(png_chunk(b"tRNS", alphas.rstrip(b"\xff")))
        data = filtered_rows(raw, 1)
    else:
        opaque = all(p[3] == 255 for row in rows for p in row)
        bpp = 3 if opaque else 4
        raw = [bytes(c for p in row for c in (p[:3] if opaque else p)) for row in rows]
        header = struct.pack(">IIBBBBB", width, height, 8, 2 if opaque else 6, 0, 0, 0)
        data = filtered_rows(raw, bpp)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + b"".join(chunks)
            + png_chunk(b"IDAT", zlib.compress(data, 9)) + png_chunk(b"IEND", b""))


# Image descriptions: name -> (logical width, height, draw(canvas)[, (x0, x1) columns to keep[, "transpose"]]).

IMAGES = {}


# Buttons: one 10-pixel-wide drawing cut into the 3-pixel caps and a 4-pixel middle.

BUTTON_LOOKS = {
    # state: (border, gradient top, gradient bottom, top highlight or None)
    "normal": {
        "rest": ("#151515", "#565656", "#444444", "#6C6C6C"),
        "hover": ("#151515", "#636363", "#4F4F4F", "#7A7A7A"),
        "down": ("#151515", "#333333", "#3D3D3D", None),
        "disabled": ("#2A2A2A", "#3A3A3A", "#353535", "#424242"),
    },
    "strong": {
        "rest": ("#0E1733", "#3D5BAC", ACTION_BUTTON, "#5878C8"),
        "hover": ("#0E1733", "#4A6BC2", "#3652A0", "#6888DA"),
        "down": ("#0E1733", "#223466", "#2A3F7C", None),
        "disabled": ("#1E2236", "#30395A", "#2A324E", "#3A4468"),
    },
}


def draw_button(canvas, look):
    border, top, bottom, highlight = look
    w, h = canvas.width, canvas.height
    canvas.fill(rect(0, 0, w, h, 2), solid(border))
    canvas.fill(rect(1, 1, w - 1, h - 1, 1), vgradient(top, bottom, 1, h - 1))
    if highlight:
        canvas.fill(rect(2, 1, w - 2, 2), solid(highlight))
    else:
        canvas.fill(rect(1, 1, w - 1, 2), solid("#000000", 0.25))


def draw_checkbox(canvas, checked, state):
    border = {"rest": PANE_SHADOW, "hover": INDICATOR_ACTIVE, "pressed": MENU_ITEM_SELECT, "disabled": PANEL_BORDER}[state]
    top, bottom = {"rest": ("#2C2C2C", "#363636"), "hover": ("#323232", "#3C3C3C"),
                   "pressed": ("#1C1C1C", "#222222"), "disabled": ("#2A2A2A", "#2A2A2A")}[state]
    canvas.fill(rect(1, 1, 15, 15, 2), solid(border))
    canvas.fill(rect(2, 2, 14, 14, 1), vgradient(top, bottom, 2, 14))
    if checked:
        mark = {"rest": INDICATOR_ACTIVE, "hover": "#7AD6FF", "pressed": MENU_ITEM_SELECT, "disabled": FONT_DISABLED}[state]
        canvas.fill(stroke([(4.5, 8.2), (7.0, 10.8), (11.6, 5.4)], 2.0), solid(mark))


def draw_radio(canvas, checked, state):
    border = {"rest": PANE_SHADOW, "hover": INDICATOR_ACTIVE, "pressed": MENU_ITEM_SELECT, "disabled": PANEL_BORDER}[state]
    top, bottom = {"rest": ("#2C2C2C", "#363636"), "hover": ("#323232", "#3C3C3C"),
                   "pressed": ("#1C1C1C", "#222222"), "disabled": ("#2A2A2A", "#2A2A2A")}[state]
    canvas.fill(circle(8, 8, 7), solid(border))
    canvas.fill(circle(8, 8, 6), vgradient(top, bottom, 2, 14))
    if checked:
        dot = {"rest": INDICATOR_ACTIVE, "hover": "#7AD6FF", "pressed": MENU_ITEM_SELECT, "disabled": FONT_DISABLED}[state]
        canvas.fill(circle(8, 8, 3), solid(dot))


SMALL_BUTTON_LOOKS = {
    # state: (background, border, glyph)
    "rest": (BACKGROUND, PANE_SHADOW, FONT_DESELECTED),
    "hover": ("#4A4A4A", PANE_SHADOW, FONT_HOVER),
    "pressed": (MENU_ITEM_HOVER, PANE_SHADOW, FONT_HOVER),
}

ARROWS = {
    "Up": [(5, 11), (13, 11), (9, 6.5)],
    "Down": [(5, 7), (13, 7), (9, 11.5)],
    "Left": [(11, 5), (11, 13), (6.5, 9)],
    "Right": [(7, 5), (7, 13), (11.5, 9)],
}


def draw_scroll_button(canvas, direction, state):
    background, border, glyph = SMALL_BUTTON_LOOKS[state]
    canvas.fill(rect(0, 0, 18, 18), solid(border))
    canvas.fill(rect(1, 1, 17, 17), solid(background))
    canvas.fill(polygon(ARROWS[direction]), solid(glyph))


def draw_panel_expander(canvas, up, state):
    background, border, glyph = SMALL_BUTTON_LOOKS[state]
    canvas.fill(rect(0, 0, 18, 18, 2), solid(border))
    canvas.fill(rect(1, 1, 17, 17, 1), solid(background))
    points = [(5, 11), (9, 7), (13, 11)] if up else [(5, 7), (9, 11), (13, 7)]
    canvas.fill(stroke(points, 1.6), solid(glyph))


HANDLE_LOOKS = {
    # state: (border, gradient top, gradient bottom, grip dark, grip light)
    "rest": (PANE_SHADOW, "#5A5A5A", "#484848", "#2C2C2C", "#727272"),
    "hover": (PANE_SHADOW, "#6A6A6A", "#565656", "#333333", "#858585"),
    "pressed": (PANE_SHADOW, "#2F6A9C", MENU_ITEM_HOVER, "#163A5A", "#5A8CB8"),
}


def draw_handle(canvas, state):
    """A horizontal scroll-bar handle 18 high, 3 in from the track's edges."""
    border, top, bottom, _, _ = HANDLE_LOOKS[state]
    w = canvas.width
    canvas.fill(rect(0, 3, w, 15, 2), solid(border))
    canvas.fill(rect(1, 4, w - 1, 14, 1), vgradient(top, bottom, 4, 14))


def draw_grip(canvas, state):
    _, _, _, dark, light = HANDLE_LOOKS[state]
    for x in (1, 3, 5):
        canvas.fill(rect(x, 6, x + 1, 12), solid(dark))
        canvas.fill(rect(x + 1, 6, x + 2, 12), solid(light))


def draw_track(canvas):
    canvas.fill(rect(0, 0, canvas.width, 18), solid("#1C1C1C"))
    canvas.fill(rect(0, 0, canvas.width, 1), solid(PANE_SHADOW))
    canvas.fill(rect(0, 17, canvas.width, 18), solid("#242424"))


def draw_tab(canvas, selected):
    """A tab 30 high: top corners rounded; the selected one melts into the frame below it."""
    w, h = canvas.width, canvas.height
    if selected:
        edge_light, edge_dark, top, bottom, foot = "#4A4A4A", PANE_SHADOW, "#424242", PANE_BODY, PANE_BODY
    else:
        edge_light, edge_dark, top, bottom, foot = "#303030", "#0E0E0E", "#242424", "#181818", PANE_HIGHLIGHT
    canvas.fill(rect(0, 0, w, h + 3, 3), solid(edge_dark))
    canvas.fill(rect(0, 0, w - 1, h + 3, 3), solid(edge_light))
    canvas.fill(rect(1, 1, w - 1, h + 3, 2), vgradient(top, bottom, 1, h - 1))
    canvas.fill(rect(0, h - 1, w, h), solid(foot))


def draw_table_button(canvas):
    w = canvas.width
    canvas.fill(rect(0, 0, w, 20), vgradient("#4A4A4A", "#3A3A3A", 0, 20))
    canvas.fill(rect(0, 0, w, 1), solid("#5C5C5C"))
    canvas.fill(rect(0, 19, w, 20), solid(PANE_SHADOW))


def define_images():
    for family, prefix in (("normal", "buttonHeight26"), ("strong", "buttonStrongHeight26")):
        for state, look in BUTTON_LOOKS[family].items():
            for part, x0, x1 in (("Left", 0, 3), ("Center", 3, 7), ("Right", 7, 10)):
                IMAGES["%s%s_%s" % (prefix, part, state)] = (
                    10, 26, lambda c, look=look: draw_button(c, look), (x0, x1))

    for state in ("rest", "hover", "pressed", "disabled"):
        for checked, name in ((True, "Selected"), (False, "Deselected")):
            IMAGES["checkbox%s_%s" % (name, state)] = (16, 16, lambda c, k=checked, s=state: draw_checkbox(c, k, s))
        for checked, name in ((True, "Checked"), (False, "Unchecked")):
            IMAGES["radioButton%s_%s" % (name, state)] = (16, 16, lambda c, k=checked, s=state: draw_radio(c, k, s))

    for state in ("rest", "hover", "pressed"):
        for direction in ARROWS:
            IMAGES["scroll%s_%s" % (direction, state)] = (18, 18, lambda c, d=direction, s=state: draw_scroll_button(c, d, s))
        IMAGES["panelExpanderUp_" + state] = (18, 18, lambda c, s=state: draw_panel_expander(c, True, s))
        IMAGES["panelExpanderDown_" + state] = (18, 18, lambda c, s=state: draw_panel_expander(c, False, s))
        # Handle: 2-pixel ends and a 4-pixel bar cut from one 8-pixel drawing; the vertical ones transposed.
        handle = lambda c, s=state: draw_handle(c, s)
        for name, x0, x1 in (("scrollbarleftH", 0, 2), ("scrollbarH", 2, 6), ("scrollbarrightH", 6, 8)):
            IMAGES["%s_%s" % (name, state)] = (8, 18, handle, (x0, x1))
        for name, x0, x1 in (("scrollbartopV", 0, 2), ("scrollbarV", 2, 6), ("scrollbarbottomV", 6, 8)):
            IMAGES["%s_%s" % (name, state)] = (8, 18, handle, (x0, x1), "transpose")
        IMAGES["scrollbarHKnob_" + state] = (8, 18, lambda c, s=state: draw_grip(c, s))
        IMAGES["scrollbarVKnob_" + state] = (8, 18, lambda c, s=state: draw_grip(c, s), None, "transpose")

    IMAGES["horizontal-track"] = (4, 18, draw_track)
    IMAGES["vertical-track"] = (4, 18, draw_track, None, "transpose")

    for state, selected in (("rest", True), ("down", False)):
        draw = lambda c, k=selected: draw_tab(c, k)
        IMAGES["tabLeftEnd30_" + state] = (10, 30, draw, (0, 2))
        IMAGES["tabMiddle30_" + state] = (10, 30, draw, (2, 10))

    IMAGES["tableButton_left"] = (4, 20, lambda c: (draw_table_button(c), c.fill(rect(0, 1, 1, 19), solid("#555555"))))
    IMAGES["tableButton_centre"] = (4, 20, draw_table_button)
    IMAGES["tableButton_right"] = (4, 20, lambda c: (draw_table_button(c), c.fill(rect(3, 0, 4, 20), solid(PANE_SHADOW))))

    IMAGES["progressBarTrack"] = (4, 2, lambda c: c.fill(rect(0, 0, 4, 2), vgradient("#181818", "#222222", 0, 2)))
    IMAGES["progressBarIndicator"] = (4, 2, lambda c: c.fill(rect(0, 0, 4, 2), vgradient("#5FD0FF", "#1A9BE0", 0, 2)))

    IMAGES["expander_rest"] = (6, 12, lambda c: c.fill(polygon([(1, 2), (5.5, 6), (1, 10)]), solid(FONT)))
    IMAGES["arrowDown"] = (12, 6, lambda c: c.fill(polygon([(1, 0.5), (11, 0.5), (6, 5.5)]), solid(FONT)))

    def checked_icon(c):
        c.fill(circle(9, 9, 8), solid("#1F7534"))
        c.fill(circle(9, 9, 7), vgradient("#3DBA5A", STATUS_OK, 2, 16))
        c.fill(stroke([(5.2, 9.3), (7.9, 12.0), (12.9, 6.4)], 2.0), solid(FONT_HOVER))

    def warning_icon(c):
        c.fill(polygon([(9, 1), (17.5, 16.5), (0.5, 16.5)]), solid("#9A7800"))
        c.fill(polygon([(9, 2.8), (16.0, 15.6), (2.0, 15.6)]), vgradient("#FFD43A", STATUS_WARNING, 3, 16))
        c.fill(rect(8, 6, 10, 11.5, 0.6), solid(PANE_BODY))
        c.fill(circle(9, 13.5, 1.1), solid(PANE_BODY))

    def error_icon(c):
        c.fill(circle(9, 9, 8), solid("#8E1F18"))
        c.fill(circle(9, 9, 7), vgradient("#F05A4E", STATUS_ERROR, 2, 16))
        c.fill(stroke([(6.2, 6.2), (11.8, 11.8)], 2.0), solid(FONT_HOVER))
        c.fill(stroke([(11.8, 6.2), (6.2, 11.8)], 2.0), solid(FONT_HOVER))

    def loading_icon(c):
        for k in range(8):
            angle = -math.pi / 2 + k * math.pi / 4
            c.fill(circle(9 + 6 * math.cos(angle), 9 + 6 * math.sin(angle), 1.7),
                   solid(INDICATOR_ACTIVE, 1.0 - k * 0.11))

    def search_icon(c):
        c.fill(minus(circle(6.5, 6.5, 5.2), circle(6.5, 6.5, 3.4)), solid(FONT))
        c.fill(stroke([(10.2, 10.2), (14.2, 14.2)], 2.4), solid(FONT))

    def calendar_icon(c):
        c.fill(minus(rect(1, 3, 15, 15, 1), rect(2, 7, 14, 14)), solid(FONT))
        for x in (4, 11):
            c.fill(rect(x, 1, x + 1, 5), solid(FONT))
        for y in (8, 11):
            for x in (4, 7, 10):
                c.fill(rect(x, y, x + 2, y + 2), solid(FONT))

    IMAGES["checked"] = (18, 18, checked_icon)
    IMAGES["warning"] = (18, 18, warning_icon)
    IMAGES["error"] = (18, 18, error_icon)
    IMAGES["loading"] = (18, 18, loading_icon)
    IMAGES["searchIcon"] = (16, 16, search_icon)
    IMAGES["calendar"] = (16, 16, calendar_icon)


def render(entry, scale):
    width, height, draw = entry[:3]
    columns = entry[3] if len(entry) > 3 else None
    transpose = len(entry) > 4 and entry[4] == "transpose"
    canvas = Canvas(width, height, scale)
    draw(canvas)
    if columns:
        canvas = canvas.crop(*columns)
    rows = canvas.rgba8()
    if transpose:
        rows = [list(column) for column in zip(*rows)]
    return rows


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    define_images()
    for name in sorted(IMAGES):
        for scale, suffix in ((1, ""), (2, "@2x")):
            with open(os.path.join(out, name + suffix + ".png"), "wb") as f:
                f.write(encode_png(render(IMAGES[name], scale)))
    print("%d images (%d files) written to %s" % (len(IMAGES), 2 * len(IMAGES), out))


if __name__ == "__main__":
    main()
