#include "ui/CGesturesDlg.h"

#include "layers/ListerRules.h"
#include "resources/CommandIds.h"
#include "ui/CAnnotateGestDlg.h"

namespace tavlo {

CGesturesDlg::CGesturesDlg(CtavloDoc& doc, QWidget* parent)
    : CNameListerDlg(doc, doc.gestures, IDD_GESTURES, kGestureListerHint, parent), doc_(doc) {
    Refresh();
}

std::string CGesturesDlg::Title(bool locked) const {
    return GestureListerTitle(locked);
}

void CGesturesDlg::ApplyEntry(int index) {
    // Only a Layer 3 window has a selection to make the event from.
    const auto* layer = dynamic_cast<const CAnnotateGestDlg*>(doc_.currentLayer);
    const FrameRange* selection = layer != nullptr ? &layer->Selection() : nullptr;
    if (doc_.ApplyGestureEntry(selection, index)) {
        setWindowTitle(QString::fromStdString(Title(true)));
    }
}

}  // namespace tavlo
