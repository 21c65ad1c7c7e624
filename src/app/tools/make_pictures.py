#!/usr/bin/env python3
"""Writes the program's named pictures as SVG files into resources/pictures.

Run once after changing a drawing: python3 src/app/tools/make_pictures.py
Masks follow one convention: black is opaque, white transparent.
"""
import os
import re
import sys

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "..", "resources", "pictures")

# Palette shared by every picture.
INK = "#2B3A4A"      # outlines
PAPER = "#FBFBF8"    # page bodies (not pure white, so it survives white-transparency)
EDGE = "#7D8B9B"
BLUE = "#3B6EA5"
LBLUE = "#A9C4E4"
GOLD = "#D9A52B"
LGOLD = "#F3DC97"
RED = "#C8412F"
LRED = "#F0B4A8"
GREEN = "#3E9A4B"
PURPLE = "#7B57A8"
ORANGE = "#E07B28"
GREY = "#9AA5B1"
FONT = "DejaVu Sans"

pictures = {}


def svg(w, h, body, background=None):
    bg = f'<rect width="{w}" height="{h}" fill="{background}"/>' if background else ""
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}">{bg}{body}</svg>\n')


def blacken(body):
    """The silhouette of a drawing: every fill and stroke colour made black."""
    body = re.sub(r'(fill|stroke|stop-color)="#[0-9A-Fa-f]{3,6}"', r'\1="#000000"', body)
    body = re.sub(r'fill="url\(#[^)]*\)"', 'fill="#000000"', body)
    return body


def add(name, w, h, body, background=None):
    pictures[name] = svg(w, h, body, background)


def add_masked(name, w, h, body):
    """A picture drawn on white plus its mask partner of the same size."""
    add(name, w, h, body, "#FFFFFF")
    add(name + "mask", w, h, blacken(body), "#FFFFFF")


# ---------------------------------------------------------------- shapes (16)

def page16(fill=PAPER, band=None):
    s = (f'<path d="M3.5 1.5H10L13.5 5V14.5H3.5Z" fill="{fill}" stroke="{EDGE}"/>'
         f'<path d="M10 1.5V5H13.5" fill="none" stroke="{EDGE}"/>')
    if band:
        s += f'<rect x="4" y="11" width="9" height="3" fill="{band}"/>'
    return s


def lines16(color=GREY, ys=(7, 9, 11)):
    return "".join(f'<path d="M5.5 {y}.5H11.5" stroke="{color}"/>' for y in ys)


def text(x, y, size, content, color=INK, weight="bold", anchor="middle"):
    return (f'<text x="{x}" y="{y}" font-family="{FONT}" font-size="{size}" '
            f'font-weight="{weight}" fill="{color}" text-anchor="{anchor}">{content}</text>')


def globe16(tint):
    return (f'<circle cx="8" cy="8" r="6.5" fill="{tint}" stroke="{BLUE}"/>'
            f'<ellipse cx="8" cy="8" rx="2.8" ry="6.5" fill="none" stroke="{BLUE}" stroke-width="0.8"/>'
            f'<path d="M1.5 8H14.5M3 4.5H13M3 11.5H13" stroke="{BLUE}" stroke-width="0.8"/>')


def book16(cover=BLUE, light=LBLUE):
    return (f'<path d="M3 2.5H12.5V14.5H4.5A1.5 1.5 0 0 1 3 13Z" fill="{cover}" stroke="{INK}"/>'
            f'<path d="M4.5 11.5H12.5V14.5H4.5A1.5 1.5 0 0 1 4.5 11.5Z" fill="{PAPER}" stroke="{INK}"/>'
            f'<path d="M6 5H10.5" stroke="{light}"/>')


def openbook16(cover=BLUE):
    return (f'<path d="M8 4.5C6 3 3.5 3 1.5 3.5V13C3.5 12.5 6 12.5 8 14Z" fill="{PAPER}" stroke="{cover}"/>'
            f'<path d="M8 4.5C10 3 12.5 3 14.5 3.5V13C12.5 12.5 10 12.5 8 14Z" fill="{PAPER}" stroke="{cover}"/>'
            f'<path d="M3 6H6.5M3 8H6.5M9.5 6H13M9.5 8H13" stroke="{GREY}" stroke-width="0.8"/>')


