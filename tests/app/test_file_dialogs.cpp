/*
 * Checks the titles of the save dialogs and the path each one opens with. The start path is built
 * from a suggested name, the annotation file and the sequence folder, any of which may be empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/FileDialogs.h"

namespace tavlo {
namespace {

TEST(FileDialogs, EachSaveDialogSaysWhatItWrites) {
    using Kind = DocumentHost::FileKind;
    const std::pair<Kind, std::string> titles[] = {
        {Kind::Annotations, "Save As"},
        {Kind::Pets, "Export PETS"},
        {Kind::Elan, "Export ELAN"},
        {Kind::Coco, "Export COCO"},
    };
    for (const auto& [kind, title] : titles) {
        EXPECT_EQ(SaveDialogTitle(kind), title);
    }
}

TEST(FileDialogs, SaveDialogsStartNextToTheWork) {
    // A suggested name that has a folder is used as it is. Otherwise the folder comes from the
    // annotation file if its name contains one, else from the sequence, with a missing final slash
    // added: "/data/seq" becomes "/data/seq/". A bare name such as "x.eaf" is then appended.
    struct Case {
        std::string name;
        std::string suggested;
        std::string annotationFile;
        std::string sequenceDir;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Save As with an annotation file: that file", "/data/notes/a.txt", "/data/notes/a.txt",
         "/data/seq/", "/data/notes/a.txt"},
        {"PETS export: the annotation file's folder", "", "/data/notes/a.txt", "/data/seq/",
         "/data/notes/"},
        {"no annotation file: the sequence folder", "", "", "/data/seq/", "/data/seq/"},
        {"a bare suggested name goes into the folder", "x.eaf", "", "/data/seq/",
         "/data/seq/x.eaf"},
        {"a sequence folder without its slash", "", "", "/data/seq", "/data/seq/"},
        {"an annotation file named without a folder: the sequence folder", "", "a.txt",
         "/data/seq/", "/data/seq/"},
        {"nothing known: the name alone", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SaveDialogStartPath(c.suggested, c.annotationFile, c.sequenceDir), c.expected);
    }
}

}  // namespace
}  // namespace tavlo
