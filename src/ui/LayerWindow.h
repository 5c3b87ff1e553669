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

  protected:
    LayerWindow() = default;
};

}  // namespace tavlo