def folder16(color=GOLD, light=LGOLD):
    return (f'<path d="M1.5 3.5H6L7.5 5H14.5V13.5H1.5Z" fill="{color}" stroke="{INK}" stroke-linejoin="round"/>'
            f'<path d="M1.5 6.5H14.5" stroke="{light}"/>')


# ---------------------------------------------------------- start pictures

add("quillpathheader", 370, 42,
    '<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
    '<stop offset="0" stop-color="#F4F8FC"/><stop offset="1" stop-color="#C9D8EA"/>'
    '</linearGradient></defs>'
    '<rect width="370" height="42" fill="url(#g)"/>'
    f'<path d="M0 41.5H370" stroke="{EDGE}"/>'
    # the quill
    f'<path d="M14 34C20 22 28 12 40 6C36 16 30 24 20 30Z" fill="{BLUE}" stroke="{INK}" stroke-linejoin="round"/>'
    f'<path d="M14 34L30 16" stroke="{PAPER}" stroke-width="1.2"/>'
    f'<path d="M12 37L15 33" stroke="{INK}" stroke-width="2" stroke-linecap="round"/>'
    + text(50, 28, 21, "Quillpath", INK, "bold", "start")
    + text(172, 28, 12, "Help Authoring", BLUE, "normal", "start"))


def bigpage(extra):
    return ('<path d="M20 8H48L62 22V72H20Z" fill="#FBFBF8" stroke="#2B3A4A" stroke-width="2" stroke-linejoin="round"/>'
            '<path d="M48 8V22H62" fill="#E8EDF3" stroke="#2B3A4A" stroke-width="2" stroke-linejoin="round"/>'
            + "".join(f'<path d="M27 {y}H55" stroke="{GREY}" stroke-width="2"/>' for y in (32, 40, 48))
            + extra)


add("picprojnew", 80, 80, bigpage(
    f'<circle cx="58" cy="60" r="14" fill="{GREEN}" stroke="{INK}" stroke-width="2"/>'
    f'<path d="M58 52V68M50 60H66" stroke="#FBFBF8" stroke-width="4" stroke-linecap="round"/>'))
add("picprojimp", 80, 80,
    f'<path d="M8 22H30L35 28H72V70H8Z" fill="{GOLD}" stroke="{INK}" stroke-width="2" stroke-linejoin="round"/>'
    f'<path d="M8 34H72" stroke="{LGOLD}" stroke-width="2"/>'
    f'<path d="M40 4V44" stroke="{BLUE}" stroke-width="7" stroke-linecap="round"/>'
    f'<path d="M28 34L40 48L52 34" fill="none" stroke="{BLUE}" stroke-width="7" stroke-linecap="round" stroke-linejoin="round"/>')
add("picprojopen", 80, 80,
    f'<path d="M8 18H30L35 24H66V68H8Z" fill="{GOLD}" stroke="{INK}" stroke-width="2" stroke-linejoin="round"/>'
    f'<path d="M26 10H52L60 18V52H26Z" fill="#FBFBF8" stroke="{INK}" stroke-width="2" stroke-linejoin="round"/>'
    + "".join(f'<path d="M31 {y}H54" stroke="{GREY}" stroke-width="2"/>' for y in (26, 33, 40))
    + f'<path d="M4 36H62L72 68H8Z" fill="{LGOLD}" stroke="{INK}" stroke-width="2" stroke-linejoin="round"/>')
add("defaultahbi", 16, 16, book16() + text(8.3, 9.6, 7, "?", "#FFFFFF"))
add("defaultbookicon", 24, 24,
    f'<path d="M4.5 3.5H19.5V21.5H6.5A2 2 0 0 1 4.5 19.5Z" fill="{BLUE}" stroke="{INK}"/>'
    f'<path d="M6.5 17.5H19.5V21.5H6.5A2 2 0 0 1 6.5 17.5Z" fill="{PAPER}" stroke="{INK}"/>'
    + text(12.5, 14, 10, "?", "#FFFFFF"), "#FFFFFF")

# ---------------------------------------------------------- toolbar (32, masked)


