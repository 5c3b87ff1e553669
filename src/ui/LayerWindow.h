#pragma once

class QDialog;

namespace tavlo {

class Layer;

// What the main window asks of a layer window, whichever its type: the window shows one layer
// of the document and follows the document's reports about it.
class LayerWindow {
  public:
    virtual ~LayerWindow() = default;
    LayerWindow(const LayerWindow&) = delete;
    LayerWindow& operator=(const LayerWindow&) = delete;

    virtual QDialog& Dialog() = 0;
    virtual const Layer& ShownLayer() const = 0;
    // The document reported a change of the layer: take its title and visibility, drop any
    // position into its records that no longer names one, repaint.
    virtual void LayerChanged() = 0;
    // The picture or the current image changed: repaint.
    virtual void RequestRepaint() = 0;
    // Ends a run of steps the window is making on its own (Track's Shift+T), keeping what it
    // did as its one step, as Escape does. The main window calls it before any command acts:
    // an open, an exit or an undo must find the run's step closed on the history, not open
    // under them (and the open must see the run's changes to ask about saving them).
    virtual void EndRun() {}

  protected:
    LayerWindow() = default;
};

}  // namespace tavlo
