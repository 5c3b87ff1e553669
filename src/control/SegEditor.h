#pragma once

#include <array>
#include <string>

#include <QObject>

#include "document/CtavloDoc.h"
#include "document/EditCommands.h"
#include "platform/Prompter.h"
#include "segmentation/ContourCurve.h"
#include "segmentation/EdgeSnap.h"
#include "segmentation/SegMask.h"
#include "segmentation/SegPaint.h"
#include "segmentation/SegRecords.h"
#include "segmentation/SegView.h"

namespace tavlo {

inline constexpr const char* kCreateFirstSegmentMessage =
    "Create first segment before the contour is created.";
inline constexpr const char* kObjectWillBeDeletedQuestion = "Current object will be deleted!";

// Box: a rectangle dragged on the picture becomes an object (control/BoxCommand); the window
// handles that drag and gives the editor no presses.
enum class MouseMode { SelIns, Modify, Box };

// How the dialog is to be redrawn after a command.
enum class Redraw {
    None,
    Erase,    // invalidate the whole dialog, erasing the background
    NoErase,  // invalidate without erasing (point drag)
};

enum class SegKey { Space, PageUp, PageDown, Left, Up, Right, Down, Delete, Other };

struct SegKeyResult {
    bool passOn = false;  // the dialog's own key handling still sees the key
    Redraw redraw = Redraw::None;
};

// What the dialog's controls show. The widget copies these into its controls after every call
// and hands typed text back with the Set...Text calls.
struct SegControls {
    std::string modeLabel = "Mouse: Sel/Ins";
    std::string smooth = "4.0";
    std::string gradient = "7";
    std::string length = "20";
    std::string energy;
    std::string contourCounter = "Contours: ";
    std::string pointCounter = "Points: ";
    bool median = false;
    bool fit = false;
    bool undo = false;
    bool inner = false;
    bool outer = false;
    bool show = false;
    bool setTips = false;
    bool deleteTips = false;
    std::array<bool, kFingerCount> fingers{};
};

// The segmentation layer without its window: records, view, working copy, the editing commands
// and the repaint's draw list. The dialog turns input into these calls and paints what Repaint
// returns. All calls come from the GUI thread.
class SegEditor {
  public:
    SegEditor(CtavloDoc& document, Prompter& prompter);
    ~SegEditor();
    SegEditor(const SegEditor&) = delete;
    SegEditor& operator=(const SegEditor&) = delete;

    // The layer whose records the editor edits: its store is then the layer's, and every edit
    // becomes a command on the document's undo stack. Without one (until it is set) the editor
    // works on a store of its own and keeps no history.
    void SetLayer(const Layer* layer);
    // The layer set with SetLayer; null while the editor works on a store of its own.
    const Layer* EditedLayer() const { return layer_; }
    // The records edited, to read: edits go through the commands.
    const SegStore& Store() const { return *store_; }
    // The editor's own records, used while it has no layer (tools and tests fill them).
    SegStore& OwnStore() { return ownStore_; }
    // The window's selection in the records: current object, contour and point, the first
    // segment, the snapshot the Undo box restores.
    SegSelection& Selection() { return sel_; }
    const SegSelection& Selection() const { return sel_; }
    SegView& View() { return view_; }
    const SegView& View() const { return view_; }
    const SegControls& Controls() const { return controls_; }
    MouseMode Mode() const { return mode_; }

    // Text typed into the edit boxes.
    void SetSmoothText(const std::string& text) { controls_.smooth = text; }
    void SetGradientText(const std::string& text) { controls_.gradient = text; }
    void SetLengthText(const std::string& text) { controls_.length = text; }

    // The repaint: checks for a new image (new working copy, cleared selection, fresh undo
    // snapshot), finds the current object, sets the counters and the Energy box and returns
    // what to draw. windowWidth x windowHeight is the dialog's outer size, frame included. The
    // list is the editor's own, refilled by every repaint so that its storage is reused: it
    // stays valid until the next Repaint.
    const SegDrawList& Repaint(int windowWidth, int windowHeight);

