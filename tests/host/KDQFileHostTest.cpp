// A host program's use of the structured data file exports: creation, errors, finishing and deletion.
#include "korvanel/Korvanel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class HostKDQFile : public testing::Test {
protected:
    void SetUp() override {
        MvLibInitialize(nullptr, "Korvanel.dll");
        std::string pattern = (std::filesystem::temp_directory_path() / "kvhost-XXXXXX").string();
        root = mkdtemp(pattern.data());
    }
    void TearDown() override {
        MvLibFinalize();
        std::filesystem::remove_all(root);
    }
    StrW* Path(const std::string& name) const {
        std::string text = root + "/" + name;
        std::u16string wide(text.begin(), text.end());
        return StrWCreate(wide.c_str(), int32_t(wide.size()));
    }
    std::string root;
};

TEST_F(HostKDQFile, CreateFinishReadAndDelete) {
    StrW* path = Path("a.kdq");
    int32_t error = -1;
    KvKDQFileWriter* writer = KDQFileWriterCreate(path, 0, nullptr, 0, &error);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(KDQFileWriterFinish(writer, &error));
    ObjectDelete(reinterpret_cast<KvObject*>(writer));
    std::ifstream in(root + "/a.kdq", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}).size(), 36u);

    KvKDQFileReader* reader = KDQFileReaderCreate(path, false, nullptr, 0, &error);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(error, 0);
    ObjectDelete(reinterpret_cast<KvObject*>(reader));
    StrWDelete(path);
}

TEST_F(HostKDQFile, FailedConstructionStillReturnsTheObject) {
    StrW* missing = Path("none.kdq");
    int32_t error = 0;
    KvKDQFileReader* reader = KDQFileReaderCreate(missing, false, nullptr, 0, &error);
    ASSERT_NE(reader, nullptr);
    EXPECT_NE(error, 0);
    ObjectDelete(reinterpret_cast<KvObject*>(reader));

    StrW* noFolder = Path("no/such/x.kdq");
    error = 0;
    KvKDQFileWriter* writer = KDQFileWriterCreate(noFolder, 0, nullptr, 0, &error);
    ASSERT_NE(writer, nullptr);
    EXPECT_NE(error, 0);
    KDQFileWriterDiscard(writer);
    ObjectDelete(reinterpret_cast<KvObject*>(writer));
    EXPECT_FALSE(std::filesystem::exists(root + "/no"));
    StrWDelete(missing);
    StrWDelete(noFolder);
}

} // namespace

namespace {

TEST_F(HostKDQFile, ConvertAndListThroughTheLibrary) {
    StrW* source = Path("s.kdq");
    StrW* target = Path("t.kdq");
    int32_t error = -1;
    KvKDQFileWriter* writer = KDQFileWriterCreate(source, 2, nullptr, 0, &error);
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(KDQFileWriterFinish(writer, &error));
    ObjectDelete(reinterpret_cast<KvObject*>(writer));
    KDQFileConvert(target, 0, nullptr, 0, source, nullptr, 0, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(std::filesystem::file_size(root + "/t.kdq"), 36u);
    KvStrWList* list = StrWListCreate();
    KDQFileGetDependencies(target, nullptr, 0, list, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(StrWListGetCount(list), 0);
    StrW* missing = Path("missing.kdq");
    KDQFileGetDependenciesRecursive(missing, nullptr, 0, list, &error);
    EXPECT_EQ(error, 0) << "unreadable files are not reported";
    StrWDelete(missing);
    ObjectDelete(reinterpret_cast<KvObject*>(list));
    StrWDelete(source);
    StrWDelete(target);
}

} // namespace
