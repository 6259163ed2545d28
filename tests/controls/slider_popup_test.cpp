// The slider cell's knob positions in both forms, and the camera pop-up's
// field and title rule. Also saves a picture of the controls together.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QListView>
#include <QWheelEvent>
#include <QSlider>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include "controls/hw_tool_slider_cell.h"
#include "controls/images.h"
#include "controls/ll_custom_btn.h"
#include "controls/my_popop_button.h"

using namespace quarvel;

namespace {

const QColor kBackground(40, 40, 40);

QImage grabOver(QWidget& widget, const QColor& background) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(background);
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

bool near(const QColor& a, const QColor& b, int tolerance = 6) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// A slider of range 0 to 100 at `value`, drawn by a cell.
HWToolSliderCell* styled(QSlider& slider, QSize size, int value) {
    slider.setGeometry(QRect(QPoint(0, 0), size));
    slider.setRange(0, 100);
    slider.setValue(value);
    return new HWToolSliderCell(&slider);
}

// The console's picture slider: 210 x 30 points, 0 to 14, on a white page.
struct PictureSlider {
    QWidget page;
    QSlider* slider;
    QList<int> moves;  // the values the user's moves gave (actionTriggered)
    explicit PictureSlider(int value) {
        page.resize(260, 60);
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, Qt::white);
        page.setPalette(palette);
        slider = new QSlider(Qt::Horizontal, &page);
        slider->setGeometry(20, 10, 210, 30);
        slider->setRange(0, 14);
        slider->setValue(value);
        new HWToolSliderCell(slider);
        QObject::connect(slider, &QAbstractSlider::actionTriggered, [this] { moves << slider->sliderPosition(); });
    }
    QImage picture() { return grabOver(*slider, Qt::white); }
};

bool darkBlue(const QColor& c) { return c.blue() > c.red() + 15 && c.lightness() < 110; }

