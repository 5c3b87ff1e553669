/*
 * Fills the shared lister with the document's gestures and turns a double-clicked row into a model
 * call on the current selection.
 */
#include "ui/CGesturesDlg.h"

#include "layers/ListerRules.h"
#include "resources/CommandIds.h"

namespace tavlo {

CGesturesDlg::CGesturesDlg(CtavloDoc& doc, QWidget* parent, SelectionSource selection)
    : CNameListerDlg(doc, doc.model.Gestures(), IDD_GESTURES, kGestureListerHint, parent),
      doc_(doc),
      selection_(std::move(selection)) {
    // Refresh calls the virtual Title, which is still pure while the base constructor runs.
    Refresh();
}

std::string CGesturesDlg::Title(bool locked) const {
    return GestureListerTitle(locked);
}

void CGesturesDlg::ApplyEntry(int index) {
    // Only a Layer 3 window has a selection to make the event from.
    const FrameRange* selection = selection_ ? selection_() : nullptr;
    if (doc_.model.ApplyGestureEntry(selection, index)) {
        setWindowTitle(QString::fromStdString(Title(true)));
    }
}

}  // namespace tavlo
