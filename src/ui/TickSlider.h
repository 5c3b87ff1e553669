#pragma once

#include <vector>

#include <QSlider>

namespace tavlo {

// A horizontal slider with tick marks at chosen values, plus the two ends, as a trackbar draws
// them. QSlider only knows ticks at a regular interval counted from its minimum, which puts
// the step slider's marks at 51, 101, ... instead of 50, 100, ...
class TickSlider : public QSlider {
    Q_OBJECT

  public:
    explicit TickSlider(QWidget* parent = nullptr);

    void SetTicks(std::vector<int> values);
    const std::vector<int>& Ticks() const { return ticks_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<int> ticks_;
};

}  // namespace tavlo
