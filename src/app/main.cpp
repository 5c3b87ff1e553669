#include <cstdio>
#include <memory>

#include <QApplication>
#include <QCommandLineParser>
#include <QSettings>

#include "app/CMainFrame.h"
#include "app/CtavloApp.h"
#include "app/TestHooks.h"
#include "control/AppSettings.h"
#include "resources/Icons.h"
#include "ui/QtPrompter.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavlo"));
    QApplication::setOrganizationName(QString::fromLatin1(tavlo::kSettingsOrganization));
    QApplication::setApplicationVersion(QStringLiteral("0.9"));
    QApplication::setWindowIcon(tavlo::AppIcon());

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tavlo: annotate image sequences for gesture and hand research.\n"
                       "Opening one image makes every file of its type in its directory the "
                       "sequence."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"),
                                 QStringLiteral("An image of the sequence to open, or an "
                                                "annotation file (.txt)."),
                                 QStringLiteral("[file]"));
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
