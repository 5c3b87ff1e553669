/*
 * Turns XML text into a tree of XmlElement that tests can search, reads whole files, and runs a
 * program to collect its exit code and output. ParseXml fills the tree, and Attr and All then look
 * things up in it without failing on what is absent. RunProgram sends the child's output to
 * temporary files and reads them back with ReadFile once the child has ended.
 */
#include "ExportTestTools.h"

#include <QXmlStreamReader>

#include <cerrno>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TestFiles.h"

// POSIX leaves this declaration to the program; it hands the child the same environment.
extern char** environ;

namespace tavlo::test {

// An absent attribute and an empty one both give an empty string.
std::string XmlElement::Attr(const std::string& key) const {
    const auto found = attributes.find(key);
    return found == attributes.end() ? std::string() : found->second;
}

// Looks at direct children only, in document order. The pointers lead into children and break if
// that list changes.
std::vector<const XmlElement*> XmlElement::All(const std::string& childName) const {
    std::vector<const XmlElement*> found;
    for (const XmlElement& child : children) {
        if (child.name == childName) {
            found.push_back(&child);
        }
    }
    return found;
}

bool ParseXml(const std::string& bytes, XmlElement& root, std::string& error) {
    QXmlStreamReader reader(QByteArray::fromStdString(bytes));
    // The elements not yet closed, outermost first. Adding a child may move its siblings in
    // memory, but those are closed already, so no pointer held here goes stale.
    std::vector<XmlElement*> open;
    bool haveRoot = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            XmlElement* element = nullptr;
            if (open.empty()) {
                root = XmlElement();
                element = &root;
                haveRoot = true;
            } else {
                open.back()->children.emplace_back();
                element = &open.back()->children.back();
            }
            // Names keep their prefix, so an attribute is looked up as
            // "xsi:noNamespaceSchemaLocation".
            element->name = reader.qualifiedName().toString().toStdString();
            for (const QXmlStreamAttribute& a : reader.attributes()) {
                element->attributes[a.qualifiedName().toString().toStdString()] =
                    a.value().toString().toStdString();
            }
            open.push_back(element);
        } else if (reader.isEndElement()) {
            open.pop_back();
        } else if (reader.isCharacters() && !reader.isWhitespace() && !open.empty()) {
            // Appended, since the reader may deliver one text in several pieces; pieces of pure
            // whitespace, such as indentation, are left out.
            open.back()->text += reader.text().toString().toStdString();
        }
    }
    // Malformed input also ends the loop, so the error is checked here; root may then be partly
    // filled.
    if (reader.hasError()) {
        error =
            reader.errorString().toStdString() + " at line " + std::to_string(reader.lineNumber());
        return false;
    }
    if (!haveRoot) {
        error = "no root element";
        return false;
    }
    return true;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
    TempDir capture;
    const std::string outPath = (capture.Path() / "stdout").string();
    const std::string errPath = (capture.Path() / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Input is at its end from the start, so a program that reads it does not wait for a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Files instead of pipes: the child cannot block on a full pipe while the parent waits for it
    // to exit.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of all, which must not change until the spawn; the list
    // ends with a null pointer.
    for (std::string& arg : all) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    RunResult result;
    pid_t pid = 0;
    // Takes a path and does not search PATH. The error comes back as the return value, not in
    // errno.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.err = "cannot start " + program;
        return result;
    }
    int status = 0;
    // A signal may interrupt the wait, so try again in that case.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit code, so exitCode keeps its initial value.
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

}  // namespace tavlo::test
