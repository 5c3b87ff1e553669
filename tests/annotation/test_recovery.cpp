/*
 * Checks how unsaved annotations are kept for recovery: which path they go to, how the restore
 * question is worded, when RecoveryWriter touches the disk, and whether a recovery file is newer
 * than its annotation file. The writer is driven as SetTarget, Submit, Flush, and results are
 * checked only after Flush. Tests that need real files put them in a TempDir; most path and
 * wording checks are pure string comparisons.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <QDateTime>
#include <QFile>

#include "annotation/AnnotationFile.h"
#include "annotation/Recovery.h"
#include "support/TestFiles.h"

using namespace tavlo;
using tavlo::test::TempDir;

namespace {

// Drops the error text, so a failed read shows up only as a mismatch in the caller's comparison.
std::string Read(const std::string& path) {
    std::string text;
    std::string error;
    ReadTextFile(path, text, error);
    return text;
}

TEST(Recovery, OneFilePerAnnotationFileOrSequence) {
    const std::string a = RecoveryFilePath("/data", "", "/seq/", "pgm");
    EXPECT_EQ(a, RecoveryFilePath("/data/", "", "/seq/", "pgm"));
    EXPECT_NE(a, RecoveryFilePath("/data", "", "/seq/", "ppm"));
    EXPECT_NE(a, RecoveryFilePath("/data", "", "/other/", "pgm"));
    EXPECT_EQ(a.substr(0, 15), "/data/recovery-");
    // The name has a fixed length: 15 characters of folder and prefix, 40 in the middle and 4 at
    // the end, 59 in all.
    EXPECT_EQ(a.size(), std::string("/data/recovery-").size() + 40 + 4);

    // Two annotation files of one sequence, and the sequence itself, each have their own; one
    // file keeps its own whatever spelling of its path opened it.
    const std::string fileA = RecoveryFilePath("/data", "/seq/A.txt", "/seq/", "pgm");
    const std::string fileB = RecoveryFilePath("/data", "/seq/B.txt", "/seq/", "pgm");
    EXPECT_NE(fileA, a);
    EXPECT_NE(fileA, fileB);
    // Once an annotation file is named, the sequence arguments no longer matter: "/other/" and
    // "ppm" give the same result. Dots in the path are resolved too.
    EXPECT_EQ(fileA, RecoveryFilePath("/data", "/seq/../seq/./A.txt", "/other/", "ppm"));
    TempDir dir;
    const std::string real = dir.Write("A.txt", "");
    // The link needs a real file behind it, since only the file system can tell that both paths
    // mean the same file.
    std::filesystem::create_symlink(real, dir.Path() / "link.txt");
    EXPECT_EQ(RecoveryFilePath("/data", real, "", ""),
              RecoveryFilePath("/data", (dir.Path() / "link.txt").string(), "", ""));
}

TEST(Recovery, TheQuestionNamesWhatAndWhen) {
    EXPECT_EQ(RecoveredName("/seq/notes/A.txt", "/seq/", "pgm"), "A.txt");
    EXPECT_EQ(RecoveredName("", "/seq/", "pgm"), "/seq/*.pgm");
    // A trailing # marks a single file rather than an extension, so the name is shown without the
    // # and without "*.".
    EXPECT_EQ(RecoveredName("", "/seq/", "clip.mp4#"), "/seq/clip.mp4");
    EXPECT_EQ(RestoreQuestion("A.txt", "2026-03-05 14:07"),
              "Unsaved annotations of A.txt from 2026-03-05 14:07 were found from a run that did "
              "not end cleanly. Restore them?");

    TempDir dir;
    const std::string path = dir.Write("r.txt", "x");
    // The 59 seconds show that the text is cut to the minute, not rounded up to 09:06.
    const auto when = QDateTime(QDate(2025, 11, 2), QTime(9, 5, 59));
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(RecoveryTimeText(path), "2025-11-02 09:05");
    EXPECT_EQ(RecoveryTimeText(path + ".gone"), "");
}

TEST(Recovery, WritesOnlyWhatChanged) {
    TempDir dir;
    // The test does not create the folder "nested"; the writer has to do so before it can write.
    const std::string target = (dir.Path() / "nested" / "r.txt").string();
    RecoveryWriter writer;
    writer.Submit("ignored: no target yet");
    writer.Flush();
    EXPECT_EQ(writer.WriteCount(), 0);

    writer.SetTarget(target);
    writer.Submit("state 1");
    writer.Flush();
    EXPECT_EQ(writer.WriteCount(), 1);
    EXPECT_EQ(Read(target), "state 1");
    // Resubmitting the text already on disk causes no write, so the count stays at 1.
    writer.Submit("state 1");
    writer.Flush();
    EXPECT_EQ(writer.WriteCount(), 1);
    writer.Submit("state 2");
    writer.Flush();
    EXPECT_EQ(writer.WriteCount(), 2);
    EXPECT_EQ(Read(target), "state 2");

    // Deletes the file and also leaves the writer without a target, so "state 3" is dropped and
    // the count stays at 2.
    writer.RemoveTarget();
    EXPECT_FALSE(std::filesystem::exists(target));
    writer.Submit("state 3");
    writer.Flush();
    EXPECT_EQ(writer.WriteCount(), 2);
}

TEST(Recovery, AFailureIsReportedOnce) {
    TempDir dir;
    const std::string blocker = dir.Write("file", "x");
    // The mutex and the list are declared before the writer, so they outlive it and its callback
    // can use them until it is destroyed.
    std::mutex mutex;
    std::vector<std::string> errors;
    RecoveryWriter writer([&](const std::string& e) {
        std::lock_guard lock(mutex);
        errors.push_back(e);
    });
    writer.SetTarget(blocker + "/r.txt");  // below a plain file: never writable
    writer.Submit("a");
    writer.Flush();
    // A different text, so the second failure is not merely a skipped duplicate; it still adds no
    // second message.
    writer.Submit("b");
    writer.Flush();
    std::lock_guard lock(mutex);
    ASSERT_EQ(errors.size(), 1u);
    // Searching from position 0 makes this a prefix test, leaving the system's reason after the
    // colon open.
    EXPECT_EQ(errors[0].rfind("Cannot write the recovery file " + blocker + "/r.txt: ", 0), 0u);
}

TEST(Recovery, NewerThanTheAnnotationFile) {
    TempDir dir;
    const std::string annotation = dir.Write("a.txt", "x");
    const std::string recovery = dir.Write("r.txt", "y");
    using namespace std::chrono_literals;
    const auto now = std::filesystem::file_time_type::clock::now();
    // Setting both times explicitly, 10 seconds apart, keeps the result independent of how finely
    // the file system stores times.
    std::filesystem::last_write_time(annotation, now - 10s);
    std::filesystem::last_write_time(recovery, now);
    EXPECT_TRUE(RecoveryIsNewer(recovery, annotation));
    EXPECT_FALSE(RecoveryIsNewer(annotation, recovery));
    // With no annotation file, named or on disk, an existing recovery file counts as newer; a
    // missing recovery file never does.
    EXPECT_TRUE(RecoveryIsNewer(recovery, ""));
    EXPECT_TRUE(RecoveryIsNewer(recovery, dir.DirWithSeparator() + "missing.txt"));
    EXPECT_FALSE(RecoveryIsNewer(dir.DirWithSeparator() + "missing.txt", annotation));
}

}  // namespace
