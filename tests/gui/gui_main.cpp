#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    // The widgets are driven without a display, whatever the environment says.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
