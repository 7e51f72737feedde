#include "shell/progress_wheel.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace pyrovane::shell;
using namespace pyrovane::shell::wheel;

namespace {

// Made by the program's main (tests/support/qt_widgets_main.cpp).
QApplication& app()
{
    return *qApp;
}

QImage render(TProgressWheel& w)
{
    QImage img(w.size(), QImage::Format_RGB32);
    img.fill(Qt::black);
    w.render(&img);
    // With SHELL_B_SCREENSHOTS naming a folder, keeps the picture for a look.
    if (const char* folder = std::getenv("SHELL_B_SCREENSHOTS")) {
        static int n = 0;
        img.save(QString::fromLocal8Bit(folder) + QStringLiteral("/wheel-%1.png").arg(++n));
    }
    return img;
}

// Pixel on the ring at the given clockwise angle from twelve o'clock.
QColor ringPixel(const QImage& img, const QRect& square, double degreesFromTop, double radiusFraction)
{
    const double t = (degreesFromTop - 90.0) * 3.14159265358979 / 180.0;
    const double cx = square.left() + square.width() / 2.0;
    const double cy = square.top() + square.height() / 2.0;
    const double r = square.width() / 2.0 * radiusFraction;
    return img.pixelColor(int(cx + std::cos(t) * r), int(cy + std::sin(t) * r));
}

bool near(const QColor& a, const QColor& b, int tol = 12)
{
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol;
}

} // namespace

