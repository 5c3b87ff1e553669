/*
 * Paints a horizontal slider through the widget style and then draws its own tick marks over it:
 * one at each end of the range and one for each stored value strictly between them.
 */
#include "ui/TickSlider.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QStylePainter>

namespace tavlo {

namespace {

constexpr int kTickLength = 4;

}  // namespace

TickSlider::TickSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    // Only reserves the room below the groove; the marks themselves are drawn here.
    setTickPosition(QSlider::TicksBelow);
}

void TickSlider::SetTicks(std::vector<int> values) {
    ticks_ = std::move(values);
    update();
}

void TickSlider::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    // Keeps the style from drawing its regular ticks beside the ones drawn below.
    option.tickPosition = QSlider::NoTicks;
    painter.drawComplexControl(QStyle::CC_Slider, option);

    const int handle = style()->pixelMetric(QStyle::PM_SliderLength, &option, this);
    const int span = width() - handle;
    painter.setPen(palette().color(QPalette::WindowText));
    const auto mark = [&](int value) {
        // The handle's centre travels from handle / 2 to the same distance from the right edge:
        // with a width of 200 and a handle of 10, marks run from x = 5 to 195.
        const int x =
            QStyle::sliderPositionFromValue(minimum(), maximum(), value, span) + handle / 2;
        painter.drawLine(x, height() - 1 - kTickLength, x, height() - 1);
    };
    mark(minimum());
    for (const int value : ticks_) {
        if (value > minimum() && value < maximum()) {
            mark(value);
        }
    }
    mark(maximum());
}

}  // namespace tavlo
