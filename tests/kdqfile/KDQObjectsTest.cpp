// Objects, ids, references, file links and how a save replaces the old file.
#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQFileWriter.h"

#include "foundation/core/ErrorCodes.h"
#include "kdqfile/KDQTestSupport.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Checks how objects get their ids, how references find them again, how file links are stored and
// when a save replaces the old file. The writer knows an object by its address and stores a text
// id; the reader reads that id with the object header, and RegisterObject ties it to an address of
// the caller's choice. References then resolve to that address, so an object has to be registered
// before anything that refers to it is read. Many tests compare raw bytes built with Bytes, which
// pins the file layout as well as the calls.
class KDQObjects : public KDQTest {
protected:
    // Wraps the class name and drops the error code, so that a begin and an end can be joined in
    // one condition.
    static bool Begin(CKDQFileWriter& w, const void* object, const char16_t* cls) {
        StrW name(cls);
        int32_t e;
        return w.WriteObjectBegin(object, &name, &e);
    }
};

TEST_F(KDQObjects, IdsPerClassAndBackwardReferences) {
    int boat1, boat2, lower, later;
    Save("o.kdq", kKDQModeBinary, [&](CKDQFileWriter& w) {
        int32_t e;
        // A reference may point backward but not forward: the same call succeeds below, once the
        // object later has been begun and ended.
        EXPECT_FALSE(w.WriteObjRef(u"R", &later, &e)) << "not begun yet";
        EXPECT_EQ(e, kErrorKDQWrite);
        EXPECT_TRUE(*w.GetErrorText() == u"A reference to unknown object is written to the file.");
        EXPECT_TRUE(Begin(w, &boat1, u"CSimBoat") && w.WriteObjectEnd(&e));
        EXPECT_TRUE(Begin(w, &boat2, u"CSimBoat") && w.WriteObjectEnd(&e));
        // Class names are told apart by case, so CSimboat has its own count and gets CSimboat1,
        // not a third CSimBoat number.
        EXPECT_TRUE(Begin(w, &lower, u"CSimboat") && w.WriteObjectEnd(&e));
        EXPECT_TRUE(Begin(w, &later, u"CLater") && w.WriteObjectEnd(&e));
        EXPECT_TRUE(w.WriteObjRef(u"R", &later, &e));
        EXPECT_TRUE(w.WriteObjRef(u"N", nullptr, &e));
        StrW empty;
        // An empty class name is refused, as no id could be formed from a class.
        EXPECT_FALSE(w.WriteObjectBegin(&boat1, &empty, &e));
        EXPECT_EQ(e, kErrorKDQWrite);
    });
    std::string body = Body("o.kdq");
    // The failed reference left its property header, then the first object follows.
    const std::string start = Bytes().U8(0x03).Short(u"R").U8(1).Short(u"CSimBoat1").Short(u"CSimBoat").U8(2).data;
    EXPECT_EQ(body.substr(0, start.size()), start);
    for (const char16_t* id : {u"CSimBoat1", u"CSimBoat2", u"CSimboat1", u"CLater1"})
        EXPECT_NE(body.find(Bytes().Short(id).data), std::string::npos);
    // A reference is the type byte 3, the name and the id of the target. A null reference has four
    // zero bytes in place of the id.
    EXPECT_NE(body.find(Bytes().U8(3).Short(u"R").Long(u"CLater1").U8(3).Short(u"N").I32(0).data), std::string::npos);
}

