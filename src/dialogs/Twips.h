#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>

namespace ares {

// Window layouts are kept in twips, 1440 to the inch, and turned into pixels at the screen's
// logical resolution, so a window keeps its proportions on any screen.
inline constexpr int kTwipsPerInch = 1440;

// Rounds to the nearest pixel.
constexpr int TwipsToPixels(int twips, int dotsPerInch) {
    const long long scaled = static_cast<long long>(twips) * dotsPerInch;
    return static_cast<int>((scaled + (scaled >= 0 ? kTwipsPerInch / 2 : -kTwipsPerInch / 2)) /
                            kTwipsPerInch);
}

// Left, top, width, height in twips as a rectangle in pixels of the screen the widget is on;
// horizontal values use the horizontal resolution, vertical ones the vertical.
inline QRect TwipsRect(const QWidget& widget, int left, int top, int width, int height) {
    const int dpiX = widget.logicalDpiX();
    const int dpiY = widget.logicalDpiY();
    return {TwipsToPixels(left, dpiX), TwipsToPixels(top, dpiY), TwipsToPixels(width, dpiX),
            TwipsToPixels(height, dpiY)};
}

inline QSize TwipsSize(const QWidget& widget, int width, int height) {
    return {TwipsToPixels(width, widget.logicalDpiX()),
            TwipsToPixels(height, widget.logicalDpiY())};
}

}  // namespace ares
