// Files put in place as a set: all targets replaced, or, when one cannot be, every target keeps its
// old file; no temporary file is left either way.
#include "foundation/io/FileSet.h"

#include "foundation/core/ErrorCodes.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Fixture for sets of files: Stage plays the writer that fills a temporary file, and Leftovers
// finds those a set did not clean up.
class FileSetTest : public FileTest {
protected:
    // Entries of the folder whose names have the temporary files' form.
    std::vector<std::string> Leftovers(const std::string& dir = "") const {
        std::vector<std::string> found;
        // Looks at the direct entries of one folder, so a subfolder must be passed by name. A
        // reverse search limited to position 0 can match at the start alone, which makes it a
        // prefix test.
        for (const auto& entry : std::filesystem::directory_iterator(temp.Path(dir)))
            if (entry.path().filename().string().rfind(".~kv", 0) == 0)
                found.push_back(entry.path().filename().string());
        return found;
    }
    // Adds the target and writes `bytes` under its temporary name; nullptr writes nothing.
    void Stage(files::CFileSet& set, const std::string& name, const char* bytes) {
        int32_t error = -1;
        const StrW temporary = set.Add(temp.W(name), &error);
        // A failed assertion leaves this helper but not the calling test, which goes on with its
        // next statement.
        ASSERT_EQ(error, 0);
        // The stream is a temporary object that closes at the end of the statement, so the bytes
        // are written out before a later Commit renames the file.
        if (bytes)
            std::ofstream(Utf8Of(temporary), std::ios::binary) << bytes;
    }
    // Narrows each UTF-16 unit to one char, so paths must be ASCII. Backslashes become slashes for
    // the standard file stream.
    static std::string Utf8Of(const StrW& path) {
        std::string out;
        for (int32_t i = 0; i < path.length; ++i)
            out += path.chars[i] == u'\\' ? '/' : char(path.chars[i]);
        return out;
    }
};

// Covers both kinds of target in one set: a.one has an old file to replace, b.two does not exist
// yet.
TEST_F(FileSetTest, ACommittedSetReplacesEveryTargetAndLeavesNoTemporaryFile) {
    temp.Write("a.one", "old a");
    files::CFileSet set;
    Stage(set, "a.one", "new a");
    Stage(set, "b.two", "new b");
    int32_t error = -1;
    EXPECT_TRUE(set.Commit(&error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(temp.Read("a.one"), "new a");
    EXPECT_EQ(temp.Read("b.two"), "new b");
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(FileSetTest, TheTemporaryNameLiesInTheTargetsFolderAsWritten) {
    // Writers make their links relative to the folder text of the file they write.
    files::CFileSet set;
    int32_t error = -1;
    const StrW target = temp.W("sub/x.mvshp");
    const StrW temporary = set.Add(target, &error);
    ASSERT_EQ(error, 0);
    const StrW folder = temp.W("sub/");
    // Guards the slices below, which read as many units as the folder text has, followed by the
    // four of the prefix.
    ASSERT_GT(temporary.length, folder.length);
    EXPECT_EQ(std::u16string(temporary.chars, folder.length), std::u16string(folder.chars, folder.length));
    EXPECT_EQ(std::u16string(temporary.chars + folder.length, 4), u".~kv");
    // Adding the same target again must give another name, or two writers in one set would share a
    // temporary file.
    const StrW second = set.Add(target, &error);
    EXPECT_NE(std::u16string(second.chars, second.length), std::u16string(temporary.chars, temporary.length))
        << "each name is fresh";
}

TEST_F(FileSetTest, AFailureKeepsEveryOldFile) {
    // One way for Commit to fail. The lambdas capture nothing, which lets them convert to the
    // plain function pointer.
    struct Case {
        const char* name;
        void (*block)(const TempFolder&, const std::string& second); // makes the second target refuse
        bool writeSecond; // false: its temporary file is missing, so its rename fails
    };
    const Case cases[] = {
        {"a folder in the second target's place",
         [](const TempFolder& t, const std::string& second) { t.MakeFolder(second); }, true},
        {"a read-only second target",
         [](const TempFolder& t, const std::string& second) {
             t.Write(second, "old b");
             std::filesystem::permissions(t.Path(second), std::filesystem::perms::owner_read);
         },
         true},
        {"a rename that fails after the first targets were replaced",
         [](const TempFolder& t, const std::string& second) { t.Write(second, "old b"); }, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case its own folder, so files left by one cannot change the outcome or the
        // leftovers of the next.
        const std::string dir = "case" + std::to_string(index++) + "/";
        temp.MakeFolder(dir);
        temp.Write(dir + "a.one", "old a");
        temp.Write(dir + "c.three", "old c");
        c.block(temp, dir + "b.two");
        // Noted before the commit, because in the folder case there is no old file whose content
        // could be compared afterwards.
        const bool secondIsFile = std::filesystem::is_regular_file(temp.Path(dir + "b.two"));
        {
            // The failing target is third of four, with a new and an existing target before it and
            // one after. In the rename case the first two are already in place when b.two fails,
            // so new.zero must be removed and a.one put back. The set is destroyed before the
            // checks that follow the block.
            files::CFileSet set;
            Stage(set, dir + "new.zero", "new 0");
            Stage(set, dir + "a.one", "new a");
            Stage(set, dir + "b.two", c.writeSecond ? "new b" : nullptr);
            Stage(set, dir + "c.three", "new c");
            int32_t error = 0;
            EXPECT_FALSE(set.Commit(&error));
            EXPECT_NE(error, 0);
        }
        EXPECT_FALSE(temp.Exists(dir + "new.zero")) << "a target that had no file has none again";
        EXPECT_EQ(temp.Read(dir + "a.one"), "old a");
        EXPECT_EQ(temp.Read(dir + "c.three"), "old c");
        if (secondIsFile) {
            EXPECT_EQ(temp.Read(dir + "b.two"), "old b");
        }
        EXPECT_TRUE(Leftovers(dir).empty());
    }
}

TEST_F(FileSetTest, ASetNeverCommittedLeavesItsTargetsAndNoTemporaryFile) {
    temp.Write("a.one", "old a");
    {
        // Leaving the block without Commit hands the cleanup to the destructor, so the checks must
        // come after the closing brace.
        files::CFileSet set;
        Stage(set, "a.one", "new a");
    }
    EXPECT_EQ(temp.Read("a.one"), "old a");
    EXPECT_TRUE(Leftovers().empty());
}

} // namespace
