#pragma once

#include <QDialog>

namespace tavlo {

// "About Tavlo": the icon, the version line and a hint for Layer 1's snapping settings.
class CAboutDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    static constexpr const char* kVersionText = "Pelorn Annotation Software  0.9";
    static constexpr const char* kHintText =
        "Hint: Annotation Layer 1 Snap to Edge settings: Length 20-30, Gradient 25-33% of "
        "length";
};

}  // namespace tavlo
