#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <QString>
#include <QTextDocument>

namespace {

const std::filesystem::path kDocs = TAVLO_DOCS_DIR;

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The pictures the guide shows, as written in its image links "![...](images/NAME.png)".
std::set<std::string> LinkedPictures(const std::string& guide) {
    std::set<std::string> names;
    const std::regex link(R"(!\[[^\]]*\]\(images/([^)\s]+)\))");
    for (auto it = std::sregex_iterator(guide.begin(), guide.end(), link);
         it != std::sregex_iterator(); ++it) {
        names.insert((*it)[1].str());
    }
    return names;
}

TEST(UserGuide, EveryLinkedPictureIsAPngInTheImagesFolder) {
    const std::string guide = ReadFile(kDocs / "user-guide.md");
    ASSERT_FALSE(guide.empty());
    const std::set<std::string> linked = LinkedPictures(guide);
    ASSERT_FALSE(linked.empty());
    const std::string signature = "\x89PNG\r\n\x1a\n";
    for (const std::string& name : linked) {
        SCOPED_TRACE(name);
        const std::string bytes = ReadFile(kDocs / "images" / name);
        EXPECT_EQ(bytes.substr(0, signature.size()), signature);
    }
}

TEST(UserGuide, EveryPictureInTheImagesFolderIsShown) {
    const std::set<std::string> linked = LinkedPictures(ReadFile(kDocs / "user-guide.md"));
    for (const auto& entry : std::filesystem::directory_iterator(kDocs / "images")) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(linked.count(name), 1u) << name << " is in docs/images but not in the guide";
    }
}

// The guide's text with its code blocks and code spans blanked out.
std::string ProseOnly(const std::string& guide) {
    std::string prose;
    std::istringstream lines(guide);
    std::string line;
    bool inBlock = false;
    while (std::getline(lines, line)) {
        if (line.rfind("```", 0) == 0) {
            inBlock = !inBlock;
            continue;
        }
        if (!inBlock) {
            prose += std::regex_replace(line, std::regex("`[^`]*`"), "") + "\n";
        }
    }
    return prose;
}

// The help window renders the guide with HTML allowed: a "<name" in the prose would be taken
// for a tag and swallow the text after it.
TEST(UserGuide, TheProseHoldsNothingTakenForAnHtmlTag) {
    const std::string prose = ProseOnly(ReadFile(kDocs / "user-guide.md"));
    ASSERT_FALSE(prose.empty());
    std::smatch tag;
    EXPECT_FALSE(std::regex_search(prose, tag, std::regex("<[A-Za-z/!?]")))
        << "near: "
        << prose.substr(std::size_t(std::max<std::ptrdiff_t>(tag.position(0) - 40, 0)), 80);
}

// Runs of white space as one blank, so that text broken over lines compares with text that
// is not.
std::string OneBlank(const std::string& text) {
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

// Every text the guide quotes from the program ("Save before exit?") must reach the reader as
// written: Markdown takes asterisks for emphasis and angle brackets for tags, and a quote that
// comes out changed misleads the reader about what the program says.
TEST(UserGuide, QuotedTextsReadAsWrittenInTheHelpWindow) {
    const std::string guide = ReadFile(kDocs / "user-guide.md");
    QTextDocument document;
    document.setMarkdown(QString::fromStdString(guide));
    const std::string rendered = OneBlank(document.toPlainText().toStdString());
    const std::string prose = ProseOnly(guide);
    const std::regex quote("\"([^\"]+)\"");
    int quotes = 0;
    for (auto it = std::sregex_iterator(prose.begin(), prose.end(), quote);
         it != std::sregex_iterator(); ++it) {
        // What the source writes with a backslash before a character, or as a character
        // reference ("&#124;"), reads as the character.
        std::string text = std::regex_replace((*it)[1].str(), std::regex("\\\\(.)"), "$1");
        std::smatch reference;
        while (std::regex_search(text, reference, std::regex("&#([0-9]+);"))) {
            text.replace(std::size_t(reference.position(0)), std::size_t(reference.length(0)), 1,
                         char(std::stoi(reference[1].str())));
        }
        text = OneBlank(text);
        EXPECT_NE(rendered.find("\"" + text + "\""), std::string::npos) << text;
        ++quotes;
    }
    EXPECT_GT(quotes, 50);
}

}  // namespace