// "X1" object 1 and "X" object 11 would both be X11: the later one takes the next free number,
// whichever class comes first.
TEST_F(KDQObjects, ClassNamesEndingInDigitsKeepIdsApart) {
    for (bool digitClassFirst : {true, false}) {
        int objects[12];
        StrW path = Save("x.kdq", kKDQModeBinary, [&](CKDQFileWriter& w) {
            int32_t e;
            for (int i = 0; i < 12; ++i) {
                // Makes one object of class X1 and eleven of class X, with the odd one either
                // first or last.
                const bool digitClass = digitClassFirst ? i == 0 : i == 11;
                EXPECT_TRUE(Begin(w, &objects[i], digitClass ? u"X1" : u"X") && w.WriteObjectEnd(&e));
            }
            void* refs[12];
            for (int i = 0; i < 12; ++i)
                refs[i] = &objects[i];
            EXPECT_TRUE(w.WriteObjRefArray(u"All", 12, refs, &e));
        });
        // With X1 first, its object takes X11; the X objects take X1 to X10, and the eleventh
        // finds X11 in use and becomes X12. With X first, they take X1 to X11, and the X1 object
        // moves from number 1 to 2, which again spells X12.
        const std::string moved = digitClassFirst ? Bytes().Short(u"X12").Short(u"X").data
                                                  : Bytes().Short(u"X12").Short(u"X1").data;
        EXPECT_NE(Body("x.kdq").find(moved), std::string::npos) << digitClassFirst;
        int32_t e = 0;
        CKDQFileReader r(&path, false, nullptr, 0, &e);
        int read[12];
        StrW cls;
        // Objects are registered in the order they were written, so read[i] stands for objects[i]
        // and each reference can be checked by its position.
        for (int i = 0; i < 12; ++i)
            ASSERT_TRUE(r.ReadObjectClass(&cls, &e) && r.RegisterObject(&read[i], &e) && r.ReadObjectEnd(&e));
        int32_t n;
        void** refs;
        ASSERT_TRUE(r.ReadObjRefArray(u"All", &n, &refs, &e)) << ToUtf8(*r.GetErrorText());
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(refs[i], &read[i]) << i;
    }
}

TEST_F(KDQObjects, ReaderObjectErrors) {
    // Type byte 1 opens an object and is followed by id and class name; type byte 2 closes it.
    const std::string boat = Bytes().U8(1).Short(u"CSimBoat1").Short(u"CSimBoat").data;
    const std::string boatTwice = boat + Bytes().U8(2).U8(1).Short(u"CSimBoat1").Short(u"CSimBoat").U8(2).data;
    struct Case {
        const char* what;
        std::string body;
        // Selects the sequence of reader calls in the switch below; cases differ in their calls as
        // well as in their bytes.
        int plan;
        const char16_t* message;
    } cases[] = {
        {"next header before registration", boat + Bytes().U8(2).data + boat, 0,
         u"Last object: CSimBoat1 not registered."},
        {"register without header", "", 1, u"No object to register."},
        {"class differs in case", boat, 2, u"Class type mismatch."},
        {"second header after a mismatch", boat + boat, 3, u"Last object: CSimBoat1 not registered."},
        {"no object header", Bytes().U8(0x0A).data, 4, u"Object expected."},
        {"no object end", boat + Bytes().U8(1).data, 5, u"End expected."},
        {"reference to a later object", Bytes().U8(3).Short(u"R").Long(u"CSimBoat1").data + boat, 6,
         u"Unknown object 'CSimBoat1'."},
        {"same id twice: first wins", boatTwice + Bytes().U8(3).Short(u"R").Long(u"CSimBoat1").data, 7, nullptr},
    };
    for (const Case& c : cases) {
        StrW path = MakeBinary("r.kdq", c.body);
        int32_t e = 0;
        CKDQFileReader r(&path, false, nullptr, 0, &e);
        StrW cls;
        int first, second;
        void* ref = nullptr;
        bool ok = false;
        switch (c.plan) {
        // The object is opened and closed but not registered, and the next header is where the
        // reader objects.
        case 0: ok = r.ReadObjectClass(&cls, &e) && r.ReadObjectEnd(&e) && r.ReadObjectClass(&cls, &e); break;
        case 1: ok = r.RegisterObject(&first, &e); break;
        case 2: ok = r.ReadObjectBegin(u"CSimboat", &e); break;
        // The || makes the second read run after the first has failed. The mismatch has already
        // consumed the header of the first boat and left it unregistered, so the second call fails
        // for that reason although its class name is right.
        case 3: ok = r.ReadObjectBegin(u"CSimboat", &e) || r.ReadObjectBegin(u"CSimBoat", &e); break;
        case 4: ok = r.ReadObjectClass(&cls, &e); break;
        // The body has another begin marker where the end marker is due.
        case 5: ok = r.ReadObjectClass(&cls, &e) && r.RegisterObject(&first, &e) && r.ReadObjectEnd(&e); break;
        case 6: ok = r.ReadObjRef(u"R", &ref, &e); break;
        // Registering the second object under the same id succeeds, but the reference still
        // resolves to the first.
        case 7:
            ok = r.ReadObjectBegin(u"CSimBoat", &e) && r.RegisterObject(&first, &e) && r.ReadObjectEnd(&e) &&
                 r.ReadObjectBegin(u"CSimBoat", &e) && r.RegisterObject(&second, &e) && r.ReadObjectEnd(&e) &&
                 r.ReadObjRef(u"R", &ref, &e);
            EXPECT_EQ(ref, &first);
            break;
        }
        // No message means that the calls should succeed.
        if (!c.message) {
            EXPECT_TRUE(ok) << c.what << ToUtf8(*r.GetErrorText());
            continue;
        }
        EXPECT_FALSE(ok) << c.what;
        EXPECT_EQ(e, kErrorKDQRead) << c.what;
        std::u16string text = U16(*r.GetErrorText());
        // The reader puts a prefix ending in a colon and a space before the message. The search
        // must take the first such pair, since a message like Last object: CSimBoat1 contains one
        // of its own.
        EXPECT_EQ(text.substr(text.find(u": ") + 2), c.message) << c.what << ToUtf8(*r.GetErrorText());
    }
}

