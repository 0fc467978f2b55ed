// Saves through the file streams: only a save whose every write, flush and close succeeded replaces
// the old file; every failure leaves the old file as it was and no temporary file behind.
#include "foundation/io/BufferedFileStream.h"
#include "foundation/core/Exception.h"
#include "foundation/io/FileStream.h"
#include "platform/FileSystem.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kOld = "old content";

// The two stream classes behind one face: open in create mode, write, close.
struct PlainSave {
    CFileStream stream;
    void Open(const StrW& path, int32_t* error) { stream.Open(path, kFileOpenCreate, error); }
    void Write(const std::string& bytes, int32_t* error) { stream.Write(bytes.data(), int32_t(bytes.size()), error); }
    bool Close(int32_t* error) { return stream.Close(error); }
};

struct BufferedSave {
    CBufferedFileStream stream;
    void Open(const StrW& path, int32_t* error) { stream.Open(path, kFileOpenCreate, 4096, error); }
    void Write(const std::string& bytes, int32_t* error) { stream.Write(bytes.data(), int32_t(bytes.size()), error); }
    bool Close(int32_t* error) { return stream.Close(true, error); }
};

// Sets the process's file-size limit for one scope; writes past it fail with EFBIG, not a signal.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        previous = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previous);
    }

private:
    rlimit saved{};
    sighandler_t previous = SIG_DFL;
};

class InjectedDiskFull {
public:
    explicit InjectedDiskFull(int64_t bytes) { platform::FileFailWritesAfter(bytes, ENOSPC); }
    ~InjectedDiskFull() { platform::FileFailWritesAfter(-1, 0); }
};

template <typename Save>
class FailedSaves : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        temp.Write("target.bin", kOld);
    }
    StrW Target() const { return temp.W("target.bin"); }
    // The old file as it was and nothing else in the folder.
    void ExpectOldFileOnly() {
        EXPECT_EQ(temp.Read("target.bin"), kOld);
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temp.Path()))
            names.insert(entry.path().filename().string());
        EXPECT_EQ(names, std::set<std::string>{"target.bin"});
    }
};

using SaveKinds = testing::Types<PlainSave, BufferedSave>;
TYPED_TEST_SUITE(FailedSaves, SaveKinds);

TYPED_TEST(FailedSaves, ASuccessfulSaveReplacesTheFile) {
    int32_t error = 0;
    {
        TypeParam save;
        save.Open(this->Target(), &error);
        save.Write(std::string(10000, 'n'), &error);
        EXPECT_TRUE(save.Close(&error));
        EXPECT_EQ(error, 0);
    }
    EXPECT_EQ(this->temp.Read("target.bin"), std::string(10000, 'n'));
}

// 10,000 bytes under a 5,000-byte limit used to leave the 5,000-byte part as the target.
TYPED_TEST(FailedSaves, FileSizeLimitKeepsTheOldFile) {
    int32_t error = 0;
    {
        FileSizeLimit limit(5000);
        TypeParam save;
        save.Open(this->Target(), &error);
        ASSERT_EQ(error, 0);
        save.Write(std::string(10000, 'n'), &error);
        int32_t closeError = 0;
        EXPECT_FALSE(save.Close(&closeError));
        EXPECT_NE(error | closeError, 0);
        EXPECT_NE(closeError, 0) << "the close reports the failed save, never success";
    }
    this->ExpectOldFileOnly();
}

TYPED_TEST(FailedSaves, FullDiskKeepsTheOldFile) {
    // Failing in the middle of the writes and, for the buffered stream, only at the final flush.
    for (int64_t budget : {3000, 9000}) {
        int32_t error = 0;
        {
            InjectedDiskFull full(budget);
            TypeParam save;
            save.Open(this->Target(), &error);
            save.Write(std::string(10000, 'n'), &error);
            int32_t closeError = 0;
            EXPECT_FALSE(save.Close(&closeError)) << budget;
            EXPECT_NE(closeError, 0) << budget;
        }
        this->ExpectOldFileOnly();
    }
}

// An out-of-memory exception in Open, then the destructor, used to commit an empty file.
TYPED_TEST(FailedSaves, OutOfMemoryDuringOpenKeepsTheOldFile) {
    int32_t error = 0;
    MemMgrFailNextAllocations(1);
    EXPECT_THROW(
        {
            TypeParam save;
            save.Open(this->Target(), &error);
        },
        CException);
    MemMgrFailNextAllocations(0);
    this->ExpectOldFileOnly();
}

TYPED_TEST(FailedSaves, ExceptionThroughTheOwnerKeepsTheOldFile) {
    int32_t error = 0;
    try {
        TypeParam save;
        save.Open(this->Target(), &error);
        save.Write(std::string(10000, 'n'), &error);
        throw CException(u"owner failed");
    } catch (const CException&) {
    }
    this->ExpectOldFileOnly();
}

// Where the file system has no unnamed files the save is named at once; every failure still removes
// it, and its name is short whatever the target's.
TYPED_TEST(FailedSaves, NamedTemporaryFilesFollowTheSameRules) {
    struct NamedSaves {
        NamedSaves() { platform::FileUseUnnamedSaves(false); }
        ~NamedSaves() { platform::FileUseUnnamedSaves(true); }
    } named;
    int32_t error = 0;
    {
        InjectedDiskFull full(3000);
        TypeParam save;
        save.Open(this->Target(), &error);
        save.Write(std::string(10000, 'n'), &error);
        int32_t closeError = 0;
        EXPECT_FALSE(save.Close(&closeError));
    }
    this->ExpectOldFileOnly();
    try {
        TypeParam save;
        save.Open(this->Target(), &error);
        save.Write(std::string(100, 'n'), &error);
        throw CException(u"owner failed");
    } catch (const CException&) {
    }
    this->ExpectOldFileOnly();
    std::string longName(255, 'x');
    {
        TypeParam save;
        save.Open(this->temp.W(longName), &error);
        ASSERT_EQ(error, 0);
        save.Write("new", &error);
        EXPECT_TRUE(save.Close(&error));
    }
    EXPECT_EQ(this->temp.Read(longName), "new");
}

TYPED_TEST(FailedSaves, WriterKilledMidSaveLeavesTheOldFileAndNoTemporary) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int32_t error = 0;
        TypeParam save;
        save.Open(this->Target(), &error);
        save.Write(std::string(10000, 'n'), &error);
        char done = error == 0 ? 'w' : 'e';
        if (write(ready[1], &done, 1) != 1)
            _exit(1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char state = 0;
    EXPECT_EQ(read(ready[0], &state, 1), 1);
    close(ready[0]);
    EXPECT_EQ(state, 'w');
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    this->ExpectOldFileOnly();
}

} // namespace
