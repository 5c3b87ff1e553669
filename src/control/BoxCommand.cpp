/*
 * Finds an outline in the box first, then asks about the objects it would replace, and only then
 * builds one undo step that removes them and adds the new one. Each early return comes before that
 * step is built, so the undo stack gets either the whole replacement or nothing.
 */
#include "control/BoxCommand.h"

#include "document/EditCommands.h"

namespace tavlo {

BoxOutcome AddObjectFromBox(SegEditor& editor, CtavloDoc& document, Prompter& prompter,
                            const PixelBox& box) {
    const int current = document.sequence.currentIndex.load();
    const DecodedImagePtr picture = document.sequence.currentImage;
    if (picture == nullptr) {
        return BoxOutcome::Nothing;
    }
    std::string length = editor.Controls().length;
    std::string gradient = editor.Controls().gradient;
    const SnapParameters snap = ReadSnapParameters(length, gradient, prompter);
    // The corrected texts go back to the boxes before the search, so they stay there even when no
    // outline is found or the user cancels.
    editor.SetLengthText(length);
    editor.SetGradientText(gradient);
    std::optional<SegObject> object = ObjectFromBox(picture, box, current, snap);
    if (!object) {
        return BoxOutcome::Nothing;
    }
    const SegStore& store = editor.Store();
    bool cancelled = false;
    for (const SegObject& existing : store.objects) {
        // Every object of the image is asked about, even after a Cancel, as Copy does.
        if (existing.imageIndex == current && !prompter.AskOkCancel(kObjectWillBeDeletedQuestion)) {
            cancelled = true;
        }
    }
    if (cancelled) {
        return BoxOutcome::Cancelled;
    }
    const SegTarget target = editor.Target();
    QUndoCommand* step = NewEditStep("Outline from Box");
    // Counts down to the number of objects left after the removals, which is where the new one is
    // appended: of 5 objects with 1 on this image, it ends at 4.
    int end = int(store.objects.size());
    for (std::size_t i = 0; i < store.objects.size(); ++i) {
        if (store.objects[i].imageIndex == current) {
            new InsertObjectCommand(target, "Outline from Box", int(i),
                                    store.objects[i].id.Value(), step);
            --end;
        }
    }
    // Taken before the object is moved into its command, since the selection below still needs it.
    const std::uint64_t id = object->id.Value();
    new InsertObjectCommand(target, "Outline from Box", end, std::move(*object), step);
    editor.Edit(step);
    editor.Selection().SelectById(id, 0);
    return BoxOutcome::Added;
}

}  // namespace tavlo