TEST_F(KDQObjects, NestingDepthIsBounded) {
    Bytes nested;
    // The <= writes one header more than the limit allows, and none of the objects is closed. The
    // ids repeat after 26 levels, which does no harm because a repeated id is accepted.
    for (int i = 0; i <= kKDQMaxObjectDepth; ++i)
        nested.U8(1).Short(u"a" + std::u16string(1, u'A' + i % 26)).Short(u"C");
    StrW path = MakeBinary("n.kdq", nested.data);
    int32_t e = 0;
    CKDQFileReader r(&path, false, nullptr, 0, &e);
    StrW cls;
    int object;
    // Registering at every level is needed, or the next header would fail for want of it instead
    // of for its depth.
    for (int i = 0; i < kKDQMaxObjectDepth; ++i)
        ASSERT_TRUE(r.ReadObjectClass(&cls, &e) && r.RegisterObject(&object, &e)) << i;
    EXPECT_FALSE(r.ReadObjectClass(&cls, &e));
    EXPECT_EQ(e, kErrorKDQRead);
    EXPECT_NE(U16(*r.GetErrorText()).find(u"nested deeper"), std::u16string::npos);
}

TEST_F(KDQObjects, FileLinksAreStoredRelative) {
    temp.MakeFolder("data");
    // The writer expects full paths and cuts off the folder of the file being saved, here data
    // with its trailing backslash.
    StrW folder = temp.W("data") + u"\\";
    StrW path = temp.W("data\\boat.kdq");
    int32_t e = 0;
    {
        CKDQFileWriter w(&path, kKDQModeBinary, nullptr, 0, &e);
        ASSERT_EQ(e, 0);
        struct Case {
            StrW link;
            int32_t error;
        } cases[] = {
            {folder + u"tex\\a.bmp", 0},
            {folder, 0},
            {StrW(), 0},
            {temp.W("other\\a.bmp"), kErrorKDQPathSyntax},
            {folder.ToUpper() + u"a.bmp", kErrorKDQPathSyntax},
            {folder + u"..\\a.bmp", kErrorKDQPathSyntax},
        };
        // A refused link is named, so that a user knows which file to move.
        const auto named = [&w](const StrW& link) {
            return U16(*w.GetErrorText()).find(U16(link)) != std::u16string::npos;
        };
        for (const Case& c : cases) {
            // A refused link does not stop the writer; the calls that follow it still succeed.
            EXPECT_EQ(w.WriteFileLink(u"L", &c.link, &e), c.error == 0) << ToUtf8(c.link);
            EXPECT_EQ(e, c.error) << ToUtf8(c.link);
            if (c.error != 0) {
                EXPECT_TRUE(named(c.link)) << ToUtf8(*w.GetErrorText());
            }
        }
        CStrWList<void> links;
        links.Add(folder + u"a", nullptr);
        links.Add(StrW(u"/elsewhere/b"), nullptr);
        EXPECT_FALSE(w.WriteFileLinkArray(u"Ls", &links, &e));
        EXPECT_EQ(e, kErrorKDQPathSyntax);
        EXPECT_TRUE(named(StrW(u"/elsewhere/b"))) << ToUtf8(*w.GetErrorText());
        // Takes out the refused link and puts an empty one in its place, so that the second
        // attempt passes.
        links.RemoveAt(1);
        links.Add(StrW(), nullptr);
        EXPECT_TRUE(w.WriteFileLinkArray(u"Ls", &links, &e));
        EXPECT_TRUE(w.Finish(&e));
    }
    std::string body = temp.Read("data/boat.kdq").substr(36);
    // Three single links remain of the six, then one array: type byte 0x80 | 38, the count 2 and
    // its two strings. The folder link and the empty link are both stored as an empty string.
    EXPECT_EQ(body, Bytes()
                        .U8(38).Short(u"L").Long(u"tex\\a.bmp")
                        .U8(38).Short(u"L").Long(u"")
                        .U8(38).Short(u"L").Long(u"")
                        .U8(0x80 | 38).Short(u"Ls").I32(2).Long(u"a").Long(u"")
                        .data)
        << "refused links write nothing";
    CKDQFileReader r(&path, false, nullptr, 0, &e);
    StrW link;
    // Reading puts the folder of the file back in front of the stored link.
    EXPECT_TRUE(r.ReadFileLink(u"L", &link, &e) && link == folder + u"tex\\a.bmp");
    // This was the link to the folder itself. Stored as an empty string, it comes back empty and
    // without the folder, so the two can no longer be told apart.
    EXPECT_TRUE(r.ReadFileLink(u"L", &link, &e) && link.length == 0);
    EXPECT_TRUE(r.ReadFileLink(u"L", &link, &e) && link.length == 0);
    CStrWList<void> read;
    EXPECT_TRUE(r.ReadFileLinkArray(u"Ls", &read, &e));
    ASSERT_EQ(read.count, 2);
    EXPECT_TRUE(read.Name(0) == folder + u"a" && read.Name(1).length == 0);

    // The writer refuses to store such links, so the files are built by hand to show that the
    // reader checks too: a parent folder, a rooted path and a drive.
    for (const char16_t* stored : {u"..\\secret", u"/etc/passwd", u"C:\\x"}) {
        StrW bad = MakeBinary("bad.kdq", Bytes().U8(38).Short(u"L").Long(stored).data);
        CKDQFileReader badReader(&bad, false, nullptr, 0, &e);
        EXPECT_FALSE(badReader.ReadFileLink(u"L", &link, &e)) << ToUtf8(StrW(stored));
        EXPECT_EQ(e, kErrorKDQRead);
    }
}

