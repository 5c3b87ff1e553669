#pragma once

#include <functional>
#include <string>

#include "control/SegEditor.h"
#include "document/CtavloDoc.h"
#include "platform/Prompter.h"
#include "tracking/Tracking.h"

namespace tavlo {

inline constexpr const char* kReplaceBetweenQuestion =
    "Images between already hold objects. Replace them with the tracked ones?";

enum class TrackOutcome {
    Tracked,    // the object was carried to the next image, which is now the current one
    Cancelled,  // the user kept the next image's own object
    Nothing,    // no object here, no next image, or no picture to track on
    Lost,       // the outline could not be followed: the next image, now current, is left empty
};


// The Layer 1/2 window's Track: carries the current image's object (and its fingertips, when
// the image has a set) to the next image, with the Length and Gradient boxes read (and
// corrected) as FIT reads them, and steps the document there. An object the next image already
// has is replaced only after the question Copy asks, once per object; Cancel leaves everything
// as it was. The last image has no next image: Track never wraps round to the first. With the
// editor on a layer of the document, each Track is one step on the undo stack ("Track"), whose
// undo gives both images back their records.
// Where the outline could not be followed (a contour that would cross itself, most points
// lost by the flow with no segmented outline to hold them, or a round trip of the flow far
// above the run's own: TrackWatch), nothing is changed but the current image, and the prompter
// shows TrackStoppedMessage. `beforeEdit`, when given, runs just before
// the step goes onto the undo stack.
// `watch`, when given, is the run's: a step whose round trip lies far above the run's earlier
// steps' stops the run there too (TrackWatch).
TrackOutcome TrackToNextImage(SegEditor& editor, CtavloDoc& document, Prompter& prompter,
                              const std::function<void()>& beforeEdit = {},
                              TrackWatch* watch = nullptr);

// Track to Keyframe (Ctrl+T): when a later image already holds an object (the next such image
// is the keyframe), the images between get the blend of a run forward from the current image
// and one backward from the keyframe, each weighted by its place between them, so that one
// correction on either end carries through the run. The keyframe is the first image from the
// one after next on that holds an object: the next image is always tracked over, since next to
// the current image there is nothing to fill. So the next image may hold an object between the
// two: the prompter then asks kReplaceBetweenQuestion; Yes replaces its objects with the blend,
// in the same step, No leaves them alone (the runs go on from them). One step on the undo stack
// ("Track to Keyframe"); the current image stays. Nothing without an object here or a keyframe
// ahead.
TrackOutcome TrackToKeyframe(SegEditor& editor, CtavloDoc& document, Prompter& prompter);

// A run of Track steps (Shift+T): all its steps are one step on the undo stack, "Track N
// Images", however the run ends (the last image, a lost outline, Escape between two steps).
class TrackRun {
  public:
    TrackRun(SegEditor& editor, CtavloDoc& document, Prompter& prompter);
    ~TrackRun();
    TrackRun(const TrackRun&) = delete;
    TrackRun& operator=(const TrackRun&) = delete;
    TrackOutcome Step();
    // Closes the run's step; a run that tracked nothing leaves no step.
    void Finish();
    int Tracked() const { return tracked_; }

  private:
    SegEditor& editor_;
    CtavloDoc& document_;
    Prompter& prompter_;
    TrackWatch watch_;
    bool open_ = false;
    int tracked_ = 0;
};

}  // namespace tavlo