    // Mouse, in dialog client coordinates.
    Redraw LeftPress(int px, int py);
    Redraw MouseMove(int px, int py);
    Redraw LeftRelease(int px, int py);
    Redraw RightPress(int px, int py);
    // Mouse moved with the right button held: the picture follows it.
    Redraw RightMove(int px, int py);
    Redraw RightRelease(int px, int py);
    // The wheel steps through the images as it does everywhere else in the program (zero or
    // up: next); with Ctrl it zooms one step around the pointer at (px, py).
    Redraw Wheel(int delta);
    Redraw ZoomWheel(int delta, int px, int py);
    SegKeyResult KeyDown(SegKey key);

    // Buttons. `checked` is the check box's state after the click has toggled it.
    Redraw SelIns();
    Redraw Modify();
    Redraw Box();
    Redraw MedianClicked(bool checked);
    Redraw FitClicked();
    Redraw UndoClicked();
    Redraw Add();
    Redraw DeleteContour();
    Redraw Copy();
    Redraw DeletePoint();
    Redraw MainPoint(int mark);
    Redraw InnerClicked();
    Redraw OuterClicked();
    Redraw ZoomIn();
    Redraw ZoomOut();
    Redraw Next();
    Redraw Previous();
    Redraw ShowClicked(bool checked);
    Redraw SetTipsClicked(bool checked);
    Redraw DeleteTipsClicked(bool checked);
    Redraw FingerClicked(int finger);
    // The layer's name and the text of its person/modality entry name the files.
    Redraw SaveMask(const std::string& layerName, const std::string& personName);
    Redraw SaveAll(const std::string& layerName, const std::string& personName);

    // The layer's records changed under the editor (an undo or redo, an edit from elsewhere):
    // a current object, contour or point that no longer exists is dropped, so that nothing
    // acts on a position that now names nothing or something else.
    Redraw RecordsChanged();

    // Snaps one point with the Length and Gradient boxes read (and corrected) now.
    void SnapPoint(Contour& contour, int index);

    // Where the editor's commands act: the edited layer's records, or its own.
    SegTarget Target();
    // Runs an edit: pushed onto the document's undo stack when a layer is edited (the stack
    // runs it), run at once and forgotten on a store of the editor's own. Takes the command.
    void Edit(QUndoCommand* command);

  private:
    Redraw Press(int px, int py);
    int CurrentIndex() const { return document_.sequence.currentIndex.load(); }
    int HitTest(int px, int py);
    void UpdateCounters();
    void MoveDraggedPoint(int px, int py);
    MaskSaveTarget MaskTarget(const std::string& layerName, const std::string& personName) const;
    void SetInnerOuter(bool inner);

    void SetInner(const char* text, bool inner);

    CtavloDoc& document_;
    Prompter& prompter_;
    const Layer* layer_ = nullptr;
    SegStore ownStore_;
    const SegStore* store_ = &ownStore_;
    SegSelection sel_{ownStore_};
    SegView view_;
    SegControls controls_;
    MouseMode mode_ = MouseMode::SelIns;
    bool dragging_ = false;
    DialogPoint dragLast_;
    // The dragged point, by identity, and the drag's number: its moves merge into one step.
    PointAddress dragPoint_;
    int dragSerial_ = 0;
    // Set while the editor's own command runs, whose report of the change it does not need.
    bool ownEdit_ = false;
    QMetaObject::Connection historyWatch_;

    // A contour's curve as last computed, with what it was computed from. The curve is a pure
    // function of the dialog positions and the step, and most repaints (a neighbour decoded, a
    // point of another contour dragged) change neither, so it is recomputed only when they
    // differ. Any pair is consistent, the empty start included.
    struct CachedCurve {
        std::vector<ImagePoint> positions;
        float step = 0.0f;
        std::vector<ImagePoint> curve;
    };
    // The curve through `positions` for contour `index`, computed or as cached; `positions` may
    // be left holding other values.
    const std::vector<ImagePoint>& CurveOfContour(std::size_t index,
                                                  std::vector<ImagePoint>& positions, float step);

    // The repaint's output and working storage, kept between repaints.
    SegDrawList drawList_;
    CurveWorkspace curveWorkspace_;
    std::vector<ImagePoint> curvePositions_;  // the contour being painted
    std::vector<CachedCurve> curves_;         // by contour index
};

}  // namespace tavlo
