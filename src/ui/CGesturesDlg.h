#pragma once

#include <functional>

#include "document/CtavloDoc.h"
#include "ui/CNameListerDlg.h"

namespace tavlo {

// The Gesture/Action Lister: the document's gesture/action list. Double-clicking an entry
// gives the current Layer 3 an event from its selection, naming that entry.
class CGesturesDlg : public CNameListerDlg {
    Q_OBJECT

  public:
    // The selection of the current layer's window, which the event is made from: the Layer 3
    // windows keep their selections, the document does not. None when the current layer has
    // no such window.
    using SelectionSource = std::function<const FrameRange*()>;

    CGesturesDlg(CtavloDoc& doc, QWidget* parent, SelectionSource selection = {});

  protected:
    std::string Title(bool locked) const override;
    void ApplyEntry(int index) override;

  private:
    CtavloDoc& doc_;
    SelectionSource selection_;
};

}  // namespace tavlo
