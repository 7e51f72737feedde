/*
 * Draws a disc or ring of progress: the functions in `wheel` work out geometry and colours, and
 * paintEvent turns them into pixels on an enlarged canvas that is then scaled down to the widget.
 * Setters ignore equal values and then either ask for a repaint or go through changedLook, which
 * first rebuilds the cached angle gradient. That cache is sized in canvas pixels, so a resize
 * rebuilds it as well. The setters keep min_ below max_ and position_ between the two, and the
 * drawing relies on that.
 */
#include "shell/progress_wheel.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pyrovane::shell {

namespace wheel {

QRect wheelSquare(int width, int height, TProgressAlign align)
{
    const int s = std::max(0, std::min(width, height));
    switch (align) {
    case TProgressAlign::paLeftOrTop:
        return {0, 0, s, s};
    case TProgressAlign::paRightOrBottom:
        return {width - s, height - s, s, s};
    case TProgressAlign::paCenter:
        break;
    }
    // An area of 200 by 80 gives a side of 80 at x = 60, y = 0.
    return {(width - s) / 2, (height - s) / 2, s, s};
}

QPoint valueToPoint(const QRect& rect, int startAngle, double a, double b, double v)
{
    const double fraction = b != a ? (v - a) / (b - a) : 0.0;
    // Subtracting 90 turns twelve o'clock into the zero of cosine, three o'clock; with y pointing
    // down, growing angles run clockwise. In a 100 by 100 rect at the origin, 25 on 0..100 with
    // start angle 0 gives theta 0 and the point (100, 50).
    const double theta = (startAngle - 90 + fraction * 360.0) * std::numbers::pi / 180.0;
    // Right and bottom are exclusive edges here, as in the drawing calls.
    const double left = rect.left(), top = rect.top();
    const double right = left + rect.width(), bottom = top + rect.height();
    return {static_cast<int>(std::lround(std::cos(theta) * (right - left) / 2 + (left + right) / 2)),
            static_cast<int>(std::lround(std::sin(theta) * (bottom - top) / 2 + (top + bottom) / 2))};
}

QColor mixColors(const QColor& c1, const QColor& c2, double a, double b, double v)
{
    const double x = a == b ? 0.0 : (v - a) / (b - a);
    auto channel = [x](int p, int q) {
        // x is not limited to 0..1, so the clamp keeps a value outside a..b from giving an invalid
        // channel. Halfway from 128 to 255 is 191.5, which rounds to 192.
        return std::clamp(static_cast<int>(std::lround(p + (q - p) * x)), 0, 255);
    };
    return {channel(c1.red(), c2.red()), channel(c1.green(), c2.green()),
            channel(c1.blue(), c2.blue())};
}

QRect innerEllipse(const QRect& square, int innerSize)
{
    // Half of the missing per cent goes to each side: size 75 in a square of 240 gives dx = 25 *
    // 240 / 200 = 30 and a hole 180 wide.
    const int dx = (100 - innerSize) * square.width() / 200;
    const int dy = (100 - innerSize) * square.height() / 200;
    return {square.left() + dx, square.top() + dy, square.width() - 2 * dx,
            square.height() - 2 * dy};
}

QString percentText(int position, int min, int max)
{
    // Widened first because max - min can exceed int, and so can the product with 100. The
    // division truncates, so 2 of 3 shows 66% and 100% appears only once max is reached.
    const long long span = static_cast<long long>(max) - min;
    const long long done = static_cast<long long>(position) - min;
    return QString::number(span > 0 ? done * 100 / span : 0) + QStringLiteral("%");
}

QRect textBox(const QSize& client, const QSize& text, int innerSize)
{
    // Integer division: size 75 in a client height of 80 lifts the text by one pixel.
    const int lift = innerSize * client.height() / 6000;
    return {(client.width() - text.width()) / 2, (client.height() - text.height()) / 2 - lift,
            text.width(), text.height()};
}

double doneSpanDegrees(int position, int min, int max)
{
    if (max <= min)
        return 0.0;
    // Converted before subtracting so that a wide range cannot overflow int; 25 on 0..100 gives 90
    // degrees.
    return 360.0 * (static_cast<double>(position) - min) / (static_cast<double>(max) - min);
}

QPoint gradientOrigin(const QSize& canvas, const QSize& gradient, TProgressAlign align)
{
    switch (align) {
    case TProgressAlign::paLeftOrTop:
        return {0, 0};
    case TProgressAlign::paRightOrBottom:
        return {canvas.width() - gradient.width(), canvas.height() - gradient.height()};
    case TProgressAlign::paCenter:
        break;
    }
    return {(canvas.width() - gradient.width() - 3) / 2, (canvas.height() - gradient.height() - 3) / 2};
}

} // namespace wheel