TEST(WheelGeometry, SquareFollowsAlignment)
{
    struct Case {
        int w, h;
        TProgressAlign align;
        QRect expected;
    } cases[] = {
        {200, 80, TProgressAlign::paCenter, {60, 0, 80, 80}},
        {200, 80, TProgressAlign::paLeftOrTop, {0, 0, 80, 80}},
        {200, 80, TProgressAlign::paRightOrBottom, {120, 0, 80, 80}},
        {80, 92, TProgressAlign::paCenter, {0, 6, 80, 80}},
        {80, 92, TProgressAlign::paRightOrBottom, {0, 12, 80, 80}},
        {81, 100, TProgressAlign::paCenter, {0, 9, 81, 81}},
        {50, 50, TProgressAlign::paCenter, {0, 0, 50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(wheelSquare(c.w, c.h, c.align), c.expected);
    }
}

TEST(WheelGeometry, ValueToPointRunsClockwiseFromTheStartAngle)
{
    const QRect r(0, 0, 100, 100);
    struct Case {
        int start;
        double a, b, v;
        QPoint expected;
    } cases[] = {
        {0, 0, 100, 0, {50, 0}},     // twelve o'clock
        {0, 0, 100, 25, {100, 50}},  // three o'clock: clockwise
        {0, 0, 100, 50, {50, 100}},
        {0, 0, 100, 75, {0, 50}},
        {90, 0, 100, 0, {100, 50}},  // start angle 90 starts at three o'clock
        {0, 50, 150, 100, {50, 100}}, // half of a shifted scale
        {180, 0, 10, 10, {50, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(valueToPoint(r, c.start, c.a, c.b, c.v), c.expected);
    }
    // An ellipse in a wide rectangle: the half-width applies to x.
    EXPECT_EQ(valueToPoint(QRect(10, 20, 200, 80), 0, 0, 100, 25), QPoint(210, 60));
}

TEST(WheelGeometry, InnerHoleTextAndMixedColours)
{
    EXPECT_EQ(innerEllipse(QRect(0, 0, 240, 240), 75), QRect(30, 30, 180, 180));
    EXPECT_EQ(innerEllipse(QRect(0, 0, 240, 240), 30), QRect(84, 84, 72, 72));
    EXPECT_EQ(innerEllipse(QRect(0, 0, 240, 240), 0), QRect(120, 120, 0, 0));
    EXPECT_EQ(innerEllipse(QRect(60, 0, 80, 80), 50), QRect(80, 20, 40, 40));

    struct Text {
        int pos, min, max;
        const char* text;
    } texts[] = {{0, 0, 100, "0%"}, {100, 0, 100, "100%"}, {100, 50, 150, "50%"},
                 {2, 0, 3, "66%"}, {-5, -10, 10, "25%"}};
    for (const Text& t : texts)
        EXPECT_EQ(percentText(t.pos, t.min, t.max), QString::fromLatin1(t.text));

    // Lifted by innerSize * height div 6000: 75 * 80 / 6000 = 1.
    EXPECT_EQ(textBox(QSize(80, 80), QSize(30, 14), 75), QRect(25, 32, 30, 14));
    EXPECT_EQ(textBox(QSize(200, 600), QSize(40, 20), 99), QRect(80, 281, 40, 20));

    EXPECT_EQ(mixColors(QColor(0, 0, 0), QColor(200, 100, 50), 0, 100, 50), QColor(100, 50, 25));
    EXPECT_EQ(mixColors(QColor(10, 20, 30), QColor(200, 100, 50), 5, 5, 5), QColor(10, 20, 30));
    EXPECT_EQ(mixColors(QColor(250, 0, 0), QColor(0, 0, 250), 0, 100, 100), QColor(0, 0, 250));

    EXPECT_DOUBLE_EQ(doneSpanDegrees(100, 50, 150), 180.0);
    EXPECT_EQ(gradientOrigin(QSize(600, 240), QSize(240, 240), TProgressAlign::paCenter),
              QPoint(178, -1));
    EXPECT_EQ(gradientOrigin(QSize(600, 240), QSize(240, 240), TProgressAlign::paRightOrBottom),
              QPoint(360, 0));
}

TEST(ProgressWheel, SettersClampAndKeepTheRangeConsistent)
{
    app();
    TProgressWheel w;
    EXPECT_EQ(w.Min(), 0);
    EXPECT_EQ(w.Max(), 100);
    EXPECT_EQ(w.InnerSize(), 75);
    EXPECT_TRUE(w.ShowText());

    w.setStartAngle(400);
    EXPECT_EQ(w.StartAngle(), 359);
    w.setStartAngle(-3);
    EXPECT_EQ(w.StartAngle(), 0);
    w.setInnerSize(150);
    EXPECT_EQ(w.InnerSize(), 99);
    w.setInnerSize(-1);
    EXPECT_EQ(w.InnerSize(), 0);

    w.setPosition(40);
    w.setMin(500); // at or above Max: one below Max, and Position follows
    EXPECT_EQ(w.Min(), 99);
    EXPECT_EQ(w.Position(), 99);
    w.setMin(0);
    w.setMax(-20); // at or below Min: one above Min, and Position follows
    EXPECT_EQ(w.Max(), 1);
    EXPECT_EQ(w.Position(), 1);
    w.setMax(100);
    w.setPosition(1000);
    EXPECT_EQ(w.Position(), 100);
    w.setPosition(-1000);
    EXPECT_EQ(w.Position(), 0);

    QString replaced;
    w.setOnText([&](TProgressWheel*, QString& text) { replaced = text; text = "full"; });
    w.setPosition(50);
    EXPECT_EQ(w.displayedText(), "full");
    EXPECT_EQ(replaced, "50%");
    w.setShowText(false);
    EXPECT_TRUE(w.displayedText().isEmpty());
}

TEST(ProgressWheel, PaintedSliceMatchesPosition)
{
    app();
    const QColor done(255, 0, 0), remain(0, 0, 255), inner(255, 255, 255), back(0, 255, 0);
    struct Case {
        int min, max, pos, start;
        // angles (clockwise from twelve o'clock) expected in the done colour,
        // and angles expected in the remaining colour
        std::vector<double> doneAt, remainAt;
    } cases[] = {
        {0, 100, 0, 0, {}, {10, 90, 180, 350}},
        {0, 100, 100, 0, {10, 90, 180, 350}, {}},
        {50, 150, 100, 0, {20, 90, 160}, {200, 270, 340}},
        {0, 100, 25, 90, {100, 170}, {80, 190, 300}}, // starts at three o'clock
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        TProgressWheel w;
        w.resize(200, 80);
        w.setColorDoneMax(done);
        w.setColorRemain(remain);
        w.setColorInner(inner);
        w.setColor(back);
        w.setShowText(false);
        w.setInnerSize(30);
        w.setMin(c.min);
        w.setMax(c.max);
        w.setPosition(c.pos);
        w.setStartAngle(c.start);
        const QImage img = render(w);
        const QRect square = wheelSquare(200, 80, TProgressAlign::paCenter);
        for (double a : c.doneAt)
            EXPECT_TRUE(near(ringPixel(img, square, a, 0.8), done)) << "done at " << a;
        for (double a : c.remainAt)
            EXPECT_TRUE(near(ringPixel(img, square, a, 0.8), remain)) << "remain at " << a;
        EXPECT_TRUE(near(img.pixelColor(100, 40), inner)); // the hole
        EXPECT_TRUE(near(img.pixelColor(20, 40), back));   // left of a centred wheel
        EXPECT_TRUE(near(img.pixelColor(180, 40), back));
    }

    // Right alignment puts the wheel at the right edge; no hole with size 0.
    TProgressWheel w;
    w.resize(200, 80);
    w.setColorRemain(remain);
    w.setColor(back);
    w.setShowText(false);
    w.setInnerSize(0);
    w.setProgressAlign(TProgressAlign::paRightOrBottom);
    const QImage img = render(w);
    EXPECT_TRUE(near(img.pixelColor(160, 40), remain));
    EXPECT_TRUE(near(img.pixelColor(100, 40), back));
}

TEST(ProgressWheel, AngleGradientRunsFromMinToMaxColour)
{
    app();
    TProgressWheel w;
    w.resize(120, 120);
    w.setShowText(false);
    w.setInnerSize(0);
    w.setColorDoneMin(QColor(0, 0, 0));
    w.setColorDoneMax(QColor(0, 0, 250));
    EXPECT_TRUE(w.gradientImage().isNull());
    w.setGradientMode(TGradientMode::gmAngle);
    ASSERT_FALSE(w.gradientImage().isNull());
    EXPECT_EQ(w.gradientImage().size(), QSize(360, 360));
    w.setPosition(100);
    const QImage img = render(w);
    const QRect square(0, 0, 120, 120);
    const QColor early = ringPixel(img, square, 10, 0.8);
    const QColor late = ringPixel(img, square, 340, 0.8);
    EXPECT_LT(early.blue(), 60);
    EXPECT_GT(late.blue(), 200);
    w.setGradientMode(TGradientMode::gmNone);
    EXPECT_TRUE(w.gradientImage().isNull());
}

TEST(ProgressWheel, ColourPickerSetsTheDoneColourOnlyOnOk)
{
    app();
    TProgressWheel w;
    const QColor before = w.ColorDoneMax();
    auto answer = [](bool ok) {
        QTimer::singleShot(50, [ok] {
            auto* dlg = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            dlg->setCurrentColor(QColor(1, 166, 171));
            auto* box = dlg->findChild<QDialogButtonBox*>();
            ASSERT_NE(box, nullptr);
            box->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
    };
    answer(false);
    EXPECT_FALSE(pickWheelColor(&w, nullptr));
    EXPECT_EQ(w.ColorDoneMax(), before);
    answer(true);
    EXPECT_TRUE(pickWheelColor(&w, nullptr));
    EXPECT_EQ(w.ColorDoneMax(), QColor(1, 166, 171));
}
