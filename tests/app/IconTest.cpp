// The scalable icon is drawn as the same design as the PNGs beside it: the
// SVG, rendered at a PNG's size, differs from it only by the rendering's
// edges. The 16-pixel PNG is left out: it is drawn with five bars, which stay
// apart at that size.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cstdlib>

namespace {

const QString kIcons = QStringLiteral(MORVANE_ICON_DIR);

// The mean over the pixels of the largest difference of a channel, 0 to 255.
double meanDifference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return sum / (a.width() * a.height());
}

TEST(IconTest, TheSvgIsThePngsDesign) {
    QSvgRenderer svg(kIcons + QStringLiteral("/morvane.svg"));
    ASSERT_TRUE(svg.isValid());
    EXPECT_EQ(svg.defaultSize(), QSize(256, 256));
    for (int size : {32, 48, 256}) {
        SCOPED_TRACE(size);
        QImage png(kIcons + QStringLiteral("/morvane-%1.png").arg(size));
        ASSERT_EQ(png.size(), QSize(size, size));
        png = png.convertToFormat(QImage::Format_ARGB32);
        QImage rendered(size, size, QImage::Format_ARGB32);
        rendered.fill(Qt::transparent);
        QPainter painter(&rendered);
        svg.render(&painter);
        painter.end();
        // 0.5 to 2.1 as drawn; a bar moved by its width gives about 7, corners
        // of a much smaller radius about 6, the ground 16 levels lighter 12.
        EXPECT_LT(meanDifference(png, rendered), 4.0);
    }
}

}  // namespace
