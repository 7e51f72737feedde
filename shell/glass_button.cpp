/*
 * Paints a tile button by hand and works out its preferred size. Mouse enter and leave flip
 * hovered_ and request a repaint; paintEvent then combines that flag with the down, checked, focus
 * and enabled states to draw face, gloss, frame, image and text in that order. sizeHint uses the
 * same offsets and spacings, so a layout change in one has to be matched in the other.
 */
#include "shell/glass_button.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace pyrovane::shell {

TrkGlassButton::TrkGlassButton(QWidget* parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setIconSize(QSize(36, 36));
}

QSize TrkGlassButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // With the default spacings and a 36-pixel icon, Top asks for a width of at least 52 and a
    // height of 12 + 36 + 4 plus the font height.
    if (layout_ == GlyphLayout::Top)
        return {std::max(iconSize().width() + 16, fm.horizontalAdvance(text()) + 12),
                imageOffset_ + iconSize().height() + imageSpacing_ + fm.height() + bottomMargin_};
    return {imageOffset_ + iconSize().width() + imageSpacing_ + fm.horizontalAdvance(text()) + 12,
            std::max(iconSize().height(), fm.height() * (altText_.isEmpty() ? 1 : 2)) + 8};
}

void TrkGlassButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TrkGlassButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TrkGlassButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side puts the one-pixel frame on pixel centres, so the antialiased
    // line stays sharp and is not cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 3, 3);

    const bool pressed = isDown() || isChecked();
    if (pressed) {
        // Flat when down: no gloss.
        p.fillPath(shape, down_);
    } else {
        p.fillPath(shape, hovered_ ? face_.lighter(104) : face_);
        // A percentage of the box height: 25 on a box 79 high ends the gloss 19.75 pixels down.
        const qreal lightEnd = box.height() * std::clamp(lightHeight_, 0, 100) / 100.0;
        if (lightEnd > 0 && gloss_ > 0) {
            QLinearGradient gloss(box.topLeft(), QPointF(box.left(), box.top() + lightEnd));
            // On a dark face a full-strength gloss would glare.
            const double strength = face_.lightnessF() > 0.5 ? 1.0 : 0.3;
            // At level 75 the alpha is 191 on a light face and 57 on a dark one; the lower end of
            // the gradient gets a quarter of it, 47 or 14.
            QColor white(255, 255, 255, int(std::clamp(gloss_, 0, 100) * 255 / 100 * strength));
            gloss.setColorAt(0, white);
            white.setAlpha(white.alpha() / 4);
            gloss.setColorAt(1, white);
            p.save();
            p.setClipPath(shape);
            p.fillRect(QRectF(box.left(), box.top(), box.width(), lightEnd), gloss);
            p.restore();
        }
    }
    // The Left layout keeps its frame at rest, while Top shows one only when pressed, hovered or
    // focused.
    if (pressed || hovered_ || hasFocus() || layout_ == GlyphLayout::Left) {
        p.setPen(QPen(frame_, 1));
        p.drawPath(shape);
    }

    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QSize image = icon().isNull() ? QSize(0, 0) : iconSize();
    p.setPen(text_);
    p.setFont(font());
    const QFontMetrics fm(font());
    if (layout_ == GlyphLayout::Top) {
        const int x = (width() - image.width()) / 2;
        if (!icon().isNull())
            icon().paint(&p, QRect(QPoint(x, imageOffset_), image), Qt::AlignCenter, mode);
        const int textTop = imageOffset_ + image.height() + imageSpacing_;
        const QRect textRect(2, textTop, width() - 4, height() - textTop - bottomMargin_);
        p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
        return;
    }
    const int y = (height() - image.height()) / 2;
    if (!icon().isNull())
        icon().paint(&p, QRect(QPoint(imageOffset_, y), image), Qt::AlignCenter, mode);
    // Without an icon the spacing is dropped as well, but imageOffset_ still indents the text.
    const int textLeft = imageOffset_ + image.width() + (image.isEmpty() ? 0 : imageSpacing_);
    const QRect textRect(textLeft, 0, width() - textLeft - 4, height());
    const Qt::Alignment horizontal = leftAligned_ ? Qt::AlignLeft : Qt::AlignHCenter;
    if (altText_.isEmpty()) {
        p.drawText(textRect, horizontal | Qt::AlignVCenter, text());
        return;
    }
    // Caption and the second line, centred together.
    QFont small = font();
    small.setPointSizeF(std::max(1.0, font().pointSizeF() - 1.5));
    const QFontMetrics sfm(small);
    // Font heights of 16 and 14 make a block of 32 with the gap, which starts at 4 in a button 40
    // high.
    const int total = fm.height() + sfm.height() + 2;
    const int top = (height() - total) / 2;
    p.drawText(QRect(textLeft, top, textRect.width(), fm.height()), horizontal | Qt::AlignVCenter, text());
    p.setFont(small);
    QColor second = text_;
    second.setAlpha(190);
    p.setPen(second);
    p.drawText(QRect(textLeft, top + fm.height() + 2, textRect.width(), sfm.height()),
               horizontal | Qt::AlignVCenter, sfm.elidedText(altText_, Qt::ElideRight, textRect.width()));
}

} // namespace pyrovane::shell
