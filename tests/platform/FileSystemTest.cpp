// The platform file layer: errno table, share modes, saves by rename, case-insensitive paths,
// wildcards, searches, links and the temporary folders.
#include "platform/FileSystem.h"

#include "platform/TempFiles.h"

#include "support/ChildWithin.h"
#include "support/TempFolder.h"
#include "support/WriterProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace platform;

std::u16string U(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class PlatformFiles : public testing::Test {
protected:
    TempFolder temp;
    std::u16string P(const std::string& name) const { return U(temp.Path(name)); }
};

TEST(ErrnoTable, MapsToWindowsNumbers) {
    struct Case {
        int errnoValue;
        ErrnoUse use;
        uint32_t expected;
    } cases[] = {
        {ENOENT, ErrnoUse::File, 2},      {ENOTDIR, ErrnoUse::File, 3},        {EACCES, ErrnoUse::File, 5},
        {EPERM, ErrnoUse::File, 5},       {EEXIST, ErrnoUse::File, 80},        {EEXIST, ErrnoUse::FolderOrMove, 183},
        {ENOSPC, ErrnoUse::File, 112},    {ENOTEMPTY, ErrnoUse::File, 145},    {EROFS, ErrnoUse::File, 19},
        {EBADF, ErrnoUse::File, 6},       {EINVAL, ErrnoUse::File, 87},        {EXDEV, ErrnoUse::File, 17},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrnoToWindowsError(c.errnoValue, c.use), c.expected) << "errno " << c.errnoValue;
}

TEST_F(PlatformFiles, MissingFileAndMissingFolderDiffer) {
    FileHandle handle;
    EXPECT_EQ(FileOpen(P("none.txt").c_str(), kGenericRead, kShareRead, kOpenExisting, 0, &handle), 2u);
    EXPECT_EQ(handle, InvalidFileHandle());
    EXPECT_EQ(FileOpen(P("nodir/none.txt").c_str(), kGenericRead, kShareRead, kOpenExisting, 0, &handle), 3u);
}

TEST_F(PlatformFiles, ShareModesRefuseConflictingOpens) {
    temp.Write("a.txt", "content");
    FileHandle reader;
    ASSERT_EQ(FileOpen(P("a.txt").c_str(), kGenericRead, kShareRead, kOpenExisting, 0, &reader), 0u);

    FileHandle second;
    // Another reader is allowed by read sharing.
    ASSERT_EQ(FileOpen(P("a.txt").c_str(), kGenericRead, kShareRead, kOpenExisting, 0, &second), 0u);
    EXPECT_EQ(FileClose(second), 0u);
    // A writer is not, and a refused create-always truncates nothing.
    EXPECT_EQ(FileOpen(P("a.txt").c_str(), kGenericWrite, kShareRead | kShareWrite, kOpenExisting, 0, &second), 32u);
    EXPECT_EQ(FileOpen(P("a.txt").c_str(), kGenericWrite, kShareRead, kCreateAlways, 0, &second), 32u);
    EXPECT_EQ(temp.Read("a.txt"), "content");
    // A reader that does not share reading with the open handle is refused as well.
    EXPECT_EQ(FileOpen(P("a.txt").c_str(), kGenericRead, 0, kOpenExisting, 0, &second), 32u);
    // Deleting and replacing need delete sharing.
    EXPECT_EQ(PathDeleteFile(P("a.txt").c_str()), 32u);
    temp.Write("b.txt", "other");
    EXPECT_EQ(PathMove(P("b.txt").c_str(), P("a.txt").c_str(), true), 32u);

    EXPECT_EQ(FileClose(reader), 0u);
    ASSERT_EQ(FileOpen(P("a.txt").c_str(), kGenericWrite, kShareRead, kCreateAlways, 0, &second), 0u);
    EXPECT_EQ(FileClose(second), 0u);
    EXPECT_EQ(temp.Read("a.txt"), "");
}

TEST_F(PlatformFiles, SaveReplacesTheTargetOnlyAtClose) {
    temp.Write("doc.txt", "old");
    FileHandle save;
    ASSERT_EQ(FileOpenForSave(P("doc.txt").c_str(), &save), 0u);
    uint32_t done = 0;
    ASSERT_EQ(FileWrite(save, "new text", 8, &done), 0u);
    EXPECT_EQ(temp.Read("doc.txt"), "old");
    EXPECT_EQ(FileClose(save), 0u);
    EXPECT_EQ(temp.Read("doc.txt"), "new text");

    ASSERT_EQ(FileOpenForSave(P("doc.txt").c_str(), &save), 0u);
    FileWrite(save, "x", 1, &done);
    FileCloseDiscard(save);
    EXPECT_EQ(temp.Read("doc.txt"), "new text");
    // Nothing of either save is left beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()), {}), 1);
}

TEST_F(PlatformFiles, SaveThroughALinkReplacesItsTarget) {
    temp.Write("real.txt", "old");
    std::filesystem::create_symlink(temp.Path("real.txt"), temp.Path("alias.txt"));
    FileHandle save;
    ASSERT_EQ(FileOpenForSave(P("alias.txt").c_str(), &save), 0u);
    uint32_t done = 0;
    FileWrite(save, "new", 3, &done);
    ASSERT_EQ(FileClose(save), 0u);
    EXPECT_TRUE(std::filesystem::is_symlink(temp.Path("alias.txt")));
    EXPECT_EQ(temp.Read("real.txt"), "new");
}

// A save through a dangling link used to replace the link with a plain file.
TEST_F(PlatformFiles, SaveThroughALinkThatNamesNothingIsRefusedAndKeepsTheLink) {
    std::filesystem::create_symlink(temp.Path("missing.txt"), temp.Path("dangling.txt"));
    std::filesystem::create_symlink(temp.Path("nofolder/missing.txt"), temp.Path("nowhere.txt"));
    std::filesystem::create_symlink(temp.Path("loop-b"), temp.Path("loop-a"));
    std::filesystem::create_symlink(temp.Path("loop-a"), temp.Path("loop-b"));
    std::filesystem::create_symlink(temp.Path("self"), temp.Path("self"));
    struct Case {
        const char* name;
        uint32_t expected;
    } cases[] = {{"dangling.txt", 2}, {"nowhere.txt", 3}, {"loop-a", 1921}, {"self", 1921}};
    for (const Case& c : cases) {
        std::string before = std::filesystem::read_symlink(temp.Path(c.name)).string();
        FileHandle save;
        EXPECT_EQ(FileOpenForSave(P(c.name).c_str(), &save), c.expected) << c.name;
        EXPECT_EQ(save, InvalidFileHandle()) << c.name;
        ASSERT_TRUE(std::filesystem::is_symlink(temp.Path(c.name))) << c.name;
        EXPECT_EQ(std::filesystem::read_symlink(temp.Path(c.name)).string(), before) << c.name;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()), {}), 5);
}