namespace {

constexpr int scale = 3; // drawn three times larger, then scaled down smoothly

// A pie slice starting at startAngle (0 = twelve o'clock) running clockwise
// over span degrees. Qt's arcs run counter-clockwise from three o'clock.
QPainterPath pieSlice(const QRectF& r, double startAngle, double span)
{
    QPainterPath path;
    path.moveTo(r.center());
    // arcTo joins the centre to the start of the arc with a line, and closing the path adds the
    // other edge. Start angle 90 becomes Qt's 0, three o'clock; the negative span makes the arc
    // run clockwise.
    path.arcTo(r, 90.0 - startAngle, -span);
    path.closeSubpath();
    return path;
}

} // namespace

TProgressWheel::TProgressWheel(QWidget* parent)
    : QWidget(parent), color_(palette().color(QPalette::Button))
{
    // Qt then skips erasing the background, so paintEvent must cover the whole widget; the canvas
    // filled with color_ does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TProgressWheel::changedLook()
{
    // The rebuild happens at once for each changed property, while update() only schedules a
    // paint, so several setters in a row usually end in one repaint.
    rebuildGradient();
    update();
}

void TProgressWheel::setProgressAlign(TProgressAlign v)
{
    if (v == align_)
        return;
    align_ = v;
    changedLook();
}

void TProgressWheel::setColorDoneMin(const QColor& v)
{
    if (v == colorDoneMin_)
        return;
    colorDoneMin_ = v;
    changedLook();
}

void TProgressWheel::setColorDoneMax(const QColor& v)
{
    if (v == colorDoneMax_)
        return;
    colorDoneMax_ = v;
    changedLook();
}

void TProgressWheel::setColorRemain(const QColor& v)
{
    if (v == colorRemain_)
        return;
    colorRemain_ = v;
    changedLook();
}

void TProgressWheel::setColorInner(const QColor& v)
{
    if (v == colorInner_)
        return;
    colorInner_ = v;
    changedLook();
}

void TProgressWheel::setStartAngle(int v)
{
    // Angles are clamped, not wrapped: 360 becomes 359 and -90 becomes 0.
    v = std::clamp(v, 0, 359);
    if (v == startAngle_)
        return;
    startAngle_ = v;
    changedLook();
}

void TProgressWheel::setMin(int v)
{
    // The limit is the current maximum, so moving 0..100 up to 200..300 needs setMax first;
    // setMin(200) alone would end at 99.
    if (v >= max_)
        v = max_ - 1;
    if (v == min_)
        return;
    min_ = v;
    if (position_ < min_)
        position_ = min_;
    changedLook();
}

void TProgressWheel::setMax(int v)
{
    if (v <= min_)
        v = min_ + 1;
    if (v == max_)
        return;
    max_ = v;
    if (position_ > max_)
        position_ = max_;
    changedLook();
}

void TProgressWheel::setPosition(int v)
{
    // Limited by the range in force now, so set Min and Max before Position.
    v = std::clamp(v, min_, max_);
    if (v == position_)
        return;
    position_ = v;
    // No rebuild is needed: the angle gradient covers the full circle and the slice only uncovers
    // more of it.
    update();
}

void TProgressWheel::setInnerSize(int v)
{
    // 0 leaves out the hole and gives a full disc; 99 still leaves a thin ring.
    v = std::clamp(v, 0, 99);
    if (v == innerSize_)
        return;
    innerSize_ = v;
    update();
}

void TProgressWheel::setShowText(bool v)
{
    if (v == showText_)
        return;
    showText_ = v;
    update();
}

void TProgressWheel::setGradientMode(TGradientMode v)
{
    if (v == gradientMode_)
        return;
    gradientMode_ = v;
    changedLook();
}

void TProgressWheel::setColor(const QColor& v)
{
    if (v == color_)
        return;
    color_ = v;
    update();
}

void TProgressWheel::rebuildGradient()
{
    if (gradientMode_ != TGradientMode::gmAngle) {
        gradient_ = QImage();
        return;
    }
    // Must equal the side of the enlarged wheel square in paintEvent, or the sectors would not
    // meet its centre and edge.
    const int side = scale * std::min(width(), height());
    if (side <= 0) {
        gradient_ = QImage();
        return;
    }
    gradient_ = QImage(side, side, QImage::Format_RGB32);
    gradient_.fill(colorDoneMin_);
    QPainter p(&gradient_);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r(0, 0, side, side);
    // Sector i has the colour for i per cent. The last one keeps its exact 3.6 degrees, since an
    // overlap would paint over the start of the first.
    for (int i = 0; i < 100; ++i) {
        // Each sector slightly overlaps the next so that no seam shows.
        p.fillPath(pieSlice(r, startAngle_ + i * 3.6, i < 99 ? 3.6 + 0.5 : 3.6),
                   wheel::mixColors(colorDoneMin_, colorDoneMax_, 0, 100, i));
    }
}

QString TProgressWheel::displayedText()
{
    if (!showText_)
        return {};
    QString text = wheel::percentText(position_, min_, max_);
    // Runs on each paint that shows text, so the handler should be quick; changing a drawn
    // property from it schedules another paint.
    if (onText_)
        onText_(this, text);
    return text;
}

void TProgressWheel::paintEvent(QPaintEvent*)
{
    const QSize client = size();
    if (client.isEmpty())
        return;
    QImage canvas(client * scale, QImage::Format_RGB32);
    canvas.fill(color_);
    {
        // The block ends this painter before the canvas is drawn onto the widget. Inside it the
        // order matters: remaining disc, done part, then the hole on top.
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRect sq = wheel::wheelSquare(client.width(), client.height(), align_);
        const QRect square(sq.x() * scale, sq.y() * scale, sq.width() * scale, sq.height() * scale);

        p.setBrush(colorRemain_);
        p.drawEllipse(square);

        if (position_ > min_) {
            switch (gradientMode_) {
            case TGradientMode::gmNone:
                p.setBrush(colorDoneMax_);
                break;
            case TGradientMode::gmPosition:
                p.setBrush(wheel::mixColors(colorDoneMin_, colorDoneMax_, min_, max_, position_));
                break;
            case TGradientMode::gmAngle: {
                if (gradient_.isNull())
                    rebuildGradient();
                QBrush brush(gradient_);
                const QPoint origin =
                    wheel::gradientOrigin(canvas.size(), gradient_.size(), align_);
                // A texture brush starts at the canvas origin, so it is shifted to where the
                // alignment puts the wheel.
                brush.setTransform(QTransform::fromTranslate(origin.x(), origin.y()));
                p.setBrush(brush);
                break;
            }
            }
            // A full circle is drawn as an ellipse, which has no edges from the centre as a slice
            // does.
            if (position_ >= max_)
                p.drawEllipse(square);
            else
                p.drawPath(pieSlice(square, startAngle_,
                                    wheel::doneSpanDegrees(position_, min_, max_)));
        }

        if (innerSize_ > 0) {
            p.setBrush(colorInner_);
            p.drawEllipse(wheel::innerEllipse(square, innerSize_));
        }
    }

    QPainter out(this);
    out.setRenderHint(QPainter::SmoothPixmapTransform);
    out.drawImage(rect(), canvas);
    // Text is drawn straight onto the widget, after the scaling, so its size and box are in widget
    // pixels and it is not smoothed.
    if (showText_) {
        const QString text = displayedText();
        out.setFont(font());
        out.setPen(palette().color(QPalette::WindowText));
        const QSize textSize = out.fontMetrics().size(Qt::TextSingleLine, text);
        out.drawText(wheel::textBox(client, textSize, innerSize_),
                     Qt::AlignHCenter | Qt::TextSingleLine, text);
    }
}

void TProgressWheel::resizeEvent(QResizeEvent* e)
{
    rebuildGradient();
    QWidget::resizeEvent(e);
}

void TProgressWheel::mousePressEvent(QMouseEvent* e)
{
    // Pressing another button clears the flag, so a later left release does not count as a click.
    pressed_ = e->button() == Qt::LeftButton;
    QWidget::mousePressEvent(e);
}

void TProgressWheel::mouseReleaseEvent(QMouseEvent* e)
{
    const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    // Cleared before the signal, as a handler may open a modal dialog such as the one in
    // pickWheelColor. The wheel is still used after the signal, so a handler must not delete it
    // directly.
    pressed_ = false;
    if (click)
        emit clicked();
    QWidget::mouseReleaseEvent(e);
}

bool pickWheelColor(TProgressWheel* wheel, QWidget* dialogParent)
{
    QColorDialog dialog(wheel->ColorDoneMax(), dialogParent);
    // Cancelling leaves the wheel as it was. Accepting the colour already shown still returns
    // true.
    if (dialog.exec() != QDialog::Accepted || !dialog.selectedColor().isValid())
        return false;
    wheel->setColorDoneMax(dialog.selectedColor());
    return true;
}

} // namespace pyrovane::shell
