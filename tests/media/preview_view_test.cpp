// The preview fills its area with the picture, keeping its aspect, and shows
// the grey background without one.
#include "media/preview_view.h"

#include <gtest/gtest.h>

#include <QThreadPool>
#include <chrono>
#include <condition_variable>
#include <mutex>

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

namespace {

// A 640x480 frame: a white square in the middle of black, its edges between
// pixels of the scaled picture at every size.
QImage whiteSquare() {
    QImage frame(640, 480, QImage::Format_RGB32);
    frame.fill(Qt::black);
    for (int y = 201; y < 280; ++y)
        for (int x = 281; x < 360; ++x) frame.setPixel(x, y, qRgb(255, 255, 255));
    return frame;
}

bool grey(QRgb c) { return qGray(c) > 30 && qGray(c) < 225; }

}  // namespace

// The picture is the frame's centred part scaled smoothly (edges blend, as
// nearest neighbours never do) at the view's size of the moment: made larger,
// smaller, wider or taller, the view shows its own part of the frame.
TEST(PreviewView, ScalesTheFramesPartSmoothlyToEachSize) {
    quarvel::media::PreviewView view;
    view.setFrame(whiteSquare());
    for (QSize size : {QSize(684, 588), QSize(320, 180), QSize(1280, 720), QSize(200, 400)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        view.resize(size);
        const QImage shot = view.grab().toImage();
        ASSERT_EQ(shot.size(), size);
        const int w = size.width(), h = size.height();
        EXPECT_GE(qGray(shot.pixel(w / 2, h / 2)), 250);
        for (QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
            EXPECT_LE(qGray(shot.pixel(corner)), 5);
        bool across = false, down = false;
        for (int x = 0; x < w; ++x) across = across || grey(shot.pixel(x, h / 2));
        for (int y = 0; y < h; ++y) down = down || grey(shot.pixel(w / 2, y));
        EXPECT_TRUE(across && down) << "hard edges: not scaled smoothly";
    }
}

// Each frame is drawn on the window's thread alone: with Qt's thread pool
// held busy the view still paints (a draw handed to the pool would wait for
// it).
TEST(PreviewView, PaintsWithoutQtsThreadPool) {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    std::mutex m;
    std::condition_variable cv;
    bool painted = false, waitedInVain = false;
    pool->start([&] {
        std::unique_lock<std::mutex> lock(m);
        // Bounded only so that a failing run ends.
        waitedInVain = !cv.wait_for(lock, std::chrono::seconds(5), [&] { return painted; });
    });
    quarvel::media::PreviewView view;
    view.resize(684, 588);
    view.setFrame(whiteSquare());
    const QImage shot = view.grab().toImage();
    {
        std::lock_guard<std::mutex> lock(m);
        painted = true;
    }
    cv.notify_all();
    pool->waitForDone();
    pool->setMaxThreadCount(threads);
    EXPECT_FALSE(waitedInVain) << "the paint waited for Qt's thread pool";
    EXPECT_GE(qGray(shot.pixel(342, 294)), 250);
}