// An empty name wrote its save beside the working folder's files and closed it there with no error.
TEST_F(PlatformFiles, AnEmptyNameIsNoFileToSave) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(temp.Path());
    FileHandle save;
    EXPECT_EQ(FileOpenForSave(u"", &save), 3u);
    EXPECT_EQ(save, InvalidFileHandle());
    EXPECT_TRUE(std::filesystem::is_empty(temp.Path()));
    std::filesystem::current_path(before);
}

namespace {

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string SaveTemporaryOf(pid_t pid, unsigned counter) {
    char name[32];
    std::snprintf(name, sizeof name, ".~kv%08x%08x.tmp", unsigned(pid), counter);
    return name;
}

// A save by name in a child process, opened and written but not yet closed.
bool OpenNamedSave(const std::u16string& path, FileHandle* save) {
    FileUseUnnamedSaves(false);
    uint32_t done = 0;
    return FileOpenForSave(path.c_str(), save) == 0 && FileWrite(*save, "child", 5, &done) == 0;
}

} // namespace

// Named temporaries of killed saves used to pile up beside their targets for ever.
TEST_F(PlatformFiles, AFirstSaveInAFolderRemovesLeftoversOfDeadWritersOnly) {
    FileHandle deadSave, liveSave;
    WriterProcess killed([&] { return OpenNamedSave(P("a.txt"), &deadSave); }, [] { return true; });
    WriterProcess live([&] { return OpenNamedSave(P("b.txt"), &liveSave); },
                       [&] { return FileClose(liveSave) == 0; });
    ASSERT_TRUE(killed.stepDone && live.stepDone);
    killed.Kill();
    // Planted: a leftover of a gone process; one whose writer is gone but whose file is still
    // claimed (a writer in another pid namespace); a link under the pattern, which is never a
    // leftover; and a name of another pattern.
    pid_t gone = GonePid();
    temp.Write(SaveTemporaryOf(gone, 7), "old");
    temp.Write(SaveTemporaryOf(gone, 8), "claimed");
    int claimed = open(temp.Path(SaveTemporaryOf(gone, 8)).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_TRUE(claimed >= 0 && TempClaim(claimed));
    temp.Write("victim.txt", "precious");
    std::filesystem::create_symlink(temp.Path("victim.txt"), temp.Path(SaveTemporaryOf(gone, 9)));
    temp.Write(".~kvnothex0000000.tmp", "other");
    ASSERT_EQ(Entries(temp.Path()).size(), 7u);

    FileHandle save;
    ASSERT_EQ(FileOpenForSave(P("c.txt").c_str(), &save), 0u);
    ASSERT_EQ(FileClose(save), 0u);
    std::vector<std::string> left = Entries(temp.Path());
    std::vector<std::string> expected = {".~kvnothex0000000.tmp", SaveTemporaryOf(gone, 8), SaveTemporaryOf(gone, 9),
                                         SaveTemporaryOf(live.pid, 0).substr(0, 12), "c.txt", "victim.txt"};
    ASSERT_EQ(left.size(), expected.size());
    // The live writer's temporary (its counter is its own) is kept.
    EXPECT_EQ(std::count_if(left.begin(), left.end(),
                            [&](const std::string& name) { return name.rfind(expected[3], 0) == 0; }),
              1);
    for (size_t i : {0, 1, 2, 4, 5})
        EXPECT_NE(std::find(left.begin(), left.end(), expected[i]), left.end()) << expected[i];
    EXPECT_EQ(temp.Read("victim.txt"), "precious");
    close(claimed);

    // The live writer still finishes its save.
    EXPECT_EQ(live.Release(), 0);
    EXPECT_EQ(temp.Read("b.txt"), "child");
}

TEST_F(PlatformFiles, SaveOntoAFileOpenForReadingFails) {
    temp.Write("doc.txt", "old");
    FileHandle reader, save;
    ASSERT_EQ(FileOpen(P("doc.txt").c_str(), kGenericRead, kShareRead, kOpenExisting, 0, &reader), 0u);
    EXPECT_EQ(FileOpenForSave(P("doc.txt").c_str(), &save), 32u);
    FileClose(reader);
    EXPECT_EQ(temp.Read("doc.txt"), "old");
}

// A FIFO in place of a file once blocked the open until a writer or reader came.
TEST_F(PlatformFiles, FifoIsRefusedWithoutBlocking) {
    ASSERT_EQ(mkfifo(temp.Path("fifo").c_str(), 0600), 0);
    for (uint32_t access : {kGenericRead, kGenericWrite, kGenericRead | kGenericWrite})
        EXPECT_TRUE(InChildWithin(10, [&] {
            FileHandle handle;
            return FileOpen(P("fifo").c_str(), access, 0, kOpenExisting, 0, &handle) != 0 &&
                   handle == InvalidFileHandle();
        })) << access;
}

TEST_F(PlatformFiles, ReadOnlyFilesRefuseWritersAndDeletion) {
    temp.Write("ro.txt", "keep");
    ASSERT_EQ(PathSetAttributes(P("ro.txt").c_str(), kAttrReadOnly), 0u);
    uint32_t attributes = 0;
    ASSERT_EQ(PathGetAttributes(P("ro.txt").c_str(), &attributes), 0u);
    EXPECT_TRUE(attributes & kAttrReadOnly);
    FileHandle handle;
    EXPECT_EQ(FileOpen(P("ro.txt").c_str(), kGenericWrite, kShareRead, kOpenExisting, 0, &handle), 5u);
    EXPECT_EQ(PathDeleteFile(P("ro.txt").c_str()), 5u);
    ASSERT_EQ(PathSetAttributes(P("ro.txt").c_str(), 0), 0u);
    EXPECT_EQ(PathDeleteFile(P("ro.txt").c_str()), 0u);
}

TEST_F(PlatformFiles, HandlesKeepAccessRights) {
    temp.Write("a.bin", "abc");
    FileHandle reader;
    ASSERT_EQ(FileOpen(P("a.bin").c_str(), kGenericRead, kShareRead, kOpenExisting, 0, &reader), 0u);
    uint32_t done = 7;
    EXPECT_EQ(FileWrite(reader, "x", 1, &done), 5u);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(FileSetEnd(reader), 5u);
    int64_t position = 0;
    EXPECT_EQ(FileSeek(reader, -1, 0, &position), 131u);
    EXPECT_EQ(FileSeek(reader, -1, 2, &position), 0u);
    EXPECT_EQ(position, 2);
    char byte = 0;
    EXPECT_EQ(FileRead(reader, &byte, 1, &done), 0u);
    EXPECT_EQ(byte, 'c');
    EXPECT_EQ(FileFlush(reader), 5u);
    uint64_t stamp = 0;
    EXPECT_EQ(FileSetTimes(reader, nullptr, nullptr, &stamp), 5u);
    FileClose(reader);
    EXPECT_EQ(FileClose(InvalidFileHandle()), 6u);
    EXPECT_EQ(FileWrite(InvalidFileHandle(), "x", 1, &done), 6u);

    FileHandle writer;
    ASSERT_EQ(FileOpen(P("a.bin").c_str(), kGenericWrite, kShareRead, kOpenExisting, 0, &writer), 0u);
    EXPECT_EQ(FileRead(writer, &byte, 1, &done), 5u);
    EXPECT_EQ(FileWrite(writer, "x", 1, &done), 0u);
    FileClose(writer);
}

TEST_F(PlatformFiles, PathsAreFoundIgnoringCase) {
    temp.MakeFolder("Data/Sub");
    temp.Write("Data/Sub/File.TXT", "x");
    uint32_t attributes = 0;
    EXPECT_EQ(PathGetAttributes(P("data\\SUB\\file.txt").c_str(), &attributes), 0u);
    // A new file lands in the folder as stored, under the name as written.
    FileHandle handle;
    ASSERT_EQ(FileOpen(P("DATA/sub/New.txt").c_str(), kGenericWrite, 0, kCreateNew, 0, &handle), 0u);
    FileClose(handle);
    EXPECT_TRUE(temp.Exists("Data/Sub/New.txt"));
    // Renaming to another case of the same name renames it.
    EXPECT_EQ(PathMove(P("Data/Sub/New.txt").c_str(), P("Data/Sub/NEW.txt").c_str(), false), 0u);
    EXPECT_TRUE(temp.Exists("Data/Sub/NEW.txt"));
    EXPECT_FALSE(temp.Exists("Data/Sub/New.txt"));
}

TEST(Wildcards, FollowTheWindowsRules) {
    struct Case {
        const char16_t* mask;
        const char16_t* name;
        bool match;
    } cases[] = {
        {u"*", u"anything", true},       {u"*.*", u"noext", true},       {u"*.*", u"a.b", true},
        {u"*.txt", u"A.TXT", true},      {u"*.txt", u"a.txt.bak", false}, {u"a?c", u"abc", true},
        {u"a?c", u"ac", false},          {u"*.", u"noext", true},        {u"*.", u"a.b", false},
        {u"data.*", u"data", true},      {u"data.*", u"data.old", true}, {u"x*y*z", u"xaaybbz", true},
        {u"x*y*z", u"xaayb", false},     {u"\u00C4*", u"\u00E4bc", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WildcardMatch(c.mask, c.name), c.match)
            << std::string(c.mask, c.mask + std::char_traits<char16_t>::length(c.mask));
}

TEST_F(PlatformFiles, SearchListsMatchesAndReportsMisses) {
    temp.Write("b.txt", "12345");
    temp.Write("a.dat", "");
    temp.MakeFolder("x.txt");
    SearchHandle search;
    FindData data;
    int count = 0;
    bool sawFolder = false;
    ASSERT_EQ(SearchFirst(P("*.TXT").c_str(), &search, &data), 0u);
    do {
        ++count;
        if (data.attributes & kAttrDirectory)
            sawFolder = true;
        else
            EXPECT_EQ(data.sizeLow, 5u);
    } while (SearchNext(search, &data) == 0);
    EXPECT_EQ(SearchNext(search, &data), 18u);
    EXPECT_TRUE(SearchClose(search));
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(sawFolder);

    EXPECT_EQ(SearchFirst(P("*.none").c_str(), &search, &data), 2u);
    EXPECT_EQ(search, InvalidSearchHandle());
    EXPECT_EQ(SearchFirst(P("missing/*").c_str(), &search, &data), 3u);
    // One exact name is found ignoring case and reported as stored.
    ASSERT_EQ(SearchFirst(P("B.TXT").c_str(), &search, &data), 0u);
    EXPECT_EQ(std::u16string(data.fileName), u"b.txt");
    SearchClose(search);
}

TEST_F(PlatformFiles, LinksAreMarkedAndDeletedAsLinks) {
    temp.MakeFolder("real");
    temp.Write("real/f.txt", "x");
    std::filesystem::create_directory_symlink(temp.Path("real"), temp.Path("link"));
    uint32_t attributes = 0;
    ASSERT_EQ(PathGetAttributes(P("link").c_str(), &attributes), 0u);
    EXPECT_EQ(attributes & (kAttrDirectory | kAttrReparsePoint), kAttrDirectory | kAttrReparsePoint);
    EXPECT_EQ(DirRemoveOne(P("link").c_str()), 0u);
    EXPECT_TRUE(temp.Exists("real/f.txt"));
    // An open that must not follow links refuses one.
    std::filesystem::create_symlink(temp.Path("real/f.txt"), temp.Path("flink"));
    FileHandle handle;
    EXPECT_NE(FileOpen(P("flink").c_str(), kGenericRead, kShareRead, kOpenExisting, kFlagOpenReparsePoint, &handle), 0u);
}

TEST_F(PlatformFiles, FolderErrors) {
    EXPECT_EQ(DirCreateOne(P("d").c_str()), 0u);
    EXPECT_EQ(DirCreateOne(P("d").c_str()), 183u);
    temp.Write("d/f", "x");
    EXPECT_EQ(DirRemoveOne(P("d").c_str()), 145u);
    EXPECT_EQ(PathMove(P("d/f").c_str(), P("d/g").c_str(), false), 0u);
    temp.Write("d/h", "y");
    EXPECT_EQ(PathMove(P("d/g").c_str(), P("d/h").c_str(), false), 183u);
    EXPECT_EQ(PathMove(P("d/g").c_str(), P("d/h").c_str(), true), 0u);
    EXPECT_EQ(temp.Read("d/h"), "x");
}

TEST_F(PlatformFiles, MoveAcrossDevicesCopies) {
    struct stat here, shm;
    if (stat(temp.Path().c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second device to move to";
    TempFolder other;
    std::string target = "/dev/shm/kvmove-" + std::to_string(getpid());
    temp.Write("m.txt", "moved");
    ASSERT_EQ(PathMove(P("m.txt").c_str(), U(target).c_str(), false), 0u);
    EXPECT_FALSE(temp.Exists("m.txt"));
    std::filesystem::remove(target);
}

TEST(TempFolders, PerUserFolderIsPrivate) {
    char16_t buffer[512];
    uint32_t length = TempUserFolderGet(buffer, 512);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, 512u);
    std::string path(buffer, buffer + length);
    struct stat info;
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(path.back(), '/');
    // A buffer too small asks for the size with the terminator.
    EXPECT_EQ(TempUserFolderGet(buffer, 2), length + 1);
}

} // namespace
