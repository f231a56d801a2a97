// The window's layout as one table: every view in the order it is made
// (which is also the order it is drawn), with its class, rectangle, tag,
// images, text, font and colour, and where the editor keeps it.
#pragma once

#include "editor/gravelin3_editor.h"
#include "platform/gui/basics.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace VSTGUI {
class CView;
class CFontDesc;
} // namespace VSTGUI

struct EditorLayout {
    enum class Kind : std::uint8_t {
        Knob,
        Button,
        PushButton,
        Switch,
        SyncLabel, // SimpleDisplay
        SpinBox,
        DropDown,
        Label, // CTextLabel with a text
        IconLabel, // CTextLabel showing only its background image
        TouchDisplay,
        Panel, // CViewContainer; the rows marked kInPanel after it go inside
        LogoMenu, // COptionMenu
        Notebox,
        OctaveBox,
        BarGroup, // the bar buttons' radio group (no view)
        PatternSelector, // createPatternSelector
        KeyboardPanel, // createKeyboard
    };
    enum class Font : std::uint8_t { None, Label, Display, Cell };
    enum Flag : std::uint16_t {
        kToggle = 1 << 0,
        kLatched = 1 << 1,
        kLocked = 1 << 2,
        kNoEditor = 1 << 3, // a push button that calls nothing
        kShortByOne = 1 << 4, // a knob one pixel shorter than wide
        kInPanel = 1 << 5,
        kInGroup = 1 << 6, // a push button of the bar group
        kOpaque = 1 << 7, // a cell drawn on its fill colour
    };
    struct Images {
        const char* normal = nullptr;
        const char* pressed = nullptr;
        const char* active = nullptr;
    };
    using Store = void (*)(Gravelin3Editor::Impl&, VSTGUI::CView*, int column);
    using Press = void (Gravelin3Editor::*)();
    using Value = void (Gravelin3Editor::*)(int, float);
    using RightClick = void (Gravelin3Editor::*)(int, const VSTGUI::CPoint&);
    using Cell = void (Gravelin3Editor::*)(int, int);

    struct Row {
        Kind kind;
        // Window pixels, or the panel's for kInPanel. A knob gives its top
        // left corner; its side is the strip's width.
        int left = 0, top = 0, right = 0, bottom = 0;
        int tag = -1; // parameter index (controls), index (push buttons), -1 none
        Images images{}; // knobs and the switch: the strip in `normal`; spin boxes: up, down in normal, pressed
        Images offBeat{}; // gate buttons of the columns not divisible by 4
        const char* text = nullptr; // several texts separated by '|'
        Font font = Font::None;
        VSTGUI::CColor colour{220, 220, 220, 255};
        float defaultValue = 0.f; // knob position 0..100, spin box number
        int minimum = 0, maximum = 0; // spin box range; switch positions in maximum
        std::uint16_t flags = 0;
        int count = 1; // repeated in columns i = 0..count-1 ...
        int pitch = 0; // ... moved right by i * pitch, index tag + i
        Store store = nullptr;
        Press press = nullptr;
        Value value = nullptr;
        RightClick rightClick = nullptr;
        Cell cell = nullptr;
    };

    static std::span<const Row> rows();
    // Makes every view of the table into the editor's frame.
    static void build(Gravelin3Editor& editor);

    // The rectangle of column i of a row, in the coordinates of its parent.
    static VSTGUI::CRect rectOf(const Row& row, int column, VSTGUI::CCoord knobSide = 0);
    // The texts of a row, split at '|'.
    static std::vector<std::string> texts(const Row& row);
    static VSTGUI::CFontDesc* font(Font font);
};