// Where the slider's knob and bar are drawn, found in its picture: the knob
// is what is dark above the bar's top, the bar what is dark far from the knob.
struct Drawn {
    QRect knob;
    QRect bar;  // its rows at one column
};
Drawn drawnParts(const QImage& image, int barColumn) {
    Drawn d;
    for (int y = 0; y < image.height(); ++y)
        if (darkBlue(image.pixelColor(barColumn, y))) d.bar |= QRect(barColumn, y, 1, 1);
    for (int y = 0; y < d.bar.top(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (darkBlue(image.pixelColor(x, y))) d.knob |= QRect(x, y, 1, 1);
    // the knob's full height: its columns' dark run
    const int cx = d.knob.center().x();
    for (int y = 0; y < image.height(); ++y)
        if (darkBlue(image.pixelColor(cx, y))) d.knob |= QRect(cx, y, 1, 1);
    return d;
}

}  // namespace

class SliderPopupTest : public QObject {
    Q_OBJECT

private slots:
    void imagesAreCompiledIn() {
        for (const char* name : {"slider.png", "slider_text.png", "cbxdown.png"})
            QVERIFY2(!imageNamed(QString::fromLatin1(name)).isNull(), name);
        QVERIFY(imageNamed(QStringLiteral("no-such.png")).isNull());
    }

    void horizontalKnobRunsFromZeroToWidthLessKnob_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<double>("knobLeft");
        QTest::newRow("minimum") << 0 << 0.0;
        QTest::newRow("middle") << 50 << 0.5 * (215 - 15);
        QTest::newRow("maximum") << 100 << 215.0 - 15;
    }

    void horizontalKnobRunsFromZeroToWidthLessKnob() {
        QFETCH(int, value);
        QFETCH(double, knobLeft);
        QSlider slider(Qt::Horizontal);
        HWToolSliderCell* cell = styled(slider, QSize(215, 30), value);
        QCOMPARE(HWToolSliderCell::cellOf(&slider), cell);

        const QImage image = grabOver(slider, kBackground);
        QCOMPARE(cell->leftBarRect().width(), knobLeft);
        // The dark blue knob, found in the picture: its leftmost and rightmost
        // columns along the bar's centre line.
        const int row = int(cell->leftBarRect().y() + cell->sliderHeight() / 2);
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixelColor(x, row), QColor(9, 33, 57), 3)) {
                if (first < 0)
                    first = x;
                last = x;
            }
        QVERIFY(first >= 0);
        QVERIFY2(qAbs(first - knobLeft) <= 1, qPrintable(QString::number(first)));
        QVERIFY2(qAbs(last - (knobLeft + 14)) <= 1, qPrintable(QString::number(last)));
    }

    void verticalKnobIsOneHigherOnlyAtTheMinimum_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("lift");
        QTest::newRow("minimum") << 0 << 1;
        QTest::newRow("middle") << 50 << 0;
        QTest::newRow("maximum") << 100 << 0;
    }

    void verticalKnobIsOneHigherOnlyAtTheMinimum() {
        QFETCH(int, value);
        QFETCH(int, lift);
        QSlider slider(Qt::Vertical);
        HWToolSliderCell* cell = styled(slider, QSize(30, 160), value);
        const QImage image = grabOver(slider, kBackground);
        const QRectF knob = cell->knobRect();

        // The faint white knob, over the orange bar (which has no blue) or
        // beyond its ends: the first row of the bar's centre column with blue
        // in it that is not the background.
        const int column = int(cell->barRect().x() + cell->sliderHeight() / 2);
        const QColor orange(255, 165, 0);
        QVERIFY(near(image.pixelColor(column, image.height() / 2 + (value == 50 ? 40 : 0)), orange, 2));
        int top = -1;
        for (int y = 0; y < image.height() && top < 0; ++y)
            if (image.pixelColor(column, y).blue() > 20 && !near(image.pixelColor(column, y), kBackground, 8))
                top = y;
        QCOMPARE(top, int(knob.y()) - lift);
    }

    // The mouse acts where the slider is drawn: a drag that starts anywhere
    // on the drawn knob follows the pointer, a click on the drawn bar puts
    // the knob there, a click on the scale strip under it does nothing.
    void mouseActsWhereTheSliderIsDrawn_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("dragBy");  // points along the bar; 0: a click
        QTest::addColumn<int>("end");
        QTest::newRow("drag from the knob's top") << 0 << "knob top" << 98 << 7;
        QTest::newRow("drag from the knob's bottom") << 14 << "knob bottom" << -98 << 7;
        QTest::newRow("drag from the knob's middle") << 3 << "knob middle" << 42 << 6;
        QTest::newRow("click on the bar") << 0 << "bar at 150" << 0 << 10;
        QTest::newRow("click on the bar's left end") << 14 << "bar at 10" << 0 << 0;
        QTest::newRow("click on the bar, then drag") << 0 << "bar at 150" << -56 << 6;
        QTest::newRow("click on the scale strip") << 3 << "scale at 150" << 0 << 3;
    }
    void mouseActsWhereTheSliderIsDrawn() {
        QFETCH(int, start);
        QFETCH(QString, where);
        QFETCH(int, dragBy);
        QFETCH(int, end);
        PictureSlider s(start);
        const Drawn drawn = drawnParts(s.picture(), 150 - 20 * (start > 7));
        QVERIFY(drawn.knob.height() >= 13);
        QVERIFY(drawn.knob.top() < drawn.bar.top());
        QPoint at;
        if (where == "knob top")
            at = QPoint(drawn.knob.center().x(), drawn.knob.top() + 2);
        else if (where == "knob bottom")
            at = QPoint(drawn.knob.center().x(), drawn.knob.bottom() - 2);
        else if (where == "knob middle")
            at = drawn.knob.center();
        else if (where.startsWith("bar at "))
            at = QPoint(where.mid(7).toInt(), drawn.bar.center().y());
        else
            at = QPoint(where.mid(9).toInt(), drawn.bar.bottom() + 8);
        QVERIFY(at.y() < 30);

        QTest::mousePress(s.slider, Qt::LeftButton, {}, at);
        for (int i = 1; dragBy != 0 && i <= 4; ++i) QTest::mouseMove(s.slider, at + QPoint(dragBy * i / 4, 0));
        QTest::mouseRelease(s.slider, Qt::LeftButton, {}, at + QPoint(dragBy, 0));
        QCOMPARE(s.slider->value(), end);
        // a user's move, as the console's handlers recognise one
        QCOMPARE(s.moves.isEmpty(), end == start);
    }

    // A disabled slider looks disabled: a grey track, the knob faded.
    void disabledSliderLooksDisabled() {
        PictureSlider s(7);
        const QImage enabled = s.picture();
        const Drawn drawn = drawnParts(enabled, 30);
        s.slider->setEnabled(false);
        const QImage disabled = s.picture();
        const QColor track = disabled.pixelColor(30, drawn.bar.center().y());
        QVERIFY2(qAbs(track.red() - track.green()) <= 8 && qAbs(track.green() - track.blue()) <= 8 &&
                     track.lightness() > 120 && track.lightness() < 245,
                 qPrintable(track.name()));
        const QColor knob = enabled.pixelColor(drawn.knob.center());
        const QColor faded = disabled.pixelColor(drawn.knob.center());
        QVERIFY2(faded.lightness() > knob.lightness() + 60 && faded.lightness() < 250, qPrintable(faded.name()));
        // and it takes no press
        QTest::mouseClick(s.slider, Qt::LeftButton, {}, QPoint(150, drawn.bar.center().y()));
        QCOMPARE(s.slider->value(), 7);
    }

    void cellReplacesTheSlidersEarlierCell() {
        QSlider slider(Qt::Horizontal);
        QPointer<HWToolSliderCell> first = new HWToolSliderCell(&slider);
        auto* second = new HWToolSliderCell(&slider);
        QVERIFY(first.isNull());
        QCOMPARE(HWToolSliderCell::cellOf(&slider), second);
        QCOMPARE(second->controlView(), &slider);
    }

    void popupTitleRule_data() {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("shown");
        const QStringList cameras{"No camera selected", "Desk", "Room select"};
        QTest::newRow("chosen camera") << cameras << 1 << "Desk connected";
        QTest::newRow("entry naming no camera") << QStringList{"Desk", "No camera selected"} << 1
                                                << "No camera selected";
        QTest::newRow("camera name containing select") << cameras << 2 << "Room select";
        QTest::newRow("first item") << cameras << 0 << "No camera selected";
        QTest::newRow("first item is a camera") << QStringList{"Desk"} << 0 << "Desk";
        QTest::newRow("no item") << QStringList{} << -1 << "";
    }

    void popupTitleRule() {
        QFETCH(QStringList, items);
        QFETCH(int, current);
        QFETCH(QString, shown);
        MyPopopButton popup;
        popup.addItems(items);
        popup.setCurrentIndex(current);
        QCOMPARE(popup.currentIndex(), current);
        QCOMPARE(popup.shownTitle(), shown);
    }

    // The console's pop-up is a pull-down whose first item is its title:
    // the placeholder "0" stays in the model (the item numbers count on it)
    // but the list never shows it and nothing the user does selects it.
    void firstItemIsNeverShownNorChosen() {
        MyPopopButton popup;
        popup.resize(200, 20);
        popup.addItems({"0", "No camera selected", "Desk"});
        popup.setCurrentIndex(1);
        QCOMPARE(popup.count(), 3);
        QCOMPARE(popup.itemText(0), QStringLiteral("0"));

        auto* list = qobject_cast<QListView*>(popup.view());
        QVERIFY(list);
        QVERIFY(list->isRowHidden(0));
        QVERIFY(!list->isRowHidden(1));
        QVERIFY(!(popup.model()->flags(popup.model()->index(0, 0)) & Qt::ItemIsSelectable));
        QVERIFY(!(popup.model()->flags(popup.model()->index(0, 0)) & Qt::ItemIsEnabled));

        // Keys and the wheel stop at the first choice.
        popup.setFocus();
        for (int key : {int(Qt::Key_Up), int(Qt::Key_Home), int(Qt::Key_PageUp)}) {
            QTest::keyClick(&popup, Qt::Key(key));
            QCOMPARE(popup.currentIndex(), 1);
        }
        QWheelEvent up(QPointF(10, 10), popup.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&popup, &up);
        QCOMPARE(popup.currentIndex(), 1);

        // The open list starts with "No camera selected"; a list rebuilt
        // from scratch hides its new first item too.
        popup.showPopup();
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(list->indexAt(QPoint(5, 3)).row(), 1);
        popup.hidePopup();
        popup.clear();
        popup.addItems({"0", "No camera selected"});
        QVERIFY(list->isRowHidden(0));
        QVERIFY(!(popup.model()->flags(popup.model()->index(0, 0)) & Qt::ItemIsEnabled));
        QVERIFY(popup.model()->flags(popup.model()->index(1, 0)) & Qt::ItemIsEnabled);
    }

    void popupDrawsTranslucentFieldArrowAndWhiteTitle() {
        MyPopopButton popup;
        popup.resize(220, 26);
        popup.addItems({"No camera selected", "Desk"});
        popup.setCurrentIndex(1);
        const QImage image = grabOver(popup, Qt::white);
        // 50 % of (9, 33, 57) over white.
        QVERIFY(near(image.pixelColor(2, 2), QColor(132, 144, 156), 2));
        const QImage arrow = imageNamed(QStringLiteral("cbxdown.png")).toImage();
        bool arrowSeen = false, titleSeen = false;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                const bool light = c.red() > 215 && c.green() > 215 && c.blue() > 215;
                if (light && x >= 220 - 4 - arrow.width() && x < 216)
                    arrowSeen = true;
                if (light && x >= 10 && x < 120)
                    titleSeen = true;
            }
        QVERIFY(arrowSeen);
        QVERIFY(titleSeen);
    }

    // A camera name too long for the field stops before the arrow: the arrow's
    // part of the field looks as it does with no title at all.
    void longTitleStopsBeforeTheArrow() {
        MyPopopButton empty, named;
        for (MyPopopButton* p : {&empty, &named}) p->resize(200, 26);
        named.addItems({"No camera selected", QString(60, QLatin1Char('W'))});
        named.setCurrentIndex(1);
        const QImage a = grabOver(empty, Qt::white), b = grabOver(named, Qt::white);
        const int arrowLeft = 200 - 4 - imageNamed(QStringLiteral("cbxdown.png")).width();
        for (int y = 0; y < a.height(); ++y)
            for (int x = arrowLeft - 2; x < a.width(); ++x) QCOMPARE(b.pixel(x, y), a.pixel(x, y));
    }

    // The slider and the pop-up show the keyboard's focus (a ring around
    // the knob, around the field) where Tab brought it, not after a click;
    // the arrows move a focused slider by one step.
    void theKeyboardsFocusIsMarked() {
        PictureSlider s(7);
        s.slider->setFocusPolicy(Qt::StrongFocus);
        s.page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s.page));
        const QImage plain = s.picture();
        s.slider->setFocus(Qt::MouseFocusReason);
        QVERIFY(s.slider->hasFocus() && !HWToolSliderCell::cellOf(s.slider)->showsFocusMark());
        QCOMPARE(s.picture(), plain);
        s.slider->clearFocus();
        s.slider->setFocus(Qt::TabFocusReason);
        QVERIFY(HWToolSliderCell::cellOf(s.slider)->showsFocusMark());
        const QRectF knob = HWToolSliderCell::cellOf(s.slider)->knobRect();
        const QImage marked = s.picture();
        const QColor edge = marked.pixelColor(int(knob.center().x()), int(knob.top()) + 1);
        QVERIFY2(near(edge, QColor(255, 127, 39), 40), qPrintable(edge.name()));
        QTest::keyClick(s.slider, Qt::Key_Right);
        QCOMPARE(s.slider->value(), 8);
        QTest::keyClick(s.slider, Qt::Key_Left);
        QTest::keyClick(s.slider, Qt::Key_Left);
        QCOMPARE(s.slider->value(), 6);

        MyPopopButton pop;
        pop.resize(200, 26);
        pop.addItems({"No camera selected", "Desk"});
        pop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pop));
        const QImage unfocused = grabOver(pop, Qt::white);
        pop.setFocus(Qt::TabFocusReason);
        QVERIFY(pop.showsFocusMark());
        const QImage ringed = grabOver(pop, Qt::white);
        QCOMPARE(ringed.pixelColor(100, 0), QColor(255, 127, 39));
        QVERIFY(unfocused.pixelColor(100, 0) != QColor(255, 127, 39));
    }

    // A name too long for the field is cut after its last whole word, and
    // its tooltip gives it whole; one that fits has no tooltip.
    void aLongTitleIsCutAtAWordAndWholeInTheTooltip() {
        MyPopopButton pop;
        pop.resize(200, 26);
        const QString name = QStringLiteral("QUARVEL Pelo8 Conference Camera (demo)");
        pop.addItems({"No camera selected", name});
        pop.setCurrentIndex(1);
        pop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pop));
        const QString whole = name + QStringLiteral(" connected");
        const QString fitted = pop.fittedTitle();
        QVERIFY2(fitted.endsWith(QChar(0x2026)), qPrintable(fitted));
        const QString kept = fitted.chopped(1);
        QVERIFY2(whole.startsWith(kept) && whole.at(kept.size()) == QLatin1Char(' '), qPrintable(fitted));
        auto tip = [&pop] {
            QHelpEvent help(QEvent::ToolTip, QPoint(20, 10), pop.mapToGlobal(QPoint(20, 10)));
            QApplication::sendEvent(&pop, &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(tip(), whole);
        pop.setCurrentIndex(0);
        tip();
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    // Not a check: a picture of the controls for a person to look at.
    void screenshot() {
        QWidget panel;
        panel.setAutoFillBackground(true);
        QPalette palette = panel.palette();
        palette.setColor(QPalette::Window, QColor(18, 38, 60));
        panel.setPalette(palette);
        panel.resize(300, 260);
        auto* popup = new MyPopopButton(&panel);
        popup->setGeometry(20, 16, 260, 26);
        popup->addItems({"No camera selected", "QUARVEL Pelo8 (demo)"});
        popup->setCurrentIndex(1);
        for (int i = 0; i < 2; ++i) {
            auto* slider = new QSlider(Qt::Horizontal, &panel);
            slider->setGeometry(20, 60 + 40 * i, 215, 30);
            slider->setValue(i == 0 ? 30 : 80);
            new HWToolSliderCell(slider);
        }
        auto* vertical = new QSlider(Qt::Vertical, &panel);
        vertical->setGeometry(250, 60, 30, 120);
        vertical->setValue(40);
        new HWToolSliderCell(vertical);
        const QStringList titles{"Restore", "Advanced settings"};
        for (int i = 0; i < 2; ++i) {
            auto* button = new LLCustomBtn(&panel);
            button->setGeometry(20 + 120 * i, 200, 110, 40);
            button->setDefaultBackgroundColor(QColor(255, 165, 0));
            button->setSelectedBackgroundColor(QColor(9, 33, 57));
            button->setDefaultTitle(titles[i]);
            QFont font = QApplication::font();
            font.setPixelSize(13);
            button->setDefaultFont(font);
        }
        const QString dir = qEnvironmentVariable("QUARVEL_SCREENSHOT_DIR", QDir::currentPath());
        QDir().mkpath(dir);
        const QString path = QDir(dir).filePath(QStringLiteral("controls.png"));
        QVERIFY(panel.grab().save(path));
        qInfo("screenshot: %s", qPrintable(path));
    }
};

QTEST_MAIN(SliderPopupTest)
#include "slider_popup_test.moc"
