// Folders, searches, path forms, free space and backups.
#include "foundation/io/Directories.h"

#include "foundation/core/ErrorCodes.h"
#include "foundation/containers/StrWList.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace files;

// The list's paths as UTF-8, for comparisons.
std::vector<std::string> Paths(const CStrWList<void>& list) {
    std::vector<std::string> paths;
    for (int32_t i = 0; i < list.count; ++i)
        paths.push_back(ToUtf8(list.Name(i)));
    return paths;
}

// Each test works inside the temporary folder temp, where W gives a path as the library's string
// and Path gives it for the standard library.
class Directories : public FileTest {};

TEST_F(Directories, CreateMakesEveryMissingLevel) {
    int32_t error = -1;
    StrW deep = temp.W("a/b/c/");
    files::DirCreate(&deep, &error);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(std::filesystem::is_directory(temp.Path("a/b/c")));
    // Creating a folder that already exists counts as success, so callers need no check
    // beforehand.
    files::DirCreate(&deep, &error);
    EXPECT_EQ(error, 0);

    // A share's root and a bare server name contain no folder that could be created, so both are
    // refused as invalid paths.
    StrW share(u"\\\\server\\share\\");
    files::DirCreate(&share, &error);
    EXPECT_EQ(error, kErrPathInvalid);
    StrW serverOnly(u"\\\\server");
    files::DirCreate(&serverOnly, &error);
    EXPECT_EQ(error, kErrPathInvalid);

    // A file in the way stops the walk with the translated error.
    temp.Write("file", "x");
    StrW blocked = temp.W("file/sub");
    files::DirCreate(&blocked, &error);
    // Win32 code 3 means "path not found"; the expected value is built with the library's own
    // translation.
    EXPECT_EQ(error, Win32ErrorToError(3, kErrDirCreate, kAccessWrite));
}

TEST_F(Directories, CreateRelativePathsFromTheCurrentFolder) {
    std::filesystem::path before = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is put back before the checks and
    // later tests do not start in a removed folder.
    std::filesystem::current_path(temp.Path());
    int32_t error = -1;
    // The backslash has to act as a separator here, giving folder y inside x and not one folder
    // named "x\y".
    StrW relative(u"x\\y");
    files::DirCreate(&relative, &error);
    std::filesystem::current_path(before);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(std::filesystem::is_directory(temp.Path("x/y")));
}

TEST_F(Directories, UniqueFoldersTakeTheFirstFreeName) {
    temp.MakeFolder("New folder");
    temp.MakeFolder("data.old");
    int32_t error = -1;
    StrW made = DirCreateUniqueStr(temp.W(), StrW(u"New folder"), &error);
    EXPECT_EQ(error, 0);
    // The number goes at the end of a name without an extension and before the extension
    // otherwise, so data.old becomes "data (1).old". The returned path ends in a backslash.
    EXPECT_EQ(ToUtf8(made), ToUtf8(temp.W("New folder (1)")) + "\\");
    made = DirCreateUniqueStr(temp.W(), StrW(u"data.old"), &error);
    EXPECT_EQ(ToUtf8(made), ToUtf8(temp.W("data (1).old")) + "\\");
    EXPECT_TRUE(std::filesystem::is_directory(temp.Path("data (1).old")));
}

TEST_F(Directories, DeleteTreeFollowsItsFlags) {
    // The branch t/empty holds folders only, while t/full and t itself hold a file, so the first
    // call can empty just one of the branches.
    temp.MakeFolder("t/empty/inner");
    temp.MakeFolder("t/full");
    temp.Write("t/full/f.txt", "x");
    temp.Write("t/top.txt", "x");
    StrW tree = temp.W("t");
    int32_t error = -1;
    // Files kept: only subfolders that end up empty go, and the result says a folder stayed.
    files::DirDeleteTree(&tree, false, false, true, &error);
    EXPECT_EQ(error, kErrDirDelete);
    EXPECT_FALSE(temp.Exists("t/empty"));
    EXPECT_TRUE(temp.Exists("t/full/f.txt"));
    EXPECT_TRUE(temp.Exists("t/top.txt"));

    // The second flag lets files go and the third lets subfolders go; with the three flags set the
    // folder t goes too.
    files::DirDeleteTree(&tree, true, true, true, &error);
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(temp.Exists("t"));

    // A file that cannot go makes the walk report "cannot delete" and delete all else it can.
    temp.MakeFolder("u/sub");
    temp.Write("u/sub/locked.txt", "x");
    temp.Write("u/free.txt", "x");
    // Linux itself would allow this removal, as it asks for write permission on the folder and not
    // on the file. The refusal therefore comes from the library, which treats a file without write
    // permission as read-only.
    std::filesystem::permissions(temp.Path("u/sub/locked.txt"), std::filesystem::perms::owner_read);
    tree = temp.W("u");
    files::DirDeleteTree(&tree, true, true, true, &error);
    // The failed file decides the result: kErrDelete is reported, although the folder around it
    // had to stay as well.
    EXPECT_EQ(error, kErrDelete);
    EXPECT_FALSE(temp.Exists("u/free.txt"));
    EXPECT_TRUE(temp.Exists("u/sub/locked.txt"));
}

