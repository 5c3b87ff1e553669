// Test entry point for the core: Qt's image plugins (used for every picture that is not PNM)
// must be loaded and unloaded under an application object, as the program itself does.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    // Videos opened by the tests keep their index cache in a folder of this run, never in the
    // user's cache.
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
