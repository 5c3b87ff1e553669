#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QSettings>

#include "app/CMainFrame.h"
#include "app/CtavloApp.h"
#include "app/TestHooks.h"
#include "control/AppSettings.h"
#include "control/DataFiles.h"
#include "control/HelpFile.h"
#include "resources/Icons.h"
#include "ui/QtPrompter.h"

namespace {

// `tavlo --data-paths`: where this program finds the files it reads at run time, so that a
// packager or a test can see that an installed copy finds them.
void PrintDataPaths() {
    const std::filesystem::path program =
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    const std::filesystem::path guide = tavlo::FindUserGuide(program);
    const std::filesystem::path placeholder = tavlo::FindPlaceholderPicture(program);
    std::error_code ec;
    std::printf("user guide: %s\n", guide.empty() ? "(none)" : guide.c_str());
    std::printf("no-thumbnail picture: %s\n",
                std::filesystem::is_regular_file(placeholder, ec) ? placeholder.c_str() : "(none)");
}

}  // namespace

int main(int argc, char* argv[]) {
    // Set before any application object exists: --help and --version print them.
    QCoreApplication::setApplicationName(QStringLiteral("Tavlo"));
    QCoreApplication::setOrganizationName(QString::fromLatin1(tavlo::kSettingsOrganization));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVLO_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tavlo: annotate image sequences for gesture and hand research.\n"
                       "Opening one image makes every file of its type in its directory the "
                       "sequence."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption dataPaths(
        QStringLiteral("data-paths"),
        QStringLiteral("Prints where the user guide and the no-thumbnail picture are found."));
    parser.addOption(dataPaths);
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("An image of the sequence to open, or an "
                                                "annotation file (.txt)."),
                                 QStringLiteral("[file]"));

    // The options that only print are answered without a display, over SSH as well as in the
    // build, which writes the manual page from --help: a QApplication would need a windowing
    // system first. Anything else, Qt's own options included, goes to the QApplication below.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    if (parser.parse(arguments) &&
        (parser.isSet(help) || parser.isSet(version) || parser.isSet(dataPaths))) {
        QCoreApplication core(argc, argv);
        parser.process(core);  // prints and exits for --help and --version
        PrintDataPaths();
        return 0;
    }

    QApplication application(argc, argv);
    QApplication::setWindowIcon(tavlo::AppIcon());
    parser.process(application);
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        std::fprintf(stderr, "tavlo: give at most one file to open (see --help)\n");
        return 2;
    }

    QSettings settings(QString::fromLatin1(tavlo::kSettingsOrganization),
                       QString::fromLatin1(tavlo::kSettingsApplication));
    tavlo::QtPrompter boxes;
    const std::unique_ptr<tavlo::Prompter> scripted = tavlo::ScriptedPrompterFromEnvironment();
    tavlo::Prompter& prompter = scripted ? *scripted : boxes;
    tavlo::CtavloApp theApp(settings, prompter);
    if (!theApp.InitInstance(files.isEmpty() ? QString() : files.front())) {
        return 1;
    }
    boxes.SetParentWindow(&theApp.MainFrame());
    theApp.MainFrame().SetEndProgram([] { QCoreApplication::quit(); });
    tavlo::QueueTestActions(theApp);
    return application.exec();
}
