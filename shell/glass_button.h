#pragma once

#include "shell/log_view.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace pyrovane::shell {

// A painted tile button: a face with a gloss over its upper part, a one-pixel
// frame, an image above or left of the text and, left of the image, an
// optional second line (AltText). Colours are set as VCL values ($00BBGGRR)
// or Qt colours; the pressed look (a held category button, or the mouse
// down) is flat in DownColor.
class TrkGlassButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class GlyphLayout { Top, Left };

    explicit TrkGlassButton(QWidget* parent = nullptr);

    void setColor(const QColor& c) { face_ = c; update(); }
    void setDownColor(const QColor& c) { down_ = c; update(); }
    void setFrameColor(const QColor& c) { frame_ = c; update(); }
    void setTextColor(const QColor& c) { text_ = c; update(); }
    void setColor(TColor c) { setColor(toQColor(c)); }
    void setDownColor(TColor c) { setDownColor(toQColor(c)); }
    void setFrameColor(TColor c) { setFrameColor(toQColor(c)); }
    void setTextColor(TColor c) { setTextColor(toQColor(c)); }
    QColor Color() const { return face_; }
    QColor DownColor() const { return down_; }
    QColor FrameColor() const { return frame_; }
    QColor TextColor() const { return text_; }

    void setGlyphLayout(GlyphLayout layout) { layout_ = layout; update(); }
    GlyphLayout glyphLayout() const { return layout_; }
    void setImageOffset(int px) { imageOffset_ = px; update(); }
    int ImageOffset() const { return imageOffset_; }
    void setImageSpacing(int px) { imageSpacing_ = px; update(); }
    int ImageSpacing() const { return imageSpacing_; }
    void setBottomMargin(int px) { bottomMargin_ = px; update(); }
    void setGlossLevel(int percent) { gloss_ = percent; update(); }
    void setLightHeight(int percent) { lightHeight_ = percent; update(); }
    void setTextLeftAligned(bool left) { leftAligned_ = left; update(); }
    bool textLeftAligned() const { return leftAligned_; }
    // The second text line, below the caption.
    void setAltText(const QString& text) { altText_ = text; update(); }
    QString AltText() const { return altText_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor face_{0xE8, 0xEF, 0xF7};
    QColor down_{0xC9, 0xE5, 0xF7};
    QColor frame_{0xAC, 0xCF, 0xF2};
    QColor text_{0x17, 0x17, 0x17};
    GlyphLayout layout_ = GlyphLayout::Top;
    int imageOffset_ = 12;
    int imageSpacing_ = 4;
    int bottomMargin_ = 0;
    int gloss_ = 75;
    int lightHeight_ = 25;
    bool leftAligned_ = false;
    bool hovered_ = false;
    QString altText_;
};

} // namespace pyrovane::shell
