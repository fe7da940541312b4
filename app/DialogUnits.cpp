/*
 * Measures a font once in the constructor; later conversions to pixels are pure arithmetic on the
 * two stored base units.
 */
#include "app/DialogUnits.h"

#include <QFontMetrics>

namespace morvane {

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int mulDivRound(int a, int b, int c) {
    // Widened before multiplying, so the product of two ints cannot overflow.
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    // Division truncates toward zero, so the half takes the product's sign: 126 / 4 gives 32, -126
    // / 4 gives -32.
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabet = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Dividing by 26 gives twice the average letter width; adding 1 before halving rounds it. A
    // width of 286 gives 11, then 6.
    baseWidth_ = (alphabet / 26 + 1) / 2;
    baseHeight_ = metrics.height();
}

int DialogUnits::x(int units) const {
    return mulDivRound(units, baseWidth_, 4);
}

int DialogUnits::y(int units) const {
    return mulDivRound(units, baseHeight_, 8);
}

QRect DialogUnits::rect(int left, int top, int width, int height) const {
    return QRect(x(left), y(top), x(width), y(height));
}

QSize DialogUnits::size(int width, int height) const {
    return QSize(x(width), y(height));
}

}  // namespace morvane
