// Where the window's views stand (window pixels, left, top, right, bottom), as far as the
// background needs them: the panels are drawn around these places.
#pragma once

#include "editor/window_size.h"

namespace artwork {

struct Box {
    double l, t, r, b;
    double w() const { return r - l; }
    double h() const { return b - t; }
};

// Panels of the background, in drawing order.
constexpr Box kTopPanel{3, 2, 618, 70};
constexpr Box kPatternPanel{3, 73, 196, 165};
constexpr Box kDistortionPanel{199, 73, 331, 165};
constexpr Box kDelayPanel{334, 73, 618, 165};
constexpr Box kVoicePanel{3, 168, 618, 242};
constexpr Box kStepPanel{3, 245, 618, 386};
constexpr Box kBottomPanel{3, 389, 618, 435};

// The keyboard panel covers the step editor from here.
constexpr Box kKeyboardPanel{0, 244, 622, 385};
constexpr Box kKeys{8, 8, 603, 136}; // inside the keyboard panel: 35 white keys of 17 px
constexpr int kWhiteKeyW = 17;
constexpr int kWhiteKeyH = 128;
constexpr int kBlackKeyW = 10;
constexpr int kBlackKeyH = 80;

// Step editor: 16 columns at a 35 px pitch; a beat is four columns.
constexpr double kStepX0 = 8;
constexpr double kStepPitch = 35;

} // namespace artwork
