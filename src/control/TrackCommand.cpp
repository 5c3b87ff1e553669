#include "control/TrackCommand.h"

#include <optional>

#include "document/EditCommands.h"
#include "tracking/Tracking.h"

namespace tavlo {

TrackOutcome TrackToNextImage(SegEditor& editor, CtavloDoc& document, Prompter& prompter) {
    const int current = document.currentIndex.load();
    const int next = current + 1;
    if (!document.sequenceLoaded.load() || next >= document.ImageCount() ||
        document.currentImage == nullptr) {
        return TrackOutcome::Nothing;
    }
    SegStore& store = editor.Store();
    SegSelection& selection = editor.Selection();
    selection.FindCurrentObject(current);
    if (selection.currentObject < 0) {
        return TrackOutcome::Nothing;
    }
    bool confirmed = false;
    bool cancelled = false;
    for (const SegObject& object : store.objects) {
        if (object.imageIndex == next) {
            // Every object of that image is asked about, even after a Cancel, as Copy does.
            if (prompter.AskOkCancel(kObjectWillBeDeletedQuestion)) {
                confirmed = true;
            } else {
                cancelled = true;
            }
        }
    }
    if (cancelled) {
        return TrackOutcome::Cancelled;
    }

    const SegObject source = store.objects[std::size_t(selection.currentObject)];
    std::optional<FingerSet> fingers;
    if (const int set = store.FindFingerSet(current); set >= 0) {
        fingers = store.fingers[std::size_t(set)];
    }
    std::string length = editor.Controls().length;
    std::string gradient = editor.Controls().gradient;
    TrackOptions options;
    options.snap = ReadSnapParameters(length, gradient, prompter);
    editor.SetLengthText(length);
    editor.SetGradientText(gradient);

    // The two images' records as they were, for the undo step the Track becomes.
    SegImageState before = CaptureImageState(store, {current, next});
    const TrackImage from(document.currentImage);
    document.NextImage(1);
    if (document.currentImage == nullptr) {
        return TrackOutcome::Nothing;
    }
    const TrackImage to(document.currentImage);
    TrackResult result =
        TrackObject(source, fingers ? &*fingers : nullptr, from, to, next, options);

    if (confirmed) {
        std::erase_if(store.objects, [next](const SegObject& o) { return o.imageIndex == next; });
    }
    store.objects.push_back(std::move(result.object));
    selection.currentObject = int(store.objects.size()) - 1;
    selection.currentContour = -1;
    selection.currentPoint = -1;
    if (result.fingers) {
        const int set = store.FindFingerSet(next);
        if (set < 0) {
            store.fingers.push_back(*result.fingers);
        } else if (confirmed) {
            store.fingers[std::size_t(set)] = *result.fingers;
        }
    }
    if (Layer* layer = editor.EditedLayer()) {
        SegImageState after = CaptureImageState(store, {current, next});
        document.PushEdit(
            new ChangeImageCommand(document, *layer, "Track", std::move(before), std::move(after)));
    }
    return TrackOutcome::Tracked;
}

}  // namespace tavlo
