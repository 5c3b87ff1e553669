#pragma once

#include <map>
#include <string>
#include <vector>

namespace tavlo::test {

// An XML element as an independent parser read it: names, attribute values and text with
// every reference resolved.
struct XmlElement {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;  // character data directly inside the element
    std::vector<XmlElement> children;

    // The attribute's value, "" when absent.
    std::string Attr(const std::string& key) const;
    bool Has(const std::string& key) const { return attributes.count(key) != 0; }
    // Children named `childName`, in document order.
    std::vector<const XmlElement*> All(const std::string& childName) const;
};

// Parses a whole document; false with the parser's reason when it is not well-formed.
bool ParseXml(const std::string& bytes, XmlElement& root, std::string& error);

struct RunResult {
    int exitCode = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `args` (no shell), standard input closed, and collects its output.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args);

std::string ReadFile(const std::string& path);

}  // namespace tavlo::test
