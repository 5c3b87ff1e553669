#include "control/TrackCommand.h"

#include <optional>
#include <vector>

#include "document/EditCommands.h"
#include "sequence/ImageDecoding.h"
#include "tracking/BoxOutline.h"
#include "tracking/Tracking.h"

namespace tavlo {

namespace {

// Track reads the Length and Gradient boxes as FIT does, and shows them corrected.
TrackOptions ReadTrackOptions(SegEditor& editor, Prompter& prompter) {
    std::string length = editor.Controls().length;
    std::string gradient = editor.Controls().gradient;
    TrackOptions options;
    options.snap = ReadSnapParameters(length, gradient, prompter);
    editor.SetLengthText(length);
    editor.SetGradientText(gradient);
    return options;
}

}  // namespace

TrackOutcome TrackToNextImage(SegEditor& editor, CtavloDoc& document, Prompter& prompter,
                              const std::function<void()>& beforeEdit, TrackWatch* watch) {
    const int current = document.sequence.currentIndex.load();
    const int next = current + 1;
    if (!document.sequence.sequenceLoaded.load() || next >= document.ImageCount() ||
        document.sequence.currentImage == nullptr) {
        return TrackOutcome::Nothing;
    }
    const SegStore& store = editor.Store();
    SegSelection& selection = editor.Selection();
    selection.FindCurrentObject(current);
    if (selection.ObjectIndex() < 0) {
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

    const SegObject source = store.objects[std::size_t(selection.ObjectIndex())];
    std::optional<FingerSet> fingers;
    if (const int set = store.FindFingerSet(current); set >= 0) {
        fingers = store.fingers[std::size_t(set)];
    }
    const TrackOptions options = ReadTrackOptions(editor, prompter);

    const TrackImage from(document.sequence.currentImage);
    document.NextImage(1);
    if (document.sequence.currentImage == nullptr) {
        return TrackOutcome::Nothing;
    }
    const TrackImage to(document.sequence.currentImage);
    TrackResult result =
        TrackObject(source, fingers ? &*fingers : nullptr, from, to, next, options);
    TrackWatch single;
    if ((watch != nullptr ? *watch : single).Lost(result)) {
        prompter.Message(TrackStoppedMessage(document.sequence.fileNames[std::size_t(next)]));
        return TrackOutcome::Lost;
    }

    // One step: the objects the user agreed to replace go, the tracked one comes, and the
    // fingertips come along where the image has none (or the user agreed to replace them).
    const SegTarget target = editor.Target();
    QUndoCommand* step = NewEditStep("Track");
    int end = int(store.objects.size());
    if (confirmed) {
        for (std::size_t i = 0; i < store.objects.size(); ++i) {
            if (store.objects[i].imageIndex == next) {
                new InsertObjectCommand(target, "Track", int(i), store.objects[i].id.Value(), step);
                --end;
            }
        }
    }
    const std::uint64_t trackedId = result.object.id.Value();
    new InsertObjectCommand(target, "Track", end, std::move(result.object), step);
    if (result.fingers) {
        const int set = store.FindFingerSet(next);
        if (set < 0) {
            new FingerSetCommand(target, "Track", next, int(store.fingers.size()), *result.fingers,
                                 step);
        } else if (confirmed) {
            new FingerSetCommand(target, "Track", next, set, *result.fingers, step);
        }
    }
    if (beforeEdit) {
        beforeEdit();
    }
    editor.Edit(step);
    selection.SelectById(trackedId, 0);
    return TrackOutcome::Tracked;
}

TrackOutcome TrackToKeyframe(SegEditor& editor, CtavloDoc& document, Prompter& prompter) {
    const int current = document.sequence.currentIndex.load();
    if (!document.sequence.sequenceLoaded.load() || document.sequence.currentImage == nullptr) {
        return TrackOutcome::Nothing;
    }
    const SegStore& store = editor.Store();
    const auto objectOn = [&](int image) -> const SegObject* {
        for (const SegObject& object : store.objects) {
            if (object.imageIndex == image) {
                return &object;
            }
        }
        return nullptr;
    };
    const SegObject* here = objectOn(current);
    int keyframe = -1;
    for (int i = current + 2; here != nullptr && i < document.ImageCount(); ++i) {
        if (objectOn(i) != nullptr) {
            keyframe = i;
            break;
        }
    }
    if (keyframe < 0) {
        return TrackOutcome::Nothing;
    }
    // Images between that hold objects of their own keep them, and the runs go on from them,
    // unless the user agrees to have them tracked over.
    bool replace = false;
    for (int i = current + 1; i < keyframe; ++i) {
        if (objectOn(i) != nullptr) {
            replace = prompter.AskYesNo(kReplaceBetweenQuestion);
            break;
        }
    }
    const TrackOptions options = ReadTrackOptions(editor, prompter);

    // The pictures of the run, decoded as the sequence shows them.
    const DecodeOptions decode = document.sequence.CurrentDecodeOptions();
    std::vector<TrackImage> pictures;
    for (int i = current; i <= keyframe; ++i) {
        DecodedImagePtr picture = document.sequence.DecodeFrame(i, decode, nullptr);
        if (!picture) {
            prompter.Message(TrackStoppedMessage(document.sequence.fileNames[std::size_t(i)]));
            return TrackOutcome::Lost;
        }
        pictures.emplace_back(std::move(picture));
    }
    const int span = keyframe - current;
    // Each run: the object it carried to every image between, or none where it was lost.
    const auto run = [&](int first, int step) {
        std::vector<std::optional<SegObject>> carried(std::size_t(span + 1));
        SegObject object = *objectOn(first);
        TrackWatch watch;
        for (int i = first + step; i != first + step * span; i += step) {
            if (const SegObject* own = replace ? nullptr : objectOn(i)) {
                object = *own;
                continue;
            }
            TrackResult result =
                TrackObject(object, nullptr, pictures[std::size_t(i - step - current)],
                            pictures[std::size_t(i - current)], i, options);
            if (watch.Lost(result)) {
                break;
            }
            object = result.object;
            carried[std::size_t(i - current)] = std::move(result.object);
        }
        return carried;
    };
    const auto ahead = run(current, 1);
    const auto back = run(keyframe, -1);

    const SegTarget target = editor.Target();
    QUndoCommand* step = NewEditStep("Track to Keyframe");
    int added = 0;
    int removed = 0;
    for (int i = current + 1; i < keyframe; ++i) {
        const auto& a = ahead[std::size_t(i - current)];
        const auto& b = back[std::size_t(i - current)];
        if ((objectOn(i) != nullptr && !replace) || (!a && !b)) {
            continue;
        }
        // The objects the user agreed to replace go in the same step.
        for (std::size_t k = 0; k < store.objects.size(); ++k) {
            if (store.objects[k].imageIndex == i) {
                new InsertObjectCommand(target, "Track to Keyframe", int(k) - removed,
                                        store.objects[k].id.Value(), step);
                ++removed;
            }
        }
        SegObject blended =
            a && b ? BlendTracked(*a, *b, double(i - current) / double(span)) : (a ? *a : *b);
        blended.imageIndex = i;
        new InsertObjectCommand(target, "Track to Keyframe",
                                int(store.objects.size()) - removed + added, std::move(blended),
                                step);
        ++added;
    }
    if (added == 0) {
        delete step;
        return TrackOutcome::Nothing;
    }
    editor.Edit(step);
    return TrackOutcome::Tracked;
}

TrackRun::TrackRun(SegEditor& editor, CtavloDoc& document, Prompter& prompter)
    : editor_(editor), document_(document), prompter_(prompter) {}

TrackRun::~TrackRun() {
    Finish();
}

TrackOutcome TrackRun::Step() {
    const TrackOutcome outcome = TrackToNextImage(editor_, document_, prompter_, [this] {
        // The run's step opens with its first image: a run that tracks nothing leaves none.
        if (!open_ && editor_.EditedLayer() != nullptr) {
            document_.model.UndoStack().beginMacro("Track");
            open_ = true;
        }
    }, &watch_);
    if (outcome == TrackOutcome::Tracked) {
        ++tracked_;
    }
    return outcome;
}

void TrackRun::Finish() {
    if (!open_) {
        return;
    }
    open_ = false;
    QUndoStack& stack = document_.model.UndoStack();
    stack.endMacro();
    // The step's name counts its images, known only now. The stack names its Undo action
    // when its index moves, so the renamed step is taken back and done again, which moves
    // only the records it placed.
    const std::string text =
        "Track " + std::to_string(tracked_) + (tracked_ == 1 ? " Image" : " Images");
    const_cast<QUndoCommand*>(stack.command(stack.index() - 1))
        ->setText(QString::fromStdString(text));
    stack.undo();
    stack.redo();
}

}  // namespace tavlo