def tbpage(x=6, y=3, w=17, h=23):
    f = x + w - 6
    return (f'<path d="M{x}.5 {y}.5H{f}L{x+w}.5 {y+6}V{y+h}.5H{x}.5Z" fill="{PAPER}" stroke="{INK}" stroke-linejoin="round"/>'
            f'<path d="M{f} {y}.5V{y+6}.5H{x+w}.5" fill="none" stroke="{INK}" stroke-linejoin="round"/>')


def tbbook():
    return (f'<path d="M6.5 3.5H24.5V26.5H9.5A3 3 0 0 1 6.5 23.5Z" fill="{BLUE}" stroke="{INK}" stroke-linejoin="round"/>'
            f'<path d="M9.5 20.5H24.5V26.5H9.5A3 3 0 0 1 9.5 20.5Z" fill="{PAPER}" stroke="{INK}"/>'
            f'<path d="M11 8.5H20" stroke="{LBLUE}" stroke-width="2"/>')


def plus(cx, cy):
    return (f'<circle cx="{cx}" cy="{cy}" r="6.5" fill="{GREEN}" stroke="{INK}"/>'
            f'<path d="M{cx} {cy-3.5}V{cy+3.5}M{cx-3.5} {cy}H{cx+3.5}" stroke="#FFFFFE" stroke-width="2"/>')


def pencil():
    return (f'<path d="M15 29L16.5 23.5L26.5 13.5L30.5 17.5L20.5 27.5Z" fill="{GOLD}" stroke="{INK}" stroke-linejoin="round"/>'
            f'<path d="M16.5 23.5L20.5 27.5" stroke="{INK}"/>'
            f'<path d="M24.5 15.5L28.5 19.5" stroke="{RED}" stroke-width="2"/>')


lines = "".join(f'<path d="M9.5 {y}.5H19.5" stroke="{GREY}"/>' for y in (12, 15, 18))
add_masked("tbaddpg", 32, 32, tbpage() + lines + plus(24, 24))
add_masked("tbeditpg", 32, 32, tbpage() + lines + pencil())
add_masked("tbaddht", 32, 32, tbbook() + plus(24, 24))
add_masked("tbeditht", 32, 32, tbbook() + pencil())
add_masked("tbtools", 32, 32,
           f'<path d="M22 3.5A7 7 0 0 0 15.5 13L4.5 24A3 3 0 0 0 8.5 28L19.5 17A7 7 0 0 0 28.5 10.5L24 14L19 13L18 8L22 3.5Z" '
           f'fill="{GREY}" stroke="{INK}" stroke-linejoin="round"/>'
           f'<circle cx="7" cy="25.5" r="1.3" fill="{INK}"/>')
add_masked("tbprevhb", 32, 32, tbpage() + lines +
           f'<circle cx="20" cy="20" r="6" fill="{LBLUE}" stroke="{INK}" stroke-width="2"/>'
           f'<path d="M24.5 24.5L29.5 29.5" stroke="{INK}" stroke-width="3.5" stroke-linecap="round"/>')
add_masked("tbexphb", 32, 32,
           f'<path d="M4.5 14.5H23.5V28.5H4.5Z" fill="{GOLD}" stroke="{INK}" stroke-linejoin="round"/>'
           f'<path d="M4.5 14.5L8.5 10.5H19.5L23.5 14.5" fill="{LGOLD}" stroke="{INK}" stroke-linejoin="round"/>'
           f'<path d="M14 20L27 7" stroke="{BLUE}" stroke-width="3" stroke-linecap="round"/>'
           f'<path d="M19.5 5.5H28.5V14.5" fill="none" stroke="{BLUE}" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/>')


def code_window(extra):
    return (f'<rect x="3.5" y="4.5" width="25" height="23" rx="2" fill="{PAPER}" stroke="{INK}"/>'
            f'<path d="M3.5 9.5H28.5" stroke="{INK}"/><rect x="4" y="5" width="24" height="4" fill="{LBLUE}"/>'
            + extra)


add_masked("teeditor", 32, 32, code_window(
    f'<path d="M7 14H17M9 17.5H22M9 21H19M7 24.5H13" stroke="{BLUE}" stroke-width="1.6"/>'))
