#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the 36 <Entry>.Style files (Qt style sheets) beside this script from one palette table.

Each style is given by a few seed colours; every other colour is derived from them, and every
text colour is checked against the background it is drawn on. Run it again after changing the
table and commit the .Style files it writes.
"""
import pathlib
import sys

# name: (window, text, accent, list background, list text, font pt, corner radius)
# The list text colour is the one the program gives the Share page's lists for that style; the
# list background is chosen to keep it legible.
STYLES = [
    ("Air", "#eef5fb", "#1d2b36", "#5aa9e6", "#2f5d85", "#ffffff", 10, 6),
    ("Amakrits", "#2b2f33", "#e6e6e6", "#d98e04", "#3a3f44", "#ffffff", 10, 3),
    ("AquaGraphite", "#3a3d41", "#eaeaea", "#3fb8c9", "#e8f4f8", "#0000ff", 10, 8),
    ("Blend", "#d9d4cc", "#2a2622", "#8c6e54", "#f4f1ec", "#000000", 10, 4),
    ("Dark", "#202225", "#dcdcdc", "#4a90d9", "#c9ccd1", "#000000", 10, 2),
    ("BlackLarge", "#111111", "#f0f0f0", "#8a8a8a", "#d8d8d8", "#000000", 12, 3),
    ("BlueLarge", "#1f3b63", "#ffffff", "#5d9cec", "#dbe8f7", "#000000", 12, 5),
    ("GreenLarge", "#1e4d2b", "#ffffff", "#5cb85c", "#dcefdc", "#000000", 12, 5),
    ("GoldenGraphite", "#34312c", "#f1e7c8", "#c9a227", "#efe4c2", "#000000", 10, 4),
    ("Copper", "#4a2c1d", "#f6dcc7", "#c8763d", "#f3d9c4", "#000000", 10, 6),
    ("MaterialOxfordBlue", "#0e1a33", "#e8eaf6", "#00bcd4", "#cfd8e8", "#000000", 10, 2),
    ("Light", "#f5f5f5", "#202020", "#0078d7", "#ffffff", "#0000ff", 10, 2),
    ("BeigeGreen", "#efe8d5", "#2c3a23", "#6b8e23", "#fbf8ef", "#0000ff", 10, 5),
    ("MaterialOxfordBlueSE", "#14213d", "#e5e5e5", "#fca311", "#22335a", "#f0f8ff", 10, 2),
    ("Win10ModernGreen", "#1b1b1b", "#f2f2f2", "#10893e", "#0f3d22", "#ffff00", 10, 0),
    ("RubyGraphite", "#3b3638", "#eeeeee", "#c2185b", "#f5eef8", "#8a2be2", 10, 4),
    ("GrayGraphite", "#45474b", "#ececec", "#9aa0a6", "#eef0f3", "#0000ff", 10, 4),
    ("CoralCrystal", "#fff1ec", "#3b1f1a", "#ff7f50", "#7a3b2e", "#f0f8ff", 10, 9),
    ("CoralDark", "#2a1d1b", "#f3ddd6", "#ff7f50", "#1a1110", "#a0a0a0", 10, 6),
    ("EmeraldCrystal", "#eafaf3", "#0f3d2e", "#2ecc71", "#14523c", "#c0c0c0", 10, 9),
    ("EmeraldDark", "#0f2a21", "#d9f2e6", "#2ecc71", "#e6f7ef", "#0000ff", 10, 6),
    ("Diamond", "#f2f6fa", "#1c2833", "#7fb3d5", "#ffffff", "#008000", 10, 10),
    ("Jet", "#0b0b0c", "#e8e8e8", "#e53935", "#000000", "#ff0000", 10, 0),
    ("Radiant", "#fff8e1", "#3e2723", "#ff9800", "#1e1e1e", "#808080", 10, 7),
    ("Sterling", "#c0c4c8", "#15191d", "#5f6b77", "#3b4550", "#f0fbff", 10, 3),
    ("Vapor", "#e9e4f0", "#2a2140", "#9b7fd1", "#f7f5fb", "#00008b", 10, 8),
    ("Transparent", "#f4f4f4", "#1a1a1a", "#607d8b", "rgba(255,255,255,0.55)", "#000000", 10, 6),
    ("Blue", "#dce6f2", "#0d1b2a", "#2a6fdb", "#f5f9ff", "#000000", 10, 4),
    ("Gray", "#d6d6d6", "#1a1a1a", "#707070", "#f2f2f2", "#000000", 10, 3),
    ("Green", "#dff0d8", "#163016", "#3c8d3c", "#f6fbf4", "#000000", 10, 4),
    ("Purple", "#e8dff2", "#2b1740", "#7b3fa0", "#f8f4fc", "#000000", 10, 4),
    ("Modern", "#fafafa", "#212121", "#e91e63", "#ffffff", "#000000", 10, 0),
    ("Calypso", "#d8eef0", "#123238", "#31728d", "#f2fafb", "#000000", 10, 5),
    ("PuertoRico", "#e0f5f1", "#0f3530", "#45b5aa", "#f5fcfb", "#000000", 10, 6),
    ("Stellar", "#e6e9f5", "#1b1f3b", "#5c6bc0", "#fbfbff", "#000000", 10, 7),
    ("WedgewoodLight", "#eef2f7", "#23344a", "#4e7fa6", "#ffffff", "#000000", 10, 4),
]


def parse(colour):
    """(r, g, b, a) of '#rrggbb' or 'rgba(r,g,b,a)'."""
    if colour.startswith("#"):
        return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5)) + (1.0,)
    r, g, b, a = colour[5:-1].split(",")
    return int(r), int(g), int(b), float(a)


def hexa(rgb):
    return "#%02x%02x%02x" % tuple(round(c) for c in rgb[:3])


def over(colour, base):
    """The opaque colour seen when colour is drawn on base."""
    r, g, b, a = parse(colour)
    br, bg, bb, _ = parse(base)
    return hexa((r * a + br * (1 - a), g * a + bg * (1 - a), b * a + bb * (1 - a)))


def mix(a, b, t):
    pa, pb = parse(a), parse(b)
    return hexa([pa[i] + (pb[i] - pa[i]) * t for i in range(3)])


def luminance(colour):
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b, _ = parse(colour)
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def readable(preferred, background, minimum=4.5):
    """preferred if it reads well on background, else black or white, whichever reads better."""
    if contrast(preferred, background) >= minimum:
        return preferred
    return max(("#000000", "#ffffff"), key=lambda c: contrast(c, background))


def style_sheet(name, window, text, accent, list_bg, list_text, points, radius):
    dark = luminance(window) < 0.18
    edit = mix(window, "#000000", 0.35) if dark else mix(window, "#ffffff", 0.75)
    if name == "Transparent":
        edit = "rgba(255,255,255,0.6)"
    edit_seen = over(edit, window)
    button = mix(window, accent, 0.45 if dark else 0.35)
    hover = mix(button, accent, 0.5)
    pressed = mix(accent, "#000000", 0.25)
    border = mix(window, accent, 0.7)
    panel = mix(window, accent, 0.14)
    toolbar = mix(window, accent, 0.22)
    status = mix(accent, "#000000", 0.35)
    tab = mix(window, accent, 0.12)
    header = mix(over(list_bg, window), accent, 0.3)
    groove = mix(window, text, 0.08)
    handle = mix(window, accent, 0.6)
    disabled = mix(text, window, 0.45)
    # A disabled button still shows its arrow, so it fades towards its own background.
    button_disabled = mix(readable(text, button), button, 0.45)

    colours = {
        "window": window, "text": readable(text, window),
        "edit": edit, "edit_text": readable(text, edit_seen),
        "button": button, "button_text": readable(text, button),
        "hover": hover, "hover_text": readable(text, hover),
        "pressed": pressed, "pressed_text": readable("#ffffff", pressed),
        "border": border, "panel": panel, "panel_text": readable(text, panel),
        "toolbar": toolbar, "toolbar_text": readable(text, toolbar),
        "status": status, "status_text": readable("#ffffff", status),
        "tab": tab, "tab_text": readable(text, tab),
        "tab_selected": accent, "tab_selected_text": readable("#ffffff", accent),
        "list": list_bg, "list_text": list_text,
        "header": header, "header_text": readable(list_text, header),
        "selection": accent, "selection_text": readable("#ffffff", accent),
        "groove": groove, "handle": handle, "disabled": disabled,
        "button_disabled": button_disabled,
        "points": points, "radius": radius, "name": name,
    }
    pairs = [("text", "window"), ("edit_text", edit_seen), ("button_text", "button"),
             ("panel_text", "panel"), ("toolbar_text", "toolbar"), ("status_text", "status"),
             ("tab_text", "tab"), ("tab_selected_text", "tab_selected"),
             ("list_text", over(list_bg, window)), ("selection_text", "selection")]
    for fg, bg in pairs:
        bg_colour = colours.get(bg, bg)
        ratio = contrast(colours[fg], over(bg_colour, window))
        if ratio < 4.0:
            sys.exit(f"{name}: {fg} on {bg} has contrast {ratio:.2f}")
    return TEMPLATE.format(**colours)


TEMPLATE = """/* Corvano Pro style "{name}" */

