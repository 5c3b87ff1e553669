/*
 * Runs gesture layer windows on a document without a main window, with WindowHost and the frame
 * hooks standing in for the frame. OpenSequence must come first, since AddLayer and StepTo use the
 * document it creates. Changes the document reports pass through WindowHost to the matching
 * window, while the hooks record what the windows ask of the frame.
 */
#include "Layer3Fixture.h"

#include <cstdio>

#include <QTest>
#include <QWheelEvent>

namespace tavlo::test {

int TopValue(int index) {
    // For indexes from 0 the top stays within 10 to 129 and the bottom within 131 to 250, so the
    // top is always darker. Index 3 gives 31 and 229. Values repeat only after 120 images.
    return 10 + (index * 7) % 120;
}
int BottomValue(int index) {
    return 250 - (index * 7) % 120;
}

void WriteNumberedSequence(const TempDir& dir, int count, int width, int height) {
    for (int i = 0; i < count; ++i) {
        std::vector<int> samples;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                samples.push_back(y < height / 2 ? TopValue(i) : BottomValue(i));
            }
        }
        char name[32];
        std::snprintf(name, sizeof name, "img%04d.pgm", i);
        dir.Write(name, MakePGM(width, height, 255, samples));
    }
}

void Layer3Test::WindowHost::LayerChanged(const Layer& layer) {
    for (const std::unique_ptr<CAnnotateGestDlg>& window : test_.layers_) {
        if (&window->GetLayer() == &layer) {
            window->LayerChanged();
        }
    }
}

void Layer3Test::WindowHost::ListsChanged() {
    if (test_.listsChanged_) {
        test_.listsChanged_();
    }
}

Layer3Test::~Layer3Test() {
    // The windows were built on the document and its layers, so they go before it.
    layers_.clear();
    if (doc_) {
        doc_->StopLoader();
    }
    doc_.reset();
}

void Layer3Test::OpenSequence(int count, int index, bool loader) {
    doc_ = std::make_unique<CtavloDoc>(prompter_, &host_, loader);
    doc_->sequence.bayerPattern = 0;  // plain grey pictures: what is written is what is shown
    WriteNumberedSequence(dir_, count);
    char name[32];
    std::snprintf(name, sizeof name, "img%04d.pgm", index);
    ASSERT_TRUE(doc_->OnOpenDocument((dir_.Path() / name).string()));
}

CAnnotateGestDlg& Layer3Test::AddLayer(const QString& placeholder) {
    CAnnotateGestDlg::FrameHooks hooks;
    hooks.isPlaying = [this] { return playing_; };
    hooks.stopPlayback = [this] { ++stopCalls_; };
    hooks.wheel = [this](const QWheelEvent& event) {
        wheelDeltas_.push_back(event.angleDelta().y());
    };
    Layer* data = doc_->model.AddLayer(LayerType::Gestures, "");
    layers_.push_back(
        std::make_unique<CAnnotateGestDlg>(*doc_, *data, prompter_, hooks, placeholder));
    // The vector holds pointers, so this reference survives later AddLayer calls.
    CAnnotateGestDlg& layer = *layers_.back();
    layer.show();
    // ASSERT_TRUE cannot be used in a function that returns a value.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&layer));
    Painted(layer);
    doc_->model.SetCurrentLayer(data);
    return layer;
}

QImage Layer3Test::Painted(CAnnotateGestDlg& layer) {
    return layer.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void Layer3Test::StepTo(int index) {
    // NextImage takes a relative step: going from image 5 to 2 passes -3.
    doc_->NextImage(index - doc_->sequence.currentIndex);
}

}  // namespace tavlo::test