add_masked("tepage", 32, 32, tbpage(7, 3, 18, 25) + text(16, 21, 9, "&lt;&gt;", BLUE))
add_masked("teformat", 32, 32, text(12, 22, 17, "B", INK) + text(23, 24, 14, "I", RED, "normal")
           + f'<path d="M4 27.5H28" stroke="{BLUE}" stroke-width="2"/>')
add_masked("tetables", 32, 32,
           f'<rect x="4.5" y="6.5" width="23" height="19" fill="{PAPER}" stroke="{INK}"/>'
           f'<rect x="5" y="7" width="22" height="4.5" fill="{LBLUE}"/>'
           f'<path d="M4.5 11.5H27.5M4.5 16.5H27.5M4.5 21.5H27.5M12.5 6.5V25.5M20.5 6.5V25.5" stroke="{INK}"/>')
add_masked("testyles", 32, 32,
           f'<path d="M20 4.5L27.5 12L16 23.5L8.5 16Z" fill="{LBLUE}" stroke="{INK}" stroke-linejoin="round"/>'
           f'<path d="M8.5 16L16 23.5C12 28 7 28.5 4 28C5 25 4.5 20 8.5 16Z" fill="{PURPLE}" stroke="{INK}" stroke-linejoin="round"/>')
add_masked("tecss", 32, 32, text(16, 23, 17, "{ }", PURPLE))
add_masked("teobjects", 32, 32,
           f'<rect x="3.5" y="6.5" width="25" height="19" fill="{LBLUE}" stroke="{INK}"/>'
           f'<path d="M4 25L12 15L18 21L21 18L28 25Z" fill="{GREEN}" stroke="{INK}" stroke-linejoin="round"/>'
           f'<circle cx="22" cy="11.5" r="2.5" fill="{GOLD}"/>')
add_masked("teforms", 32, 32,
           f'<rect x="3.5" y="5.5" width="25" height="6" rx="1" fill="{PAPER}" stroke="{INK}"/>'
           f'<path d="M6 8.5H14" stroke="{GREY}" stroke-width="1.5"/>'
           f'<rect x="3.5" y="15.5" width="6" height="6" fill="{PAPER}" stroke="{INK}"/>'
           f'<path d="M4.5 18.5L6.5 20.5L9.5 16" fill="none" stroke="{GREEN}" stroke-width="1.8"/>'
           f'<path d="M12 18.5H26" stroke="{GREY}" stroke-width="1.5"/>'
           f'<rect x="14.5" y="24.5" width="14" height="5" rx="2" fill="{BLUE}" stroke="{INK}"/>')
add_masked("tespecial", 32, 32, text(16, 24, 20, "&#937;", BLUE))

# ---------------------------------------------------------- workshop (16)

add("iconnote", 16, 16,
    f'<path d="M2.5 2.5H13.5V10.5L10.5 13.5H2.5Z" fill="{LGOLD}" stroke="{GOLD}" stroke-linejoin="round"/>'
    f'<path d="M10.5 13.5V10.5H13.5" fill="none" stroke="{GOLD}"/>'
    + lines16(GOLD, (5, 7, 9)))
add("icontodo", 16, 16,
    f'<rect x="2.5" y="2.5" width="11" height="11" rx="1.5" fill="{PAPER}" stroke="{INK}"/>'
    f'<path d="M4.5 8L7 10.5L12 4.5" fill="none" stroke="{GREEN}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>')
add("icontest", 16, 16,
    f'<path d="M6 1.5H10M6.5 1.5V6L2.5 13A1 1 0 0 0 3.5 14.5H12.5A1 1 0 0 0 13.5 13L9.5 6V1.5" fill="{PAPER}" stroke="{INK}" stroke-linejoin="round"/>'
    f'<path d="M4.6 10.5H11.4L13 13.4A0.7 0.7 0 0 1 12.4 14H3.6A0.7 0.7 0 0 1 3 13.4Z" fill="{GREEN}"/>')
add("iconfeature", 16, 16,
    f'<path d="M8 1.5L9.9 5.6L14.4 6.1L11 9.1L12 13.5L8 11.2L4 13.5L5 9.1L1.6 6.1L6.1 5.6Z" fill="{GOLD}" stroke="{INK}" stroke-linejoin="round"/>')
