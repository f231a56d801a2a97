// Every image of the bundle: its file name, its size and the painter that draws it.
#pragma once

#include "resources/artwork/paint.h"

#include <functional>
#include <string>
#include <vector>

namespace artwork {

struct Image {
    std::string name;
    int width;
    int height;
    std::function<void(cairo_t*, const Font&)> paint;
};

// Knob strips: vertical film strips of square frames, one frame per knob unit (0..100).
constexpr int kKnobFrames = 101;
constexpr int kBigKnob = 64;
constexpr int kSmallKnob = 50;

std::vector<Image> allImages();

// Painters, grouped by where they are defined.
void addKnobs(std::vector<Image>& out);
void addButtons(std::vector<Image>& out);
void addSelector(std::vector<Image>& out);
void addPanels(std::vector<Image>& out);
void addKeyboard(std::vector<Image>& out);

} // namespace artwork