QWidget {{
    background-color: {window};
    color: {text};
    font-size: {points}pt;
    selection-background-color: {selection};
    selection-color: {selection_text};
}}

QLabel, QCheckBox, QRadioButton {{
    background-color: transparent;
}}

QWidget:disabled {{
    color: {disabled};
}}

QToolTip {{
    background-color: {panel};
    color: {panel_text};
    border: 1px solid {border};
}}

QFrame[styleLookup="panelstyle"] {{
    background-color: {panel};
    color: {panel_text};
    border: 1px solid {border};
    border-radius: {radius}px;
}}

QFrame[styleLookup="panelstyle"] QLabel {{
    color: {panel_text};
}}

QPushButton, QToolButton {{
    background-color: {button};
    color: {button_text};
    border: 1px solid {border};
    border-radius: {radius}px;
    padding: 2px 8px;
}}

/* Tool buttons are often sized for their arrow or icon alone; padding would crowd it out. */
QToolButton {{
    padding: 0px;
}}

QPushButton:hover, QToolButton:hover {{
    background-color: {hover};
    color: {hover_text};
}}

QPushButton:pressed, QToolButton:pressed, QToolButton:checked {{
    background-color: {pressed};
    color: {pressed_text};
}}

QPushButton:disabled, QToolButton:disabled {{
    color: {button_disabled};
}}

QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QComboBox {{
    background-color: {edit};
    color: {edit_text};
    border: 1px solid {border};
    border-radius: {radius}px;
    padding: 2px 4px;
}}

QSpinBox::up-button, QDoubleSpinBox::up-button {{
    subcontrol-origin: border;
    subcontrol-position: top right;
    width: 16px;
    background-color: {edit};
    border-left: 1px solid {border};
    border-top-right-radius: {radius}px;
}}

QSpinBox::down-button, QDoubleSpinBox::down-button {{
    subcontrol-origin: border;
    subcontrol-position: bottom right;
    width: 16px;
    background-color: {edit};
    border-left: 1px solid {border};
    border-bottom-right-radius: {radius}px;
}}

QSpinBox::up-arrow, QDoubleSpinBox::up-arrow {{
    image: url(:/qt-project.org/styles/commonstyle/images/up-16.png);
    width: 9px;
    height: 9px;
}}

QSpinBox::down-arrow, QDoubleSpinBox::down-arrow {{
    image: url(:/qt-project.org/styles/commonstyle/images/down-16.png);
    width: 9px;
    height: 9px;
}}

QComboBox QAbstractItemView {{
    background-color: {edit};
    color: {edit_text};
    border: 1px solid {border};
}}

QListView, QListWidget, QTreeView, QTreeWidget, QTableView {{
    background-color: {list};
    alternate-background-color: {list};
    color: {list_text};
    border: 1px solid {border};
}}

QListView::item:selected, QTreeView::item:selected, QTableView::item:selected {{
    background-color: {selection};
    color: {selection_text};
}}

QHeaderView::section {{
    background-color: {header};
    color: {header_text};
    border: none;
    border-right: 1px solid {border};
    padding: 3px 6px;
}}

QTabWidget::pane {{
    border: 1px solid {border};
    background-color: {window};
}}

QTabBar::tab {{
    background-color: {tab};
    color: {tab_text};
    border: 1px solid {border};
    border-bottom: none;
    border-top-left-radius: {radius}px;
    border-top-right-radius: {radius}px;
    padding: 5px 12px;
}}

QTabBar::tab:selected {{
    background-color: {tab_selected};
    color: {tab_selected_text};
}}

QTabBar::tab:hover:!selected {{
    background-color: {hover};
    color: {hover_text};
}}

QCheckBox, QRadioButton {{
    color: {text};
    spacing: 6px;
}}

QCheckBox::indicator, QRadioButton::indicator {{
    width: 13px;
    height: 13px;
    border: 1px solid {border};
    background-color: {edit};
}}

QRadioButton::indicator {{
    border-radius: 7px;
}}

QCheckBox::indicator:checked, QRadioButton::indicator:checked {{
    background-color: {selection};
}}

QGroupBox {{
    border: 1px solid {border};
    border-radius: {radius}px;
    margin-top: 1.2em;
    padding-top: 4px;
}}

QGroupBox::title {{
    subcontrol-origin: margin;
    left: 8px;
    color: {text};
}}

QToolBar {{
    background-color: {toolbar};
    color: {toolbar_text};
    border: none;
    spacing: 4px;
    padding: 2px;
}}

QStatusBar {{
    background-color: {status};
    color: {status_text};
}}

QStatusBar QLabel {{
    color: {status_text};
}}

QScrollBar:vertical {{
    background-color: {groove};
    width: 12px;
    margin: 0;
}}

QScrollBar:horizontal {{
    background-color: {groove};
    height: 12px;
    margin: 0;
}}

QScrollBar::handle:vertical {{
    background-color: {handle};
    min-height: 24px;
    border-radius: 4px;
    margin: 2px;
}}

QScrollBar::handle:horizontal {{
    background-color: {handle};
    min-width: 24px;
    border-radius: 4px;
    margin: 2px;
}}

QScrollBar::add-line, QScrollBar::sub-line {{
    width: 0;
    height: 0;
}}

QScrollBar::add-page, QScrollBar::sub-page {{
    background: none;
}}

QSlider::groove:horizontal {{
    background-color: {groove};
    height: 4px;
    border-radius: 2px;
}}

QSlider::handle:horizontal {{
    background-color: {selection};
    border: 1px solid {border};
    width: 12px;
    margin: -5px 0;
    border-radius: 6px;
}}

QSplitter::handle {{
    background-color: {border};
}}

QMenu {{
    background-color: {edit};
    color: {edit_text};
    border: 1px solid {border};
}}

QMenu::item:selected {{
    background-color: {selection};
    color: {selection_text};
}}
"""


def main():
    folder = pathlib.Path(__file__).resolve().parent
    for entry in STYLES:
        (folder / f"{entry[0]}.Style").write_text(style_sheet(*entry))


if __name__ == "__main__":
    main()