add("iconbug", 16, 16,
    f'<path d="M3 5L5 6.5M13 5L11 6.5M2 9H4.5M14 9H11.5M3 13L5 11.5M13 13L11 11.5" stroke="{INK}"/>'
    f'<ellipse cx="8" cy="9.5" rx="3.5" ry="4.5" fill="{RED}" stroke="{INK}"/>'
    f'<circle cx="8" cy="4" r="2" fill="{INK}"/><path d="M8 5.5V14" stroke="{INK}"/>')
add("iconlimitation", 16, 16,
    f'<path d="M5.5 1.5H10.5L14.5 5.5V10.5L10.5 14.5H5.5L1.5 10.5V5.5Z" fill="{RED}" stroke="{INK}" stroke-linejoin="round"/>'
    f'<path d="M4.5 8H11.5" stroke="#FFFFFE" stroke-width="2.2"/>')
add("iconhtml", 16, 16, page16() + text(8.5, 11.5, 5.5, "&lt;/&gt;", BLUE))
add("iconurl", 16, 16, globe16(LBLUE))
add("iconhistory", 16, 16,
    f'<circle cx="8" cy="8" r="6.5" fill="{PAPER}" stroke="{INK}"/>'
    f'<path d="M8 3.5V8L11 10" fill="none" stroke="{BLUE}" stroke-width="1.4" stroke-linecap="round"/>')
add("iconfolder", 16, 16, folder16())
add_masked("iconfolderleop", 16, 16, folder16(BLUE, LBLUE))
add("iconemail", 16, 16,
    f'<rect x="1.5" y="3.5" width="13" height="9" fill="{PAPER}" stroke="{INK}"/>'
    f'<path d="M1.5 3.5L8 9L14.5 3.5" fill="none" stroke="{INK}"/>')

# ---------------------------------------------------------- project lists (16)

add_masked("iconbook", 16, 16, book16())
add("iconbookopen", 16, 16, openbook16())
add("docwhite", 16, 16, page16() + lines16())
add("docgold", 16, 16, page16(LGOLD) + lines16(GOLD))
add("docred", 16, 16, page16(LRED) + lines16(RED))
add("urlwhite", 16, 16, globe16(PAPER))
add("urlgold", 16, 16, globe16(LGOLD))
add("urlred", 16, 16, globe16(LRED))
add("iconsource", 16, 16,
    f'<path d="M6.5 9.5L9.5 6.5" stroke="{INK}" stroke-width="1.5"/>'
    f'<rect x="1.8" y="8.2" width="6" height="4" rx="2" transform="rotate(-45 4.8 10.2)" fill="none" stroke="{BLUE}" stroke-width="1.5"/>'
    f'<rect x="8.2" y="3.8" width="6" height="4" rx="2" transform="rotate(-45 11.2 5.8)" fill="none" stroke="{BLUE}" stroke-width="1.5"/>')
add("iconkeywords", 16, 16,
    f'<circle cx="5" cy="8" r="3.5" fill="{GOLD}" stroke="{INK}"/><circle cx="4.5" cy="8" r="1" fill="{PAPER}"/>'
    f'<path d="M8.5 8H14.5M12.5 8V10.5M14 8V10" stroke="{INK}" stroke-width="1.5"/>')
add("icondescription", 16, 16,
    f'<path d="M2.5 2.5H13.5V10.5H7L4 13.5V10.5H2.5Z" fill="{PAPER}" stroke="{INK}" stroke-linejoin="round"/>'
    f'<path d="M4.5 5H11.5M4.5 7.5H9.5" stroke="{BLUE}"/>')

# ---------------------------------------------------------- document kinds (16)

add("docsource", 16, 16, page16() + text(8.5, 11, 5.5, "&lt;&gt;", BLUE))
add("doccss", 16, 16, page16() + text(8.5, 11.5, 6, "{}", PURPLE))
add("docjs", 16, 16, page16() + f'<rect x="4.5" y="7.5" width="8" height="6" fill="{GOLD}"/>'
    + text(8.5, 12.4, 4.6, "JS", INK))
