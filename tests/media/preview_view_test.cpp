// The preview fills its area with the picture, keeping its aspect, and shows
// the grey background without one.
#include "media/preview_view.h"

#include <gtest/gtest.h>

using quarvel::media::aspectFillSource;

TEST(AspectFill, TheCentredPartOfTheFrameWithTheViewsAspect) {
    struct Case {
        QSize frame, view;
        QRect source;
    } cases[] = {
        {{640, 480}, {640, 480}, {0, 0, 640, 480}},
        {{640, 480}, {1280, 960}, {0, 0, 640, 480}},
        {{640, 480}, {640, 360}, {0, 60, 640, 360}},    // wide view: top and bottom cut
        {{640, 480}, {320, 480}, {160, 0, 320, 480}},   // tall view: sides cut
        {{1920, 1080}, {400, 300}, {240, 0, 1440, 1080}},
        {{640, 480}, {0, 300}, {}},
        {{0, 0}, {400, 300}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(aspectFillSource(c.frame, c.view), c.source)
            << c.frame.width() << "x" << c.frame.height() << " in " << c.view.width() << "x" << c.view.height();
}

TEST(PreviewView, DrawsTheFrameOverTheGreyBackground) {
    quarvel::media::PreviewView view;
    view.resize(320, 180);
    QImage shot = view.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(10, 10)), quarvel::media::kPreviewBackground);

    // A frame with a red band at the top and bottom (cut away in a wide view)
    // and blue between.
    QImage frame(640, 480, QImage::Format_RGB32);
    frame.fill(Qt::red);
    for (int y = 60; y < 420; ++y)
        for (int x = 0; x < 640; ++x) frame.setPixel(x, y, qRgb(0, 0, 255));
    view.setFrame(frame);
    shot = view.grab().toImage();
    for (QPoint p : {QPoint(0, 0), QPoint(319, 0), QPoint(160, 90), QPoint(0, 179), QPoint(319, 179)})
        EXPECT_EQ(QColor(shot.pixel(p)), QColor(0, 0, 255)) << p.x() << "," << p.y();

    view.clear();
    EXPECT_EQ(QColor(view.grab().toImage().pixel(160, 90)), quarvel::media::kPreviewBackground);
}