TEST_F(Directories, DeleteTreeNeverFollowsLinks) {
    temp.MakeFolder("outside");
    temp.Write("outside/keep.txt", "x");
    temp.MakeFolder("t");
    // One link leads out of the tree and the other back to its top. Following the first would
    // delete keep.txt, and following the second would never end; the links themselves have to go
    // so that t can be removed.
    std::filesystem::create_directory_symlink(temp.Path("outside"), temp.Path("t/link"));
    std::filesystem::create_directory_symlink(temp.Path("t"), temp.Path("t/loop"));
    StrW tree = temp.W("t");
    int32_t error = -1;
    files::DirDeleteTree(&tree, true, true, true, &error);
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(temp.Exists("t"));
    EXPECT_TRUE(temp.Exists("outside/keep.txt"));
}

TEST_F(Directories, FindFilesOrdersByMaskThenSubfolder) {
    temp.Write("b.txt", "");
    temp.Write("a.dat", "");
    temp.Write("c.txt", "");
    // A folder whose name matches the mask shows that only files are listed.
    temp.MakeFolder("x.txt");
    temp.Write("x.txt/d.txt", "");
    CStrWList<void> list;
    files::FindFiles(temp.W(), StrW(u"*.txt;*.dat"), false, &list);
    std::vector<std::string> paths = Paths(list);
    ASSERT_EQ(paths.size(), 3u);
    // The masks are worked through in the order given, so a.dat comes last although it sorts first
    // by name. Within one mask the order is that of the folder listing, which is why the loop
    // accepts either file in either place.
    EXPECT_EQ(paths[2], ToUtf8(temp.W("a.dat")));
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(paths[i] == ToUtf8(temp.W("b.txt")) || paths[i] == ToUtf8(temp.W("c.txt")));

    // FindFiles adds to what the list already holds, so it is emptied between the searches.
    list.SetCount(0);
    files::FindFiles(temp.W(), StrW(u"*.txt;;*.txt"), true, &list);
    paths = Paths(list);
    // Both masks match (twice each), then the subfolder's file; the folder x.txt itself never.
    ASSERT_EQ(paths.size(), 6u);
    EXPECT_EQ(paths[5], ToUtf8(temp.W("x.txt")) + "\\d.txt");
    EXPECT_EQ(list.Object(5), nullptr);
}

TEST_F(Directories, FindFilesAddsThroughTheListsOwnAdd) {
    temp.Write("b.txt", "");
    temp.Write("a.txt", "");
    temp.Write("c.dat", "");
    // A sorted list keeps its order and refuses the second match of a file.
    CSortedStrWList<void> sorted;
    sorted.allowDuplicates = false;
    // An entry from before the search has to survive it. The tilde sorts after the paths, so the
    // entry stays last.
    sorted.Add(StrW(u"~kept"), nullptr);
    files::FindFiles(temp.W(), StrW(u"*.dat;*.txt;*.txt"), false, &sorted);
    std::string base = ToUtf8(temp.W()) + "\\";
    EXPECT_EQ(Paths(sorted), (std::vector<std::string>{base + "a.txt", base + "b.txt", base + "c.dat", "~kept"}));
}