add("docxml", 16, 16, page16() + text(8.5, 11, 5.5, "&lt;/&gt;", ORANGE))
add("docrtf", 16, 16, page16() +
    f'<path d="M5.5 7.5H11.5" stroke="{RED}"/><path d="M5.5 9.5H11.5" stroke="{BLUE}"/>'
    f'<path d="M5.5 11.5H9.5" stroke="{GREEN}"/>')
add("iconbadfile", 16, 16, page16() +
    f'<path d="M5.5 7L11.5 13M11.5 7L5.5 13" stroke="{RED}" stroke-width="1.8" stroke-linecap="round"/>')

# ---------------------------------------------------------- picture button (14)

add("PillNormal", 14, 14,
    '<defs><linearGradient id="p" x1="0" y1="0" x2="0" y2="1">'
    '<stop offset="0" stop-color="#FDFDFD"/><stop offset="1" stop-color="#C4CFDC"/></linearGradient></defs>'
    f'<circle cx="7" cy="7" r="6.5" fill="url(#p)" stroke="{EDGE}"/>'
    f'<path d="M4 5.5H10L7 9.5Z" fill="{INK}"/>')
add("PillOver", 14, 14,
    '<defs><linearGradient id="p" x1="0" y1="0" x2="0" y2="1">'
    '<stop offset="0" stop-color="#8FA9C8"/><stop offset="1" stop-color="#5E7FA8"/></linearGradient></defs>'
    f'<circle cx="7" cy="7" r="6.5" fill="url(#p)" stroke="{INK}"/>'
    '<path d="M4 5.5H10L7 9.5Z" fill="#FFFFFE"/>')
add("PillNormalMask", 14, 14, '<circle cx="7" cy="7" r="7" fill="#000000"/>', "#FFFFFF")

# ---------------------------------------------------------- viewer (26 x 22)


def navface(glyph, active):
    top, bottom = ("#FDFDFD", "#D5DDE7") if not active else ("#EAF2FB", "#B7CCE6")
    color = "#A7B1BC" if not active else BLUE
    return ('<defs><linearGradient id="n" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/></linearGradient></defs>'
            f'<rect x="0.5" y="0.5" width="25" height="21" rx="5" fill="url(#n)" stroke="{EDGE}"/>'
            + glyph(color))


def navmask():
    return '<rect x="0" y="0" width="26" height="22" rx="5.5" fill="#000000"/>'


def arrow_left(c):
    return f'<path d="M16.5 5L9.5 11L16.5 17" fill="none" stroke="{c}" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/>'


def arrow_right(c):
    return f'<path d="M9.5 5L16.5 11L9.5 17" fill="none" stroke="{c}" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/>'


def clock(c):
    return (f'<circle cx="13" cy="11" r="6" fill="none" stroke="{c}" stroke-width="1.8"/>'
            f'<path d="M13 7.5V11L15.5 12.5" fill="none" stroke="{c}" stroke-width="1.6" stroke-linecap="round"/>')


def house(c):
    return (f'<path d="M6.5 11.5L13 5L19.5 11.5" fill="none" stroke="{c}" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>'
            f'<path d="M8.5 10.5V17H17.5V10.5" fill="none" stroke="{c}" stroke-width="2" stroke-linejoin="round"/>'
            f'<rect x="11.5" y="13" width="3" height="4" fill="{c}"/>')


def printer(c):
    return (f'<rect x="9" y="4.5" width="8" height="4" fill="#FFFFFE" stroke="{c}"/>'
            f'<rect x="6.5" y="8.5" width="13" height="6" rx="1" fill="{c}"/>'
            f'<rect x="9" y="12.5" width="8" height="5" fill="#FFFFFE" stroke="{c}"/>')


def index_glyph(c):
    return text(10, 15, 8, "A", c) + text(17, 15, 6, "Z", c) + f'<path d="M7 17.5H19" stroke="{c}" stroke-width="1.5"/>'


def magnifier(c):
    return (f'<circle cx="11.5" cy="9.5" r="4.5" fill="none" stroke="{c}" stroke-width="2"/>'
            f'<path d="M14.8 12.8L19 17" stroke="{c}" stroke-width="3" stroke-linecap="round"/>')


