#pragma once

#include "control/SegEditor.h"
#include "document/CtavloDoc.h"
#include "platform/Prompter.h"
#include "tracking/BoxOutline.h"

namespace tavlo {

enum class BoxOutcome {
    Added,      // the image has a new object, the outline found in the box
    Cancelled,  // the user kept the image's own object
    Nothing,    // no picture, or nothing found in the box
};

// The Layer 1/2 window's Box mode: the outline found in `box` (two opposite corners in the
// coordinates of contour points) on the current image becomes the image's object, with a point
// about every 10 pixels, snapped as FIT snaps with the Length and Gradient boxes read (and
// corrected) as FIT reads them. An object the image already has is replaced only after the
// question Copy asks. One step on the undo stack: "Outline from Box".
BoxOutcome AddObjectFromBox(SegEditor& editor, CtavloDoc& document, Prompter& prompter,
                            const PixelBox& box);

}  // namespace tavlo
