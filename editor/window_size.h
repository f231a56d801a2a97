// The window's size in pixels: the frame, the background image drawn to
// fill it and the menus kept inside it all take it from here.
#pragma once

constexpr int kWindowWidth = 621;
constexpr int kWindowHeight = 437;