for base, glyph, has_cr in (("navback", arrow_left, True), ("navnext", arrow_right, True),
                            ("navhistory", clock, True), ("navhome", house, False),
                            ("navprint", printer, False), ("navindex", index_glyph, False),
                            ("navsearch", magnifier, False)):
    add(base, 26, 22, navface(glyph, not has_cr))
    if has_cr:
        add(base + "cr", 26, 22, navface(glyph, True))
    add(base + "mask", 26, 22, navmask(), "#FFFFFF")

add("contentsmask", 16, 16, '<rect x="1" y="1" width="14" height="14" rx="2" fill="#000000"/>', "#FFFFFF")
add("bookblue", 16, 16, book16())
add("bookblueopen", 16, 16, openbook16())
add("navfind", 16, 16,
    f'<circle cx="6.5" cy="6.5" r="4" fill="{PAPER}" stroke="{INK}" stroke-width="1.6"/>'
    f'<path d="M9.5 9.5L14 14" stroke="{INK}" stroke-width="2.4" stroke-linecap="round"/>', "#FFFFFF")
add("grabber", 8, 24, "".join(f'<circle cx="4" cy="{y}" r="1" fill="{EDGE}"/>' for y in range(6, 20, 3)),
    "#FFFFFF")


def small_button(glyph):
    return (f'<rect x="0.5" y="0.5" width="14" height="15" rx="2" fill="#EEF2F7" stroke="{EDGE}"/>' + glyph)


add("navlstup", 15, 16, small_button(f'<path d="M3.5 10.5L7.5 5.5L11.5 10.5Z" fill="{INK}"/>'))
add("navlstdown", 15, 16, small_button(f'<path d="M3.5 5.5L7.5 10.5L11.5 5.5Z" fill="{INK}"/>'))
add("navlstcoll", 15, 16, small_button(f'<path d="M3.5 8H11.5" stroke="{INK}" stroke-width="2"/>'))
add("navlstexp", 15, 16, small_button(f'<path d="M3.5 8H11.5M7.5 4V12" stroke="{INK}" stroke-width="2"/>'))
add("navtslarge", 15, 16, small_button(text(7.5, 12.5, 11, "A", INK)))
add("navtssmall", 15, 16, small_button(text(7.5, 11.5, 7, "A", INK)))

# ---------------------------------------------------------- editor markers (24 x 12)


def marker(shape):
    """Image in the left half, its mask (black = opaque) in the right half."""
    return (shape + f'<rect x="12" y="0" width="12" height="12" fill="#FFFFFF"/>'
            + f'<g transform="translate(12 0)">{blacken(shape)}</g>')


add("blockStartMarker", 24, 12, marker(
    f'<rect x="1.5" y="1.5" width="9" height="9" rx="1" fill="#F2F5F9" stroke="{EDGE}"/>'
    f'<path d="M3.5 6H8.5" stroke="{INK}" stroke-width="1.4"/>'))
add("blockEndMarker", 24, 12, marker(
    f'<path d="M6 0V8.5H10.5" fill="none" stroke="{EDGE}" stroke-width="1.4"/>'))
add("blockFoldedMarker", 24, 12, marker(
    f'<rect x="1.5" y="1.5" width="9" height="9" rx="1" fill="#F2F5F9" stroke="{EDGE}"/>'
    f'<path d="M3.5 6H8.5M6 3.5V8.5" stroke="{INK}" stroke-width="1.4"/>'))
add("blockFoldedTrailMarker", 24, 12, marker(
    f'<rect x="0.5" y="2.5" width="11" height="7" rx="2" fill="#F2F5F9" stroke="{EDGE}"/>'
    + "".join(f'<circle cx="{x}" cy="6" r="0.9" fill="{INK}"/>' for x in (3.5, 6, 8.5))))
add("bookmarksimg", 24, 12, marker(
    f'<path d="M3 0.5H9V11L6 8.5L3 11Z" fill="{BLUE}" stroke="{INK}" stroke-linejoin="round"/>'))


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, content in sorted(pictures.items()):
        with open(os.path.join(OUT, name + ".svg"), "w", encoding="utf-8") as f:
            f.write(content)
    print(f"{len(pictures)} pictures written to {os.path.normpath(OUT)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
