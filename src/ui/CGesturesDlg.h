#pragma once

#include "document/CtavloDoc.h"
#include "ui/CNameListerDlg.h"

namespace tavlo {

// The Gesture/Action Lister: the document's gesture/action list. Double-clicking an entry
// gives the current Layer 3 an event from its selection, naming that entry.
class CGesturesDlg : public CNameListerDlg {
    Q_OBJECT

  public:
    CGesturesDlg(CtavloDoc& doc, QWidget* parent);

  protected:
    std::string Title(bool locked) const override;
    void ApplyEntry(int index) override;

  private:
    CtavloDoc& doc_;
};

}  // namespace tavlo
