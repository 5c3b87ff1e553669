#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QString>

#include "document/CtavloDoc.h"
#include "platform/Prompter.h"
#include "support/TestFiles.h"
#include "ui/CAnnotateGestDlg.h"

namespace tavlo::test {

// Image i of the test sequences: its top half has the sample value TopValue(i), its bottom
// half BottomValue(i), so that a painted thumbnail tells which image it shows and which way up.
int TopValue(int index);
int BottomValue(int index);
// Writes `count` such PGM pictures of `width` x `height` as img0000.pgm ... into `dir`.
void WriteNumberedSequence(const TempDir& dir, int count, int width = 16, int height = 12);

// A document of its own (no main window) and Layer 3 windows on it, with the main window's
// playback state and wheel handling recorded.
class Layer3Test : public testing::Test {
  protected:
    ~Layer3Test() override;

    // Opens image `index` of `count` pictures. Without the loader thread only the images
    // waited for (the opened one, stepped-to ones) are in the buffer.
    void OpenSequence(int count, int index, bool loader = false);
    // A new Layer 3, shown and painted once, made the current layer as the document would.
    CAnnotateGestDlg& AddLayer(
        const QString& placeholder = CAnnotateGestDlg::DefaultPlaceholderPath());
    // What the window paints (the whole client area).
    static QImage Painted(CAnnotateGestDlg& layer);
    // Moves the document to `index` without the viewer or layers being told.
    void StepTo(int index);

    // The main window's part in the flow of changes: the document's reports about a layer
    // reach the window showing it.
    class WindowHost : public DocumentHost {
      public:
        explicit WindowHost(Layer3Test& test) : test_(test) {}
        void LayerChanged(const Layer& layer) override;
        void ListsChanged() override;

      private:
        Layer3Test& test_;
    };

    TempDir dir_;
    RecordingPrompter prompter_;
    WindowHost host_{*this};
    std::unique_ptr<CtavloDoc> doc_;
    std::vector<std::unique_ptr<CAnnotateGestDlg>> layers_;
    // What the main window does when the document's lists change: the listers show them anew.
    std::function<void()> listsChanged_;
    bool playing_ = false;
    int stopCalls_ = 0;
    std::vector<int> wheelDeltas_;
};

}  // namespace tavlo::test
