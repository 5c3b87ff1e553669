#pragma once

#include "control/SegEditor.h"
#include "document/CtavloDoc.h"
#include "platform/Prompter.h"

namespace tavlo {

enum class TrackOutcome {
    Tracked,    // the object was carried to the next image, which is now the current one
    Cancelled,  // the user kept the next image's own object
    Nothing,    // no object here, no next image, or no picture to track on
};

// The Layer 1/2 window's Track: carries the current image's object (and its fingertips, when
// the image has a set) to the next image, with the Length and Gradient boxes read (and
// corrected) as FIT reads them, and steps the document there. An object the next image already
// has is replaced only after the question Copy asks, once per object; Cancel leaves everything
// as it was. The last image has no next image: Track never wraps round to the first. With the
// editor on a layer of the document, each Track is one step on the undo stack ("Track"), whose
// undo gives both images back their records.
TrackOutcome TrackToNextImage(SegEditor& editor, CtavloDoc& document, Prompter& prompter);

}  // namespace tavlo