TEST_F(Directories, FindFilesSurvivesLinkCyclesAndStops) {
    temp.MakeFolder("a/b");
    temp.Write("a/b/f.txt", "");
    // The link leads from a/b back to a, so a walk that followed it would find f.txt again under
    // a/b/up/b without end. A count of 1 shows that it is not entered.
    std::filesystem::create_directory_symlink(temp.Path("a"), temp.Path("a/b/up"));
    CStrWList<void> list;
    files::FindFiles(temp.W(), StrW(u"*"), true, &list);
    ASSERT_EQ(list.count, 1);

    struct Count {
        int folders = 0;
    } count;
    // Counts the folders reported and sets stop at the second one; returning true lets the walk go
    // on otherwise.
    auto stopAtSecond = [](void* context, const StrW*, bool* stop) {
        *stop = ++static_cast<Count*>(context)->folders == 2;
        return true;
    };
    bool stop = false;
    list.SetCount(0);
    files::FindFilesEx(temp.W(), StrW(u"*"), true, stopAtSecond, &count, &stop, &list);
    EXPECT_EQ(count.folders, 2);
    // The only file lies in a/b, and the walk ends before it has listed that folder's files.
    EXPECT_TRUE(Paths(list).empty());
}

TEST_F(Directories, FindDirsEmptiesTheListFirst) {
    temp.MakeFolder("one");
    temp.MakeFolder("two");
    temp.Write("file", "");
    CStrWList<void> list;
    // Unlike FindFiles, FindDirs replaces the list's contents, so the stale entry must be gone and
    // only the two folders remain.
    list.Add(StrW(u"stale"), nullptr);
    files::FindDirs(temp.W(), &list);
    ASSERT_EQ(Paths(list).size(), 2u);
    CStrWList<void> none;
    none.Add(StrW(u"stale"), nullptr);
    // A folder that does not exist still empties the list, so a caller never mistakes old entries
    // for a result.
    files::FindDirs(temp.W("missing"), &none);
    EXPECT_TRUE(Paths(none).empty());
    EXPECT_EQ(none.capacity, 0) << "the slots are released";
}

// A list whose second Add fails as an exhausted heap would.
class FailingList : public CStrWList<void> {
public:
    int32_t Add(const StrW& name, void* object) override {
        // The first Add succeeds, so the exception comes while a search is already open and has
        // delivered an entry.
        if (count == 1)
            throw std::bad_alloc();
        return CStrWList::Add(name, object);
    }
};

size_t OpenDescriptors() {
    // Linux shows one entry here for each open descriptor. The iterator's own descriptor is
    // counted in both calls and cancels out in the comparison.
    return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                std::filesystem::directory_iterator()));
}

