#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SegTestImages.h"
#include "control/SegEditor.h"
#include "document/CtavloDoc.h"
#include "platform/Prompter.h"

namespace tavlo::test {

// A document over four small images, without windows or files: layers are the document's own,
// and each segmentation layer is edited through an editor as its window would.
class UndoFixture {
  public:
    static constexpr int kW = 60;
    static constexpr int kH = 50;

    UndoFixture() {
        doc.SetHost(&host);
        doc.sequence.sequenceDir = "/seq/";
        doc.sequence.fileNames = {"a.pgm", "b.pgm", "c.pgm", "d.pgm"};
        doc.sequence.imageType = "pgm";
        Show(0);
    }

    // Edges every 8 pixels, so that snapping moves points.
    static int Level(int x, int y) { return ((x / 8 + y / 8) % 2) != 0 ? 200 : 40; }

    void Show(int index) {
        doc.sequence.currentIndex = index;
        doc.sequence.currentImage = GreyPicture(kW, kH, Level);
    }

    // The editor of `layer`, attached to it anew (a layer an undo dropped may be replaced by
    // another at the same address), repainted as the window would before an input.
    SegEditor& Editor(const Layer* layer) {
        std::unique_ptr<SegEditor>& editor = editors[layer];
        if (!editor) {
            editor = std::make_unique<SegEditor>(doc, prompter);
        }
        editor->SetLayer(layer);
        editor->Repaint(300, 260);
        return *editor;
    }
    DialogPoint At(SegEditor& editor, int x, int y) { return editor.View().ImageToDisplay(x, y); }
    std::string Text() const { return doc.FormatAnnotations(); }

    // Tells each layer's editor of a change of its records, as the window showing it does.
    class EditorsHost : public DocumentHost {
      public:
        explicit EditorsHost(UndoFixture& fixture) : fixture_(fixture) {}
        void LayerChanged(const Layer& layer) override {
            const auto it = fixture_.editors.find(&layer);
            if (it != fixture_.editors.end() && it->second) {
                it->second->RecordsChanged();
            }
        }

      private:
        UndoFixture& fixture_;
    };

    RecordingPrompter prompter;
    CtavloDoc doc{prompter, nullptr, false};
    std::map<const Layer*, std::unique_ptr<SegEditor>> editors;
    EditorsHost host{*this};
};

}  // namespace tavlo::test
