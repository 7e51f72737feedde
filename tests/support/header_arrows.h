#pragma once

// Which sort arrow a list header actually draws on each column: the header
// is painted through a style that notes every header arrow it is asked for.

#include <QCoreApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOption>

#include <algorithm>
#include <map>

namespace pyrovane::test {

enum class Arrow { Up, Down };

class ArrowRecordingStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_IndicatorHeaderArrow)
            if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option)) {
                if (header->sortIndicator == QStyleOptionHeader::SortUp)
                    arrows[header->section] = Arrow::Up;
                else if (header->sortIndicator == QStyleOptionHeader::SortDown)
                    arrows[header->section] = Arrow::Down;
            }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    mutable std::map<int, Arrow> arrows;
};

// Paints the header once and returns the arrow of each column that has one.
inline std::map<int, Arrow> drawnSortArrows(QHeaderView* header)
{
    ArrowRecordingStyle style;
    QStyle* before = header->style();
    header->setStyle(&style);
    // Every column must be on screen to be painted.
    QWidget* top = header->window();
    top->resize(std::max(top->width(), header->length() + 50), std::max(top->height(), 200));
    top->show();
    QCoreApplication::processEvents();
    (void)header->grab();
    header->setStyle(before);
    return style.arrows;
}

} // namespace pyrovane::test