TEST_F(Directories, SearchesCloseWhenTheListThrows) {
    temp.MakeFolder("sub");
    temp.MakeFolder("sub2");
    temp.Write("sub/a.txt", "");
    temp.Write("b.txt", "");
    temp.Write("c.txt", "");
    size_t before = OpenDescriptors();
    FailingList list;
    EXPECT_THROW(files::FindFiles(temp.W(), StrW(u"*.txt"), true, &list), std::bad_alloc);
    EXPECT_THROW(files::FindDirs(temp.W(), &list), std::bad_alloc)
        << "FindDirs empties first, so it fails on the second";
    // An equal count shows that the searches closed their folder handles while the exception
    // passed through them.
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(Directories, FindFirstOnNoMatchIsNoError) {
    SearchHandle search;
    FindData data;
    int32_t error = -1;
    StrW pattern = temp.W("*.none");
    // False with error 0 means that nothing matched, while false with an error means that the
    // search failed, as for the missing folder below. Callers have to look at both.
    EXPECT_FALSE(files::FileFindFirst(&pattern, &search, &data, &error));
    EXPECT_EQ(error, 0);
    temp.Write("one.txt", "");
    pattern = temp.W("*.txt");
    ASSERT_TRUE(files::FileFindFirst(&pattern, &search, &data, &error));
    EXPECT_FALSE(files::FileFindNext(search, &data, &error));
    EXPECT_EQ(error, 0);
    // Reaching the end of the matches does not close the search; the handle has to be closed
    // separately.
    EXPECT_TRUE(files::FileFindClose(search));
    pattern = temp.W("missing/*");
    EXPECT_FALSE(files::FileFindFirst(&pattern, &search, &data, &error));
    EXPECT_EQ(error, Win32ErrorToError(3, kErrFind, kAccessRead));
}

TEST_F(Directories, PathFormsAndTemporaryFolders) {
    int32_t error = -1;
    StrW here = temp.W();
    EXPECT_EQ(PathGetLongNameStr(here, &error), here);
    EXPECT_EQ(error, 0);
    StrW missing = temp.W("missing");
    // On failure the path comes back unchanged together with the error, here Win32 code 2, "file
    // not found".
    EXPECT_EQ(PathGetShortNameStr(missing, &error), missing);
    EXPECT_EQ(error, Win32ErrorToError(2, kErrShortName, kAccessNeither));

    // TMPDIR is read at each call, so changing it takes effect at once; without it the folder is
    // /tmp/. The result ends in a slash even though the variable's value does not.
    setenv("TMPDIR", temp.Path().c_str(), 1);
    StrW folder = TempDirGet();
    StrW privateFolder = TempDirGetPrivate();
    unsetenv("TMPDIR");
    EXPECT_EQ(ToUtf8(folder), temp.Path() + "/");
    EXPECT_EQ(ToUtf8(privateFolder).rfind(temp.Path() + "/korvanel-", 0), 0u);
    EXPECT_EQ(ToUtf8(TempDirGet()), "/tmp/");
    // A folder name longer than the first buffer is asked for again at its size.
    std::string longName = "/" + std::string(300, 'l');
    setenv("TMPDIR", longName.c_str(), 1);
    StrW longFolder = TempDirGet();
    unsetenv("TMPDIR");
    EXPECT_EQ(ToUtf8(longFolder), longName + "/");

    uint64_t available = 0, total = 0, free = 0;
    EXPECT_TRUE(files::DiskGetFreeSpace(&here, &available, &total, &free, &error));
    EXPECT_GT(total, 0u);
    // A file system may hold back blocks from ordinary users, so the space available to the caller
    // can be smaller than the free space.
    EXPECT_LE(available, free);
    EXPECT_LE(free, total);
}

// An empty folder once became "\\", and the delete walked the file system's root.
TEST_F(Directories, EmptyFolderMeansTheCurrentFolder) {
    // This file lies one level above the folder being emptied and shows that the delete did not
    // climb out of it.
    temp.Write("keep.txt", "x");
    temp.MakeFolder("work");
    temp.Write("work/gone.txt", "x");
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(temp.Path("work"));
    int32_t error = -1;
    StrW empty;
    // Only the flag for files is set, so gone.txt goes.
    files::DirDeleteTree(&empty, false, true, false, &error);
    std::filesystem::current_path(before);
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(temp.Exists("work/gone.txt"));
    EXPECT_TRUE(temp.Exists("keep.txt"));
}

// The tilde goes directly behind the dot that starts the extension, and a name without an
// extension gets ".~" at its end. Only dots in the last part of the path count, with either
// separator, so d.old\log keeps its folder name and becomes log.~.
TEST(BackupNames, PutTheMarkBeforeTheExtension) {
    struct Case {
        const char16_t* path;
        const char16_t* backup;
    } cases[] = {
        {u"C:\\d\\boat.mvshp", u"C:\\d\\boat.~mvshp"},
        {u"C:\\d\\log", u"C:\\d\\log.~"},
        {u"C:\\d\\x.", u"C:\\d\\x.~"},
        {u"C:\\d.old\\log", u"C:\\d.old\\log.~"},
        {u"/d.old/log", u"/d.old/log.~"},
        {u".hidden", u".hidden.~"}, // a dot in the first position is no extension
    };
    for (const Case& c : cases)
        EXPECT_EQ(BackupName(StrW(c.path)), StrW(c.backup)) << ToUtf8(StrW(c.path));
}

TEST_F(Directories, BackupsMoveAsideAndBack) {
    temp.Write("boat.mvshp", "earlier");
    StrW path = temp.W("boat.mvshp");
    int32_t error = -1;
    // The backup is made by moving the file, so nothing exists under the original name until the
    // caller writes a new one.
    files::BackupCreate(&path, &error);
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(temp.Exists("boat.mvshp"));
    temp.Write("boat.mvshp", "broken");
    // Restoring replaces the broken new file with the backup and uses the backup up.
    files::BackupRestore(&path, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(temp.Read("boat.mvshp"), "earlier");
    EXPECT_FALSE(temp.Exists("boat.~mvshp"));

    // Without a new file the backup stays.
    files::BackupCreate(&path, &error);
    // Deleting here would lose the only copy, as the original was moved away and no new file was
    // written. The call keeps the backup and reports no error.
    files::BackupDelete(&path, &error);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(temp.Exists("boat.~mvshp"));
    temp.Write("boat.mvshp", "new");
    // Now that a new file stands under the original name, the same call removes the backup.
    files::BackupDelete(&path, &error);
    EXPECT_FALSE(temp.Exists("boat.~mvshp"));
    // A file that does not exist gets no backup and no error.
    StrW none = temp.W("none.dat");
    files::BackupCreate(&none, &error);
    EXPECT_EQ(error, 0);
}

} // namespace
