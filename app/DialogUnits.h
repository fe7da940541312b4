#pragma once

#include <QFont>
#include <QRect>

namespace morvane {

// The font the windows are laid out in: "MS Shell Dlg" 8 pt on Windows, the
// platform's default dialog font elsewhere.
QFont dialogFont();

// Dialog template units of a font. A horizontal unit is a quarter of the font's
// average character width, a vertical unit an eighth of its height, so a window
// laid out in these units keeps its proportions at any font size and DPI.
class DialogUnits {
  public:
    explicit DialogUnits(const QFont& font);
    DialogUnits(int baseWidth, int baseHeight) : baseWidth_(baseWidth), baseHeight_(baseHeight) {}

    int x(int units) const;  // horizontal units to pixels
    int y(int units) const;  // vertical units to pixels
    QRect rect(int left, int top, int width, int height) const;
    QSize size(int width, int height) const;

    // Average character width: the width of the 52 letters of the alphabet,
    // both cases, divided by 52 and rounded.
    int baseWidth() const { return baseWidth_; }
    int baseHeight() const { return baseHeight_; }

  private:
    int baseWidth_;
    int baseHeight_;
};

}  // namespace morvane