TEST_F(KDQObjects, SavesReplaceTheOldFileOnlyWhenComplete) {
    temp.Write("s.kdq", "old contents");
    StrW path = temp.W("s.kdq");
    int32_t e = 0;
    {
        CKDQFileWriter w(&path, kKDQModeBinary, nullptr, 0, &e);
        w.WriteInt32(u"A", 1, &e);
        // After Discard the writer accepts nothing more, and its destructor leaves the file alone
        // instead of finishing the save.
        w.Discard();
        EXPECT_FALSE(w.WriteInt32(u"A", 1, &e));
    }
    EXPECT_EQ(temp.Read("s.kdq"), "old contents");
    {
        // Five bytes are below the minimum key length of 16, so the constructor fails.
        CKDQFileWriter w(&path, kKDQModeEnciphered, "short", 5, &e);
        EXPECT_EQ(e, kErrorKDQPasswordSyntax);
    }
    EXPECT_EQ(temp.Read("s.kdq"), "old contents") << "a writer that failed to start keeps the old file";
    {
        CKDQFileWriter w(&path, kKDQModeBinary, nullptr, 0, &e);
        w.WriteInt32(u"A", 1, &e);
        // While the writer is open its data is not visible under the target name; the old contents
        // stay there until the save is complete.
        EXPECT_EQ(temp.Read("s.kdq"), "old contents");
    }
    EXPECT_EQ(temp.Read("s.kdq"), BinaryPrefix() + Bytes().U8(10).Short(u"A").I32(1).data)
        << "the destructor finishes an unfinished writer";

    // A saving process killed half-way leaves the old file as it was.
    const std::string before = temp.Read("s.kdq");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int32_t error = 0;
        CKDQFileWriter w(&path, kKDQModeBinary, nullptr, 0, &error);
        // 100000 doubles are 800000 bytes, and ten arrays of them about 8 MB, so the child dies in
        // the middle of a large save.
        std::vector<double> values(100000, 1.0);
        for (int i = 0; i < 10; ++i)
            w.WriteDoubleArray(u"D", int32_t(values.size()), values.data(), &error);
        // The kill has to come while w is in scope: on a normal exit from the block the destructor
        // would finish the save and replace the file. It also keeps the child from returning into
        // the test runner.
        raise(SIGKILL);
    }
    int status = 0;
    // Waits until the child is gone, so that the comparison sees the final state of the file.
    waitpid(child, &status, 0);
    // Confirms that the child reached the kill and did not end in some other way.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(temp.Read("s.kdq"), before);
}

} // namespace
