// A host program's use of the file exports: write, read back, copy, search, collect and text files.
#include "HostSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class HostFiles : public HostStartedTest {
protected:
    // A string of the library for a path inside the test folder; free with StrWDelete.
    StrW* Path(const std::string& name) const { return HostStr(root + "/" + name); }
    HostTempFolder temp;
    const std::string root = temp.root;
};

TEST_F(HostFiles, WriteReadCopyAndSearch) {
    StrW* a = Path("a.bin");
    StrW* b = Path("b.bin");
    int32_t error = -1;
    KvFileHandle file = FileCreate(a, 0xC0000000u, 1, 2, 0x80, &error);
    ASSERT_EQ(error, 0);
    uint32_t done = 0;
    EXPECT_TRUE(FileWrite(file, "hello", 5, &done, nullptr, &error));
    EXPECT_EQ(FileSeek(file, 1, 0, 0, &error), 1);
    char bytes[8] = {};
    FileRead(file, bytes, 8, &done, nullptr, &error);
    EXPECT_EQ(std::string(bytes, done), "ello");
    EXPECT_EQ(FileGetSize(file, &error), 5);
    EXPECT_TRUE(FileClose(file, &error));

    FileCopy(a, b, 0, nullptr, nullptr, nullptr, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(FileGetSize_F(b, &error), 5);

    StrW* pattern = Path("*.BIN");
    KvFindHandle search = KV_INVALID_FIND_HANDLE;
    KvFindData data;
    int found = 0;
    for (bool more = FileFindFirst(pattern, &search, &data, &error); more; more = FileFindNext(search, &data, &error))
        ++found;
    EXPECT_EQ(found, 2);
    EXPECT_TRUE(FileFindClose(search));

    StrW* text = StrWCreate(u"A", 1);
    FileWriteText(a, text, 0, 1252, &error);
    StrW* back = StrWCreate(nullptr, 0);
    EXPECT_EQ(FileReadText(a, back, 1252, &error), 0);
    EXPECT_EQ(back->length, 1);
    EXPECT_EQ(back->chars[0], u'A');

    StrW* made = StrWCreate(nullptr, 0);
    StrW* folder = Path("");
    StrW* name = StrWCreate(u"a.bin", 5);
    _FileCreateUnique(folder, name, made, &error);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(std::filesystem::exists(root + "/a (1).bin"));

    for (StrW* s : {a, b, pattern, text, back, made, folder, name})
        StrWDelete(s);
}

// A host collects paths into its own list and sees the folders of the walk through the callback. The
// folder is given with "/": the paths keep it and add "\\" where the library joins.
TEST_F(HostFiles, CollectFoldersAndFilesIntoAList) {
    std::filesystem::create_directories(root + "/d/e");
    for (const char* name : {"a.txt", "b.dat", "d/c.txt", "d/e/f.txt"})
        std::ofstream(root + "/" + name).put('x');
    KvStrWList* list = StrWListCreate();
    ASSERT_NE(list, nullptr);
    auto entries = [list] {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < StrWListGetCount(list); ++i) {
            const StrW* entry = StrWListGetStr(list, i);
            texts.emplace_back(entry->chars, entry->chars + entry->length);
        }
        return texts;
    };

    StrW* folder = Path("");
    StrW* stale = Path("stale");
    StrWListAdd(list, stale->chars, stale->length);
    FindDirs(folder, list);
    EXPECT_EQ(entries(), std::vector<std::string>{root + "\\d"});

    StrW* masks = StrWCreate(u"*.txt;*.dat", 11);
    FindFiles(folder, masks, false, list);
    EXPECT_EQ(entries(), (std::vector<std::string>{root + "\\d", root + "/a.txt", root + "/b.dat"}));

    // The callback sees every folder with its separator; asking to stop at the second ends the walk.
    struct Walk {
        std::vector<std::string> folders;
    } walk;
    auto visit = [](void* context, const StrW* seen, bool* stop) {
        auto* w = static_cast<Walk*>(context);
        w->folders.emplace_back(seen->chars, seen->chars + seen->length);
        *stop = w->folders.size() == 2;
        return true;
    };
    StrWListClear(list);
    bool stop = false;
    FindFilesEx(folder, masks, true, visit, &walk, &stop, list);
    EXPECT_EQ(walk.folders, (std::vector<std::string>{root + "/", root + "/d\\"}));
    EXPECT_TRUE(stop);
    EXPECT_EQ(entries(), (std::vector<std::string>{root + "/a.txt", root + "/b.dat"}));

    StrWListClear(list);
    FindFiles(folder, masks, true, list);
    EXPECT_EQ(entries(), (std::vector<std::string>{root + "/a.txt", root + "/b.dat", root + "/d\\c.txt",
                                                   root + "/d\\e\\f.txt"}));
    FindFiles(folder, masks, true, nullptr); // no list: nothing to do

    ObjectDelete((KvObject*)list);
    for (StrW* s : {folder, stale, masks})
        StrWDelete(s);
}

} // namespace
