/*
 * Binds the shared lister to the document's persons and hands a double-clicked row's index to the
 * model.
 */
#include "ui/CPersonDlg.h"

#include "layers/ListerRules.h"
#include "resources/CommandIds.h"

namespace tavlo {

CPersonDlg::CPersonDlg(CtavloDoc& doc, QWidget* parent)
    : CNameListerDlg(doc, doc.model.Persons(), IDD_PERSON, kPersonListerHint, parent), doc_(doc) {
    // Must wait for this constructor: Refresh needs this class's Title.
    Refresh();
}

std::string CPersonDlg::Title(bool locked) const {
    return PersonListerTitle(locked);
}

void CPersonDlg::ApplyEntry(int index) {
    if (doc_.model.ApplyPersonEntry(index)) {
        setWindowTitle(QString::fromStdString(Title(true)));
    }
}

}  // namespace tavlo
