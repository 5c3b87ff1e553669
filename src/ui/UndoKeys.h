#pragma once

class QKeyEvent;

namespace tavlo {

class CtavloDoc;

// Ctrl+Z and Alt+Backspace undo, Ctrl+Y and Ctrl+Shift+Z redo the document's last edit from
// whichever layer window has the focus, so that its text boxes do not swallow them. A text box
// the user is typing in keeps them for its own text while it has something to undo or redo.
// Returns whether the key was taken.
bool ForwardUndoKeys(CtavloDoc& doc, const QKeyEvent& event);

}  // namespace tavlo
