// Test entry point for the core: Qt's image plugins (used for every picture that is not PNM)
// must be loaded and unloaded under an application object, as the program itself does.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
