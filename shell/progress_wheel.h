#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

namespace pyrovane::shell {

enum class TProgressAlign { paCenter, paLeftOrTop, paRightOrBottom };
enum class TGradientMode { gmNone, gmPosition, gmAngle };

// Geometry and colour rules of the wheel, free of any widget so that they can
// be checked with tables. All angles are degrees; the y axis points down.
namespace wheel {

// The square the wheel is drawn in: side = the smaller of width and height,
// placed by the alignment.
QRect wheelSquare(int width, int height, TProgressAlign align);

// Point on the ellipse inscribed in rect for value v on the scale a..b; a
// start angle of 0 is twelve o'clock and growing values run clockwise.
QPoint valueToPoint(const QRect& rect, int startAngle, double a, double b, double v);

// Linear mix of two colours for v on the scale a..b (c1 when a == b).
QColor mixColors(const QColor& c1, const QColor& c2, double a, double b, double v);

// The inner ellipse (the hole) for an inner size in per cent of the diameter.
QRect innerEllipse(const QRect& square, int innerSize);

// The percentage text: (position - min) * 100 div (max - min) followed by "%".
QString percentText(int position, int min, int max);

// Where the text goes: a box of the text's own size centred in the client
// area, moved up by innerSize * client height div 6000 pixels.
QRect textBox(const QSize& client, const QSize& text, int innerSize);

// Span of the done slice in degrees (0..360) for a position in min..max.
double doneSpanDegrees(int position, int min, int max);

// Offset of the angle gradient's bitmap on the (enlarged) canvas, so that the
// gradient is centred on the wheel whatever the alignment.
QPoint gradientOrigin(const QSize& canvas, const QSize& gradient, TProgressAlign align);

} // namespace wheel

// A circular progress control: a disc or ring whose done part grows clockwise
// from a start angle, optionally with the percentage in the middle.
class TProgressWheel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor ColorDoneMin READ ColorDoneMin WRITE setColorDoneMin)
    Q_PROPERTY(QColor ColorDoneMax READ ColorDoneMax WRITE setColorDoneMax)
    Q_PROPERTY(QColor ColorRemain READ ColorRemain WRITE setColorRemain)
    Q_PROPERTY(QColor ColorInner READ ColorInner WRITE setColorInner)
    Q_PROPERTY(int StartAngle READ StartAngle WRITE setStartAngle)
    Q_PROPERTY(int Min READ Min WRITE setMin)
    Q_PROPERTY(int Max READ Max WRITE setMax)
    Q_PROPERTY(int Position READ Position WRITE setPosition)
    Q_PROPERTY(int InnerSize READ InnerSize WRITE setInnerSize)
    Q_PROPERTY(bool ShowText READ ShowText WRITE setShowText)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)

public:
    // May replace the percentage text before it is drawn.
    using TStringEvent = std::function<void(TProgressWheel* sender, QString& text)>;

    explicit TProgressWheel(QWidget* parent = nullptr);

    TProgressAlign ProgressAlign() const { return align_; }
    QColor ColorDoneMin() const { return colorDoneMin_; }
    QColor ColorDoneMax() const { return colorDoneMax_; }
    QColor ColorRemain() const { return colorRemain_; }
    QColor ColorInner() const { return colorInner_; }
    int StartAngle() const { return startAngle_; }
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    int InnerSize() const { return innerSize_; }
    bool ShowText() const { return showText_; }
    TGradientMode GradientMode() const { return gradientMode_; }
    // Background of the control.
    QColor Color() const { return color_; }

    void setProgressAlign(TProgressAlign v);
    void setColorDoneMin(const QColor& v);
    void setColorDoneMax(const QColor& v);
    void setColorRemain(const QColor& v);
    void setColorInner(const QColor& v);
    void setStartAngle(int v);
    void setMin(int v);
    void setMax(int v);
    void setPosition(int v);
    void setInnerSize(int v);
    void setShowText(bool v);
    void setGradientMode(TGradientMode v);
    void setColor(const QColor& v);
    void setOnText(TStringEvent handler) { onText_ = std::move(handler); }

    // The text drawn in the middle (after OnText), empty when ShowText is off.
    QString displayedText();
    // The angle gradient; null unless the mode is gmAngle.
    const QImage& gradientImage() const { return gradient_; }

    QSize sizeHint() const override { return {80, 80}; }

signals:
    // A left-button click inside the control (OnClick).
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void rebuildGradient();
    void changedLook();

    TProgressAlign align_ = TProgressAlign::paCenter;
    QColor colorDoneMin_{128, 0, 0};
    QColor colorDoneMax_{255, 0, 0};
    QColor colorRemain_{192, 192, 192};
    QColor colorInner_{255, 255, 255};
    int startAngle_ = 0;
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    int innerSize_ = 75;
    bool showText_ = true;
    TGradientMode gradientMode_ = TGradientMode::gmNone;
    QColor color_;
    TStringEvent onText_;
    QImage gradient_;
    bool pressed_ = false;
};

// The click handler of a capacity wheel: lets the user pick the colour of the
// done part. Returns true when a colour was chosen (it is then ColorDoneMax).
bool pickWheelColor(TProgressWheel* wheel, QWidget* dialogParent);

} // namespace pyrovane::shell
