// File sounds and library threads driven through ISound and IThread, as a C++ host calls them; and
// the property tree's interface, which reaches hosts through other objects' operations.
#include "HostSupport.h"

#include "korvanel/foundation/PropertyTree.hpp"
#include "korvanel/foundation/Sounds.hpp"
#include "korvanel/foundation/Threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <type_traits>

static_assert(std::is_abstract_v<IPropertyTree> && std::is_base_of_v<CObject, IPropertyTree>);

namespace {

// A RIFF WAVE file of four 8-bit mono PCM samples.
void WriteWave(const std::string& path) {
    static const unsigned char kWave[] = {
        'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
        0x40, 0x1f, 0, 0, 0x40, 0x1f, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a', 4, 0, 0, 0, 128, 160, 128, 96};
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(kWave), sizeof kWave);
}

using HostSoundInterface = HostStartedTest;

TEST_F(HostSoundInterface, EnabledFlagAndLoadingAgreeWithTheExports) {
    HostTempFolder temp;
    KvObject* handle = SoundCreate();
    ASSERT_NE(handle, nullptr);
    ISound* sound = KvInterfaceOf<ISound>(handle);
    EXPECT_TRUE(sound->IsEnabled());
    sound->SetEnabled(false);
    EXPECT_FALSE(sound->IsEnabled());
    EXPECT_FALSE(SoundIsEnabled(handle));
    SoundSetEnabled(handle, true);
    EXPECT_TRUE(sound->IsEnabled());

    WriteWave(temp.root + "/beep.wav");
    StrW* path = HostStr(temp.root + "/beep.wav");
    int32_t error = -1;
    sound->LoadFromFile(*path, &error);
    EXPECT_EQ(error, 0);
    sound->Play(); // plays in the background, or nothing without a sound device
    StrW* missing = HostStr(temp.root + "/none.wav");
    sound->LoadFromFile(*missing, &error);
    EXPECT_NE(error, 0);
    StrWDelete(missing);
    StrWDelete(path);
    delete sound;
}

struct Notice {
    int calls = 0;
    IThread* thread = nullptr;
    int32_t result = -1;
    static void Notify(uintptr_t context, IThread* thread, int32_t result, CExceptionInfo*, bool*) {
        Notice& notice = *reinterpret_cast<Notice*>(context);
        ++notice.calls;
        notice.thread = thread;
        notice.result = result;
    }
};

std::atomic<int> gCallbacks{0};
void CountCallback(int32_t) { ++gCallbacks; }

using HostThreadInterface = HostStartedTest;

TEST_F(HostThreadInterface, ATerminatedThreadEndsAndNotifiesItsCreator) {
    KvObject* handle = DbgExceptionThreadCreate(CountCallback);
    ASSERT_NE(handle, nullptr);
    IThread* thread = KvInterfaceOf<IThread>(handle);
    Notice notice;
    thread->SetNotify(Notice::Notify, uintptr_t(&notice));
    // A thread told to end before it ran never notifies: wait until its work answers a request.
    DbgExceptionThreadRaise(handle, 3, 3);
    for (int i = 0; i < 60000 && gCallbacks == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(gCallbacks, 1);
    thread->Terminate();
    EXPECT_TRUE(thread->TerminateAndWait(60000));
    EXPECT_EQ(notice.calls, 1);
    EXPECT_EQ(notice.thread, thread);
    EXPECT_EQ(notice.result, 0);
    ObjectDelete(handle);
}

} // namespace
