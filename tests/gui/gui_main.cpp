#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <QApplication>

int main(int argc, char** argv) {
    // The widgets are driven without a display, whatever the environment says; the offscreen
    // platform's own options (a file of screens) are kept.
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("offscreen"))) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Videos opened by the tests keep their index cache in a folder of this run, never in the
    // user's cache.
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
