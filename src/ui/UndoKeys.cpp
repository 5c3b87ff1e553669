/*
 * Turns undo and redo key presses into steps on the document's undo stack, unless the focused text
 * box can use them itself.
 */
#include "ui/UndoKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "document/CtavloDoc.h"

namespace tavlo {

bool ForwardUndoKeys(CtavloDoc& doc, const QKeyEvent& event) {
    if (event.type() != QEvent::KeyPress) {
        return false;
    }
    const bool undo = event.matches(QKeySequence::Undo);
    const bool redo = event.matches(QKeySequence::Redo);
    if (!undo && !redo) {
        return false;
    }
    // A read-only box, or one with no history in the asked direction, does not hold the key back
    // from the document.
    if (const auto* edit = qobject_cast<const QLineEdit*>(QApplication::focusWidget());
        edit != nullptr && !edit->isReadOnly() &&
        (undo ? edit->isUndoAvailable() : edit->isRedoAvailable())) {
        return false;
    }
    if (undo) {
        doc.model.UndoStack().undo();
    } else {
        doc.model.UndoStack().redo();
    }
    return true;
}

}  // namespace tavlo
