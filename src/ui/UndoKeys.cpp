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
    const QKeyCombination keys = event.keyCombination();
    const bool undo = keys == (Qt::CTRL | Qt::Key_Z) || keys == (Qt::ALT | Qt::Key_Backspace);
    const bool redo = keys == (Qt::CTRL | Qt::Key_Y) || keys == (Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    if (!undo && !redo) {
        return false;
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(QApplication::focusWidget());
        edit != nullptr && !edit->isReadOnly() &&
        (undo ? edit->isUndoAvailable() : edit->isRedoAvailable())) {
        return false;
    }
    if (undo) {
        doc.UndoStack().undo();
    } else {
        doc.UndoStack().redo();
    }
    return true;
}

}  // namespace tavlo
