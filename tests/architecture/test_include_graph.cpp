// The folders under src/ depend on each other one way only, and nothing below the windows
// includes a widget header. Every include of one of our folders, quoted or in angle brackets,
// is checked against the table below; a new folder has to be placed in the table before its
// files may include anything.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <QLibraryInfo>

#include <gtest/gtest.h>

#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

using Graph = std::map<std::string, std::set<std::string>>;

// Folder -> the folders its files may include besides their own.
Graph AllowedEdges() {
    const std::set<std::string> records = {"platform", "resources", "sequence",
                                           "lists",    "layers",    "segmentation"};
    std::set<std::string> withFiles = records;
    withFiles.insert("annotation");
    std::set<std::string> withDocument = withFiles;
    withDocument.insert("document");
    // The tracker is a rule on segmentation records, kept in a folder of its own because it is
    // the only code that sees OpenCV; nothing below the document uses it.
    withDocument.insert("tracking");
    std::set<std::string> withControl = withDocument;
    withControl.insert("control");
    std::set<std::string> withUi = withControl;
    withUi.insert("ui");
    return {
        {"platform", {}},
        {"resources", {}},
        {"sequence", {"platform"}},
        {"lists", {"platform", "sequence"}},
        {"layers", {"platform", "resources", "sequence", "lists"}},
        {"segmentation", {"platform", "resources", "sequence"}},
        {"tracking", {"platform", "resources", "sequence", "segmentation"}},
        {"annotation", records},
        {"document", withFiles},
        {"control", withDocument},
        {"ui", withControl},
        {"app", withUi},
        {"cli", withDocument},
    };
}

// Folders whose files are windows; every other folder is core and links no widget.
const std::set<std::string> kWindowFolders = {"ui", "app"};

std::set<std::string> WidgetHeaders() {
    std::set<std::string> names;
    const fs::path dir =
        fs::path(QLibraryInfo::path(QLibraryInfo::HeadersPath).toStdString()) / "QtWidgets";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// One line per include that breaks the graph: "<file>: <include> (<from> -> <to>)", files
// relative to `root` in sorted order.
std::vector<std::string> Violations(const fs::path& root, const Graph& allowed,
                                    const std::set<std::string>& widgetHeaders) {
    static const std::regex quoted(R"re(^\s*#\s*include\s*"([^"]+)")re");
    static const std::regex angled(R"re(^\s*#\s*include\s*<([^>]+)>)re");
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) {
            files.push_back(fs::relative(entry.path(), root));
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> found;
    for (const fs::path& file : files) {
        const std::string from = file.begin()->string();
        const auto edges = allowed.find(from);
        std::ifstream in(root / file);
        std::string line;
        std::smatch match;
        // The folder an include names, when it is one of ours: angle brackets are no way
        // around the graph.
        const auto ownFolder = [&](const std::string& target) -> std::string {
            const auto slash = target.find('/');
            const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash);
            return allowed.contains(folder) ? folder : "";
        };
        const auto check = [&](const std::string& to, const std::string& shown) {
            if (to != from && (edges == allowed.end() || !edges->second.contains(to))) {
                found.push_back(file.string() + ": " + shown + " (" + from + " -> " + to + ")");
            }
        };
        while (std::getline(in, line)) {
            if (std::regex_search(line, match, quoted)) {
                const std::string target = match[1].str();
                const auto slash = target.find('/');
                if (slash != std::string::npos) {
                    check(target.substr(0, slash), target);
                }
            } else if (std::regex_search(line, match, angled) &&
                       !ownFolder(match[1].str()).empty()) {
                check(ownFolder(match[1].str()), "<" + match[1].str() + ">");
            } else if (std::regex_search(line, match, angled) && !kWindowFolders.contains(from)) {
                std::string header = match[1].str();
                if (header.starts_with("QtWidgets/")) {
                    header = header.substr(10);
                }
                if (widgetHeaders.contains(header)) {
                    found.push_back(file.string() + ": <" + match[1].str() + "> (" + from +
                                    " -> widgets)");
                }
            }
        }
    }
    return found;
}

TEST(IncludeGraph, SourceTreeFollowsTheGraph) {
    const std::set<std::string> widgets = WidgetHeaders();
    ASSERT_TRUE(widgets.contains("QDialog")) << "Qt's widget headers were not found";
    EXPECT_EQ(Violations(TAVLO_SOURCE_DIR, AllowedEdges(), widgets), std::vector<std::string>{});
}

TEST(IncludeGraph, ReportsEveryEdgeAgainstTheGraph) {
    tavlo::test::TempDir dir;
    for (const char* folder :
         {"platform", "sequence", "document", "ui", "newfolder", "lists", "app"}) {
        fs::create_directory(dir.Path() / folder);
    }
    dir.Write("platform/A.h", "#include <string>\n#include \"platform/B.h\"\n");
    dir.Write("sequence/S.h", "#include \"platform/A.h\"\n#include \"document/D.h\"\n"
                              "#include <platform/B.h>\n#include <document/E.h>\n");
    dir.Write("document/D.cpp", "  #  include \"ui/W.h\"\n#include <QDialog>\n#include <QImage>\n");
    dir.Write("ui/W.h", "#include <QDialog>\n#include \"app/M.h\"\n#include \"document/D.h\"\n");
    dir.Write("newfolder/N.h", "#include \"platform/A.h\"\n#include \"newfolder/O.h\"\n");
    dir.Write("lists/L.h", "#include <QtWidgets/QLabel>\n// #include \"app/M.h\" in prose\n");
    dir.Write("app/notes.txt", "#include \"app/x\"\n");
    const std::vector<std::string> expected = {
        "document/D.cpp: ui/W.h (document -> ui)",
        "document/D.cpp: <QDialog> (document -> widgets)",
        "lists/L.h: <QtWidgets/QLabel> (lists -> widgets)",
        "newfolder/N.h: platform/A.h (newfolder -> platform)",
        "sequence/S.h: document/D.h (sequence -> document)",
        "sequence/S.h: <document/E.h> (sequence -> document)",
        "ui/W.h: app/M.h (ui -> app)",
    };
    EXPECT_EQ(Violations(dir.Path(), AllowedEdges(), {"QDialog", "QLabel"}), expected);
}

}  // namespace
