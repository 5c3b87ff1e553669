#pragma once

#include "document/CtavloDoc.h"
#include "ui/CNameListerDlg.h"

namespace tavlo {

// The Person/Modality Lister: the document's person/modality list. Double-clicking an entry
// makes it the modality of the current layer, of either type.
class CPersonDlg : public CNameListerDlg {
    Q_OBJECT

  public:
    CPersonDlg(CtavloDoc& doc, QWidget* parent);

  protected:
    std::string Title(bool locked) const override;
    void ApplyEntry(int index) override;

  private:
    CtavloDoc& doc_;
};

}  // namespace tavlo
