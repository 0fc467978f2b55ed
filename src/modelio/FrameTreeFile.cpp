// Frame-tree and geo-object files through the structured data reader and writer.
#include "modelio/FrameTreeFile.h"

#include "Sim/Frame/SimAnimation.h"
#include "Sim/Frame/SimFrame.h"
#include "Sim/Frame/SimGlobalFrame.h"
#include "Sim/Mesh/SimDsgnMesh.h"
#include "Sim/Mesh/SimMeshManager.h"
#include "Sim/Mesh/SimMeshVisual.h"

#include "foundation/containers/StrWList.h"
#include "foundation/io/FileCopy.h"
#include "foundation/io/Files.h"
#include "foundation/text/Guid.h"
#include "foundation/text/NumberText.h"
#include "foundation/text/TextHelpers.h"
#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQFileWriter.h"
#include "platform/FileTime.h"

#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// A frame-tree file as read, kept in the mesh manager's store so that another load of the unchanged
// file builds the frames without opening it. Blend frames are places in file order (-1 none), so that
// each load blends with its own frames. Texts are held off the library heap, which outlives no library
// session.
struct SFrameTreeParsedVisual {
    std::u16string name, file;
    // One entry for each blend reference of the visual, with -1 where the reference was null or
    // named something other than a frame, so that the later places do not shift.
    std::vector<int32_t> blend;
};
struct SFrameTreeParsed {
    std::u16string name;
    GUID guid{};
    SDouble4x4 matrix{};
    std::vector<std::pair<SFloat3, float>> spheres;
    bool hasAnimation = false, looped = false;
    double period = 0;
    // Keys are held as they stood in the file, including those the animation left out, so a later
    // load that asks for ordered keys can still find the fault.
    std::vector<std::pair<double, SDouble3>> posKeys;
    std::vector<std::pair<double, SDouble4>> rotKeys;
    std::vector<SFrameTreeParsed> children;
    std::vector<SFrameTreeParsedVisual> visuals;
};

namespace {

constexpr int32_t kFrameTreeErrorInvalidHeader = 0x10020;
constexpr int32_t kErrorVersionUnknown = 0x10021;
constexpr int32_t kErrorVersionNewer = 0x10022;
constexpr int32_t kErrorInvalidPath = 20;

struct ReaderDeleter {
    void operator()(CKDQFileReader* r) const { delete r; }
};
struct WriterDeleter {
    void operator()(CKDQFileWriter* w) const { delete w; }
};

// a to z only, as the file layer's folder comparison of this format.
bool EqualNoCaseAZ(const StrW& a, const StrW& b) {
    if (a.length != b.length)
        return false;
    for (int32_t i = 0; i < a.length; ++i) {
        // Adding 32 turns A to Z into a to z. Other characters, accented letters among them, must
        // match exactly.
        char16_t x = a.chars[i], y = b.chars[i];
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// Both separators end a folder; the folder texts compared without the trailing one.
StrW FolderOf(const StrW& path) {
    StrW folder = PathGetDir(path);
    for (int32_t i = 0; i < folder.length; ++i)
        if (folder.chars[i] == u'/')
            folder.chars[i] = u'\\';
    return folder;
}

// Compares the texts of the paths and does not ask the disk: a relative and an absolute path to
// one folder count as different.
bool SameFolder(const StrW& a, const StrW& b) { return EqualNoCaseAZ(FolderOf(a), FolderOf(b)); }

// The first two fields of both file kinds, read in the order the save functions write them. The
// version must match exactly; a higher number and a lower one get different errors, so that the
// caller can tell a newer file from an unknown one.
bool CheckHeader(CKDQFileReader& reader, const char16_t* header, int32_t* error) {
    StrW text;
    if (!reader.ReadStr(u"FileHeader", &text, error))
        return false;
    if (!text.EqualsChars(header)) {
        *error = kFrameTreeErrorInvalidHeader;
        return false;
    }
    uint32_t version = 0;
    if (!reader.ReadVersion(u"FileVersion", &version, error))
        return false;
    if (version != kFrameTreeVersion) {
        *error = version > kFrameTreeVersion ? kErrorVersionNewer : kErrorVersionUnknown;
        return false;
    }
    return true;
}

// ---- reading ----

std::u16string Text16(const StrW& text) {
    // An empty text is made without touching its character pointer.
    return text.length > 0 ? std::u16string(text.chars, size_t(text.length)) : std::u16string();
}
StrW TextW(const std::u16string& text) {
    return StrW(text.data(), int32_t(text.size()));
}

bool ReadCollision(CKDQFileReader& reader, CSimFrame* frame, SFrameTreeParsed* parsed, int32_t* error) {
    int32_t count = 0;
    if (!reader.ReadInt32(u"ColSphereCount", &count, error))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        SFloat3 centre{};
        float radius = 0;
        // Each sphere is an object of its own in the file, yet the frame's single collision object
        // is registered for each of them, just as WriteFrame writes that same object once for each
        // sphere.
        if (!reader.ReadObjectBegin(u"CSimCollision", error) || !reader.ReadFloat3(u"Center", &centre, error) ||
            !reader.ReadFloat(u"Radius", &radius, error) || !reader.ReadObjectEnd(error) ||
            !reader.RegisterObject(frame->GetCollision(), error))
            return false;
        frame->GetCollision()->AddSphere(centre, radius);
        if (parsed)
            parsed->spheres.emplace_back(centre, radius);
    }
    return true;
}

// Keys that an animation would leave out: not later than the one before by its spacing.
template <typename Keys>
bool KeysOrdered(const Keys& keys) {
    // Neighbours are compared, so lists of none or one key pass. The test is a negated "greater
    // than" so that a time that is not a number fails too, and a gap of exactly the minimum also
    // fails.
    for (size_t i = 1; i < keys.size(); ++i)
        if (!(keys[i].first - keys[i - 1].first > kAnimationKeySpacingMin))
            return false;
    return true;
}

bool ReadAnimation(CKDQFileReader& reader, CSimFrame* frame, uint32_t applyFlags, SFrameTreeParsed* parsed,
                   int32_t* error) {
    uint8_t has = 0;
    if (!reader.ReadBool(u"HasAnimation", &has, error))
        return false;
    // A frame without animation is no error: the flag is the last thing in the file about it, and
    // the frame gets no animation object.
    if (!has)
        return true;
    if (!reader.ReadObjectBegin(u"CSimAnimation", error))
        return false;
    // The animation is made on the frame before its keys are read, so a read that fails further on
    // leaves it there partly filled.
    frame->CreateAnimation();
    CSimAnimation* animation = frame->GetAnimation();
    uint8_t looped = 0;
    if (!reader.ReadBool(u"Looped", &looped, error) || !reader.ReadDouble(u"Period", &animation->period, error))
        return false;
    animation->looped = looped != 0;
    if (parsed) {
        parsed->hasAnimation = true;
        parsed->looped = animation->looped;
        parsed->period = animation->period;
    }
    int32_t count = 0;
    if (!reader.ReadInt32(u"PosKeyCount", &count, error))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        double time = 0;
        SDouble3 position{};
        if (!reader.ReadDouble(u"Time", &time, error) || !reader.ReadDouble3(u"PosAbs", &position, error))
            return false;
        // AddPosKey's outcome is told from the key count: if that has not grown, the key was left
        // out. This ends the load under kFrameTreeOrderedKeys; otherwise the key is passed over
        // and reading goes on.
        const int32_t before = animation->posKeys.count;
        animation->AddPosKey(time, position);
        if ((applyFlags & kFrameTreeOrderedKeys) && animation->posKeys.count == before) {
            *error = kFrameTreeErrorKeys;
            return false;
        }
        if (parsed)
            parsed->posKeys.emplace_back(time, position);
    }
    if (!reader.ReadInt32(u"RotKeyCount", &count, error))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        double time = 0;
        SDouble4 rotation{};
        if (!reader.ReadDouble(u"Time", &time, error) || !reader.ReadDouble4(u"QuatAbs", &rotation, error))
            return false;
        // The same test as for position keys, on the count of rotation keys, so that either list
        // can stop an ordered load.
        const int32_t before = animation->rotKeys.count;
        animation->AddRotKey(time, rotation);
        if ((applyFlags & kFrameTreeOrderedKeys) && animation->rotKeys.count == before) {
            *error = kFrameTreeErrorKeys;
            return false;
        }
        if (parsed)
            parsed->rotKeys.emplace_back(time, rotation);
    }
    // The animation is registered after its object ends, while a frame is registered in the middle
    // of its own, before its children.
    return reader.ReadObjectEnd(error) && reader.RegisterObject(animation, error);
}

// The frames registered so far, each with its place in file order: blend references may name other
// registered objects too, which are no frames.
using FrameSet = std::unordered_map<const void*, int32_t>;

// The visual as the reader makes it, given its blend frames, added to the frame; null with the error.
CSimVisual* AddVisual(CSimFrame* frame, const StrW& name, const StrW& file, std::vector<CSimFrame*>& frames,
                      bool editableVisuals, int32_t* error) {
    CSimVisual* visual = nullptr;
    if (editableVisuals) {
        auto* design = new CSimDsgnMeshVisual(frame->GetManager(), file, error);
        // Null entries are added as well, so that each blend frame keeps its place. The rebuild is
        // marked because the visual was constructed from its file before it had these frames.
        if (*error == 0 && !frames.empty()) {
            for (CSimFrame* f : frames)
                design->blendFrames.Add(f);
            design->MarkRebuild();
        }
        visual = design;
    } else {
        visual = new CSimMeshVisual(frame->GetManager(), file, int32_t(frames.size()), frames.data(), error);
    }
    // A visual whose mesh failed is deleted before it was named or attached, so the frame never
    // holds it. Visuals added earlier stay.
    if (*error != 0) {
        delete visual;
        return nullptr;
    }
    visual->SetName(name);
    frame->AddVisual(visual);
    return visual;
}

bool ReadVisuals(CKDQFileReader& reader, CSimFrame* frame, bool editableVisuals, uint32_t applyFlags,
                 const FrameSet& frames_, SFrameTreeParsed* parsed, int32_t* error) {
    int32_t count = 0;
    if (!reader.ReadInt32(u"VisualCount", &count, error))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        StrW name, file;
        int32_t blendCount = 0;
        void** blend = nullptr;
        // The whole object is read before a visual is made from it, so the reader stands after it
        // even when visuals are left out.
        if (!reader.ReadObjectBegin(u"CSimVisual", error) || !reader.ReadStr(u"Name", &name, error) ||
            !reader.ReadFileLink(u"FileName", &file, error) ||
            !reader.ReadObjRefArray(u"BlendFrames", &blendCount, &blend, error) || !reader.ReadObjectEnd(error))
            return false;
        // The references name registered objects of any class; only frames may drive blend indices.
        std::vector<CSimFrame*> frames(size_t(blendCount > 0 ? blendCount : 0), nullptr);
        // Points into the vector, which is safe to use up to the end of this round because the
        // next push_back comes in the next one.
        SFrameTreeParsedVisual* kept = nullptr;
        if (parsed) {
            parsed->visuals.push_back(
                SFrameTreeParsedVisual{Text16(name), Text16(file), std::vector<int32_t>(frames.size(), -1)});
            kept = &parsed->visuals.back();
        }
        // Entries that are null or not found among the frames leave their slot null instead of
        // closing the gap. For references to frame 0, an animation and frame 2, the frames are {0,
        // null, 2} and the kept places {0, -1, 2}.
        for (int32_t k = 0; k < blendCount; ++k) {
            if (!blend[k])
                continue;
            const auto found = frames_.find(blend[k]);
            if (found == frames_.end())
                continue;
            // The pointer was registered as a CObject reached through ISimFrame, and must go back
            // by the same steps: a direct cast from void to the frame class could give a wrong
            // address where a base does not lie at its start.
            frames[size_t(k)] = SimFrameOf(static_cast<ISimFrame*>(static_cast<CObject*>(blend[k])));
            if (kept)
                kept->blend[size_t(k)] = found->second;
        }
        // Skipped after the record is made, so that a tree kept from a load without visuals can
        // still serve a later load that wants them.
        if (applyFlags & kFrameTreeNoVisuals)
            continue;
        CSimVisual* visual = AddVisual(frame, name, file, frames, editableVisuals, error);
        if (!visual || !reader.RegisterObject(static_cast<CObject*>(visual), error))
            return false;
    }
    return true;
}

// A new child of the frame, filled by fill: attached when fill succeeds, deleted when it fails or throws.
template <typename Fill>
bool AttachNewChild(CSimFrame* frame, Fill fill) {
    // The child is filled while still unattached, so a failing subtree never appears under the
    // frame, though siblings finished before it remain. The caller must not use the child after a
    // failure, as it is deleted here.
    auto* child = new CSimFrame(GUID{}, frame->GetManager(), 0);
    bool ok;
    try {
        ok = fill(child);
    } catch (...) {
        delete child;
        throw;
    }
    if (!ok) {
        delete child;
        return false;
    }
    frame->AddChild(child);
    return true;
}

// Reads one frame and, by recursion, its subtree, in the field order of WriteFrame. When parsed is
// given, each value is recorded beside its use; when it is null, the frames are built and nothing
// is recorded.
bool ReadFrame(CKDQFileReader& reader, CSimFrame* frame, bool editableVisuals, uint32_t applyFlags,
               FrameSet& frames, SFrameTreeParsed* parsed, int32_t* error) {
    StrW name;
    GUID guid{};
    SDouble4x4 matrix{};
    if (!reader.ReadObjectBegin(u"CSimFrame", error) || !reader.ReadStr(u"Name", &name, error) ||
        !reader.ReadGUID(u"GUID", &guid, error) || !reader.ReadDouble4x4(u"Matrix", &matrix, error) ||
        !reader.RegisterObject(static_cast<CObject*>(static_cast<ISimFrame*>(frame)), error))
        return false;
    // The place is the number of frames registered before this one: the root is 0, its first child
    // 1 and that child's first child 2. BuildFrame counts in the same order, and kept blend places
    // depend on the two agreeing.
    frames.emplace(static_cast<CObject*>(static_cast<ISimFrame*>(frame)), int32_t(frames.size()));
    if (parsed) {
        parsed->name = Text16(name);
        parsed->guid = guid;
        parsed->matrix = matrix;
    }
    // The flags decide which values the top frame takes over; the record above holds them in full
    // whatever the flags, since a later load may choose otherwise.
    if (applyFlags & kFrameTreeApplyGUID)
        frame->SetGUID(&guid);
    if (applyFlags & kFrameTreeApplyMatrix)
        frame->SetMatrix(&matrix);
    if (applyFlags & kFrameTreeApplyName)
        frame->SetName(&name);
    if (!ReadCollision(reader, frame, parsed, error) || !ReadAnimation(reader, frame, applyFlags, parsed, error))
        return false;
    // The children take all their own values, and the way the tree is read.
    const uint32_t childFlags = kFrameTreeApplyAll | (applyFlags & ~kFrameTreeApplyAll);
    int32_t children = 0;
    if (!reader.ReadInt32(u"ChildCount", &children, error))
        return false;
    for (int32_t i = 0; i < children; ++i) {
        // The pointer holds while the child is read, because this vector does not grow until the
        // next round. Growth then may move earlier children, but their pointers are no longer in
        // use.
        SFrameTreeParsed* parsedChild = parsed ? &parsed->children.emplace_back() : nullptr;
        if (!AttachNewChild(frame, [&](CSimFrame* child) {
                return ReadFrame(reader, child, editableVisuals, childFlags, frames, parsedChild, error);
            }))
            return false;
    }
    // Visuals come after the children, so their blend references can find the frame itself, its
    // descendants and frames read earlier.
    return ReadVisuals(reader, frame, editableVisuals, applyFlags, frames, parsed, error) &&
           reader.ReadObjectEnd(error);
}

// The frames of a kept file, made in the reader's order with the reader's steps, so that a failing
// mesh leaves the same frames attached as a read of the file would.
bool BuildFrame(const SFrameTreeParsed& parsed, CSimFrame* frame, bool editableVisuals, uint32_t applyFlags,
                std::vector<CSimFrame*>& frames, int32_t* error) {
    // Must come before the children are built, as the position in this list is the frame's place
    // in file order that the kept blend entries refer to.
    frames.push_back(frame);
    if (applyFlags & kFrameTreeApplyGUID)
        frame->SetGUID(&parsed.guid);
    if (applyFlags & kFrameTreeApplyMatrix)
        frame->SetMatrix(&parsed.matrix);
    if (applyFlags & kFrameTreeApplyName) {
        const StrW name = TextW(parsed.name);
        frame->SetName(&name);
    }
    for (const auto& [centre, radius] : parsed.spheres)
        frame->GetCollision()->AddSphere(centre, radius);
    if (parsed.hasAnimation) {
        // The kept keys are checked as a whole before an animation is made, whereas the reader
        // finds a bad key as it adds it.
        if ((applyFlags & kFrameTreeOrderedKeys) && !(KeysOrdered(parsed.posKeys) && KeysOrdered(parsed.rotKeys))) {
            *error = kFrameTreeErrorKeys;
            return false;
        }
        frame->CreateAnimation();
        CSimAnimation* animation = frame->GetAnimation();
        animation->period = parsed.period;
        animation->looped = parsed.looped;
        for (const auto& [time, position] : parsed.posKeys)
            animation->AddPosKey(time, position);
        for (const auto& [time, rotation] : parsed.rotKeys)
            animation->AddRotKey(time, rotation);
    }
    // Children take every apply bit, whatever the top frame was given, and inherit the remaining
    // bits. A load that applies just the matrix and leaves out visuals thus gives children all
    // their own values, still without visuals.
    const uint32_t childFlags = kFrameTreeApplyAll | (applyFlags & ~kFrameTreeApplyAll);
    for (const SFrameTreeParsed& parsedChild : parsed.children)
        if (!AttachNewChild(frame, [&](CSimFrame* child) {
                return BuildFrame(parsedChild, child, editableVisuals, childFlags, frames, error);
            }))
            return false;
    if (applyFlags & kFrameTreeNoVisuals)
        return true;
    for (const SFrameTreeParsedVisual& parsedVisual : parsed.visuals) {
        std::vector<CSimFrame*> blend(parsedVisual.blend.size(), nullptr);
        // A kept place was recorded from frames already registered at that point of the read, and
        // the same ones are in the list here, so the index is in range. A -1 leaves the slot null.
        for (size_t k = 0; k < blend.size(); ++k)
            if (parsedVisual.blend[k] >= 0)
                blend[k] = frames[size_t(parsedVisual.blend[k])];
        if (!AddVisual(frame, TextW(parsedVisual.name), TextW(parsedVisual.file), blend, editableVisuals,
                       error))
            return false;
    }
    return true;
}

// ---- the kept files ----

// The store of the mesh manager the frame's visuals load through; null for a frame without one,
// whose loads read the file each time.
CSimFrameTreeStore* FrameTreeStoreOf(CSimFrame* frame) {
    CSimManager* manager = frame->GetManager();
    CSimMeshManager* meshes = manager ? manager->GetMeshManager() : nullptr;
    return meshes ? &meshes->frameTrees : nullptr;
}

// A file whose last write is this close to the moment its stamp was read may be written again
// within the same tick of the file system's clock (two seconds on some) without its stamp changing,
// so it is not kept until it is older.
constexpr uint64_t kKeepAfterWriteUnits = 2 * 10000000ull;

// In the units of the write time in a stamp, 100 nanoseconds each, so that the two can be
// subtracted.
uint64_t NowFileTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return platform::ToFileTime(now);
}

// The last write time ending a file stamp (16 hexadecimal digits); false if the stamp has none.
bool StampWriteTime(const StrW& stamp, uint64_t* time) {
    if (stamp.length < 16)
        return false;
    uint64_t value = 0;
    // Sixteen digits of four bits fill the 64 bits exactly, so the value cannot overflow. An
    // ending of 000000000000001F gives 31. The result is stored after the last digit has passed,
    // so a bad stamp leaves the caller's value alone.
    for (int32_t i = stamp.length - 16; i < stamp.length; ++i) {
        const char16_t c = stamp.chars[i];
        uint64_t digit;
        if (c >= u'0' && c <= u'9')
            digit = uint64_t(c - u'0');
        else if (c >= u'A' && c <= u'F')
            digit = uint64_t(c - u'A' + 10);
        else if (c >= u'a' && c <= u'f')
            digit = uint64_t(c - u'a' + 10);
        else
            return false;
        value = value * 16 + digit;
    }
    *time = value;
    return true;
}

// ---- writing ----

struct SaveContext {
    StrW fileName;            // the frame-tree file
    std::vector<StrW> written; // files this save wrote or copied
    // Paths that differ merely in the case of a to z count as one file.
    bool Wrote(const StrW& path) const {
        for (const StrW& p : written)
            if (EqualNoCaseAZ(p, path))
                return true;
        return false;
    }
};

// For a tree file house.mvobj, a root with a single visual gives house.mvmesh, a child "Door" with
// one visual house_Door.mvmesh, and with two visuals house_Door0.mvmesh and house_Door1.mvmesh.
// The index is the place among the frame's visuals of every kind.
StrW GeneratedName(SaveContext& save, CSimFrame* frame, int32_t index) {
    const StrW folder = PathGetDir(save.fileName);
    StrW base = PathGetFileName(save.fileName);
    base = PathChangeExt(base, StrW());
    if (!frame->GetParent() && frame->GetVisualCount() == 1)
        ; // the base alone
    else if (frame->GetVisualCount() >= 2)
        base += StrW(u"_") + *frame->GetName() + StrWFormat(u"%d", index);
    else
        base += StrW(u"_") + *frame->GetName();
    StrW name = folder + base + u".mvmesh";
    for (int32_t n = 2; save.Wrote(name); ++n)
        name = folder + base + StrWFormat(u"_%d", n) + u".mvmesh";
    return name;
}

bool IsBinaryMeshName(const StrW& name) { return EqualNoCaseAZ(PathGetExt(name), StrW(u".mesh")); }

bool WriteVisuals(CKDQFileWriter& writer, CSimFrame* frame, SaveContext& save, int32_t* error) {
    std::vector<CSimDsgnMeshVisual*> visuals;
    std::vector<int32_t> indices;
    // Visuals of other kinds are not saved. Their places still count in the indices, so the index
    // passed to GeneratedName is not k.
    for (int32_t i = 0; i < frame->GetVisualCount(); ++i)
        if (auto* v = dynamic_cast<CSimDsgnMeshVisual*>(frame->GetVisual(i))) {
            visuals.push_back(v);
            indices.push_back(i);
        }
    // The number of visuals that follow, not the frame's full count, because ReadVisuals reads
    // exactly as many objects as this says.
    if (!writer.WriteInt32(u"VisualCount", int32_t(visuals.size()), error))
        return false;
    for (size_t k = 0; k < visuals.size(); ++k) {
        CSimDsgnMeshVisual* visual = visuals[k];
        StrW meshName = *visual->GetFileName();
        // A visual with no file of its own gets a name made from the tree's. Its mesh is written
        // if it was modified, if it last went to another file, or if the file is gone.
        const bool generated = meshName.length == 0;
        bool write = visual->IsModified();
        if (generated) {
            meshName = GeneratedName(save, frame, indices[k]);
            // The visual, not the writer, remembers where its mesh went: a save of another tree,
            // before or at the same time, cannot make this one skip a mesh it never wrote.
            if (!visual->generatedFile.Equals(meshName) || !files::FileExists(meshName))
                write = true;
        } else if (write && IsBinaryMeshName(meshName)) {
            // The structured writer must not leave its text under the binary reader's extension.
            meshName = PathChangeExt(meshName, StrW(u".mvmesh"));
        }
        if (!SameFolder(meshName, save.fileName))
            write = true;
        if (write) {
            visual->SaveMVMESH(meshName, error);
            if (*error != 0)
                return false;
            // Recorded after the mesh has been saved without error. A failed mesh ends the whole
            // save, while meshes written before it stay on disk.
            save.written.push_back(meshName);
            if (generated)
                visual->generatedFile = meshName;
        }
        CStrWList<void> textures;
        visual->GetTextureFileNames(textures);
        // Textures from other folders are copied beside the tree file. One that is missing is
        // passed over, and one shared by several meshes is copied once.
        for (int32_t t = 0; t < textures.count; ++t) {
            const StrW& source = *textures.items[t].name;
            if (SameFolder(source, save.fileName) || !files::FileExists(source))
                continue;
            const StrW target = PathGetDir(save.fileName) + PathGetFileName(source);
            if (save.Wrote(target))
                continue;
            // The copy has its own error, so a texture that cannot be copied does not fail the
            // save. Its target is not recorded either, and a later mesh with the same texture
            // tries again.
            int32_t copyError = 0;
            files::FileCopy(&source, &target, 0, nullptr, nullptr, nullptr, &copyError);
            if (copyError == 0)
                save.written.push_back(target);
        }
        // References are written as the CObject pointer that WriteFrame passes for the frame,
        // since the writer is given objects by that address. Null entries are kept so that the
        // places of the others do not change.
        std::vector<void*> blend;
        for (int32_t b = 0; b < visual->blendFrames.count; ++b) {
            CSimFrame* f = visual->blendFrames[b];
            blend.push_back(f ? static_cast<void*>(static_cast<CObject*>(static_cast<ISimFrame*>(f))) : nullptr);
        }
        const StrW* visualName = visual->GetName();
        const StrW visualClass(u"CSimVisual");
        if (!writer.WriteObjectBegin(static_cast<CObject*>(visual), &visualClass, error) ||
            !writer.WriteStr(u"Name", visualName, error) || !writer.WriteFileLink(u"FileName", &meshName, error) ||
            !writer.WriteObjRefArray(u"BlendFrames", int32_t(blend.size()), blend.data(), error) ||
            !writer.WriteObjectEnd(error))
            return false;
    }
    return true;
}

// Writes one frame and its subtree. The order of the fields is the file format: a change here
// needs the same change in ReadFrame and its helpers.
bool WriteFrame(CKDQFileWriter& writer, CSimFrame* frame, SaveContext& save, int32_t* error) {
    GUID guid = frame->guid;
    // A frame without a GUID gets a new one in the file. The frame itself is not changed, so the
    // next save writes yet another.
    if (GUIDEquals(guid, kGUIDNull))
        guid = GUIDCreateNew();
    // The class name is given outright because the frame may be of a derived class:
    // SimFrameSaveMVGEOOBJ passes a CSimGlobalFrame, while ReadFrame expects "CSimFrame".
    const StrW frameClass(u"CSimFrame");
    if (!writer.WriteObjectBegin(static_cast<CObject*>(static_cast<ISimFrame*>(frame)), &frameClass, error) ||
        !writer.WriteStr(u"Name", frame->GetName(), error) || !writer.WriteGUID(u"GUID", &guid, error) ||
        !writer.WriteDouble4x4(u"Matrix", frame->GetEffectiveMatrix(), error))
        return false;
    CSimCollision* collision = frame->GetCollision();
    const int32_t spheres = collision->GetSphereCount();
    if (!writer.WriteInt32(u"ColSphereCount", spheres, error))
        return false;
    const StrW collisionClass(u"CSimCollision");
    for (int32_t i = 0; i < spheres; ++i) {
        const SFloat3 centre = collision->GetSphereCenter(i);
        if (!writer.WriteObjectBegin(collision, &collisionClass, error) || !writer.WriteFloat3(u"Center", &centre, error) ||
            !writer.WriteFloat(u"Radius", collision->GetSphereRadius(i), error) || !writer.WriteObjectEnd(error))
            return false;
    }
    CSimAnimation* animation = frame->GetAnimation();
    // The flag is written in either case, and the animation object follows it when there is one,
    // which is how ReadAnimation knows whether to go on.
    if (!writer.WriteBool(u"HasAnimation", animation != nullptr, error))
        return false;
    if (animation) {
        const StrW animationClass(u"CSimAnimation");
        if (!writer.WriteObjectBegin(animation, &animationClass, error) ||
            !writer.WriteBool(u"Looped", animation->looped, error) ||
            !writer.WriteDouble(u"Period", animation->period, error) ||
            !writer.WriteInt32(u"PosKeyCount", animation->posKeys.count, error))
            return false;
        for (int32_t i = 0; i < animation->posKeys.count; ++i)
            if (!writer.WriteDouble(u"Time", animation->posKeys[i].time, error) ||
                !writer.WriteDouble3(u"PosAbs", &animation->posKeys[i].position, error))
                return false;
        if (!writer.WriteInt32(u"RotKeyCount", animation->rotKeys.count, error))
            return false;
        for (int32_t i = 0; i < animation->rotKeys.count; ++i)
            if (!writer.WriteDouble(u"Time", animation->rotKeys[i].time, error) ||
                !writer.WriteDouble4(u"QuatAbs", &animation->rotKeys[i].rotation, error))
                return false;
        if (!writer.WriteObjectEnd(error))
            return false;
    }
    if (!writer.WriteInt32(u"ChildCount", frame->GetChildCount(), error))
        return false;
    // Children go before the frame's own visuals, so the frames of the subtree are already in the
    // file when a visual's blend list names them.
    for (int32_t i = 0; i < frame->GetChildCount(); ++i)
        if (!WriteFrame(writer, frame->GetChild(i), save, error))
            return false;
    return WriteVisuals(writer, frame, save, error) && writer.WriteObjectEnd(error);
}

} // namespace

void SimFrameLoadMVOBJ(CSimFrame* frame, const StrW& fileName, bool binaryOnly, bool editableVisuals,
                       uint32_t applyFlags, int32_t* error) {
    *error = 0;
    CSimFrameTreeStore* store = FrameTreeStoreOf(frame);
    // The clock before the stamp: a write after this moment gives the file another stamp.
    const uint64_t now = store ? NowFileTime() : 0;
    // A stamp that cannot be had is not an error of the load: the file is then read as usual and
    // not kept.
    int32_t stampError = 0;
    const StrW stamp = store ? files::FileGetStampStr(fileName, &stampError) : StrW();
    // A tree found in the store ends the load here, whether or not building it succeeds; a failing
    // mesh is reported through error and the file is not read as a second try.
    if (store && stampError == 0)
        if (const CSimFrameTreeStore::Tree tree = store->LookUp(fileName, stamp, binaryOnly)) {
            std::vector<CSimFrame*> frames;
            BuildFrame(*tree, frame, editableVisuals, applyFlags, frames, error);
            return;
        }
    std::unique_ptr<CKDQFileReader, ReaderDeleter> reader(new CKDQFileReader(&fileName, binaryOnly, nullptr, 0, error));
    if (*error != 0)
        return;
    if (!CheckHeader(*reader, u"Mervale KDQ 3DOB", error))
        return;
    uint64_t written = 0;
    // The write time must lie before the clock, or the unsigned subtraction would wrap to a huge
    // age and a file dated in the future would be kept. A file written five seconds ago is kept,
    // one written a second ago is not.
    const bool keep = store && stampError == 0 && StampWriteTime(stamp, &written) && written < now &&
                      now - written > kKeepAfterWriteUnits;
    // Null when the file is not to be kept; the reading functions then skip their recording.
    auto parsed = keep ? std::make_shared<SFrameTreeParsed>() : nullptr;
    FrameSet frames;
    // Kept after the whole tree was read without failure, so a partial record never enters the
    // store. The stamp is the one taken before the file was opened.
    if (ReadFrame(*reader, frame, editableVisuals, applyFlags, frames, parsed.get(), error) && parsed)
        store->Keep(fileName, stamp, binaryOnly, std::move(parsed));
}

void SimFrameSaveMVOBJ(CSimFrame* frame, const StrW& fileName, bool asText, int32_t* error) {
    *error = 0;
    std::unique_ptr<CKDQFileWriter, WriterDeleter> writer(
        new CKDQFileWriter(&fileName, asText ? 2 : 0, nullptr, 0, error));
    if (*error != 0)
        return;
    const StrW header(u"Mervale KDQ 3DOB");
    SaveContext save;
    save.fileName = fileName;
    // Header and version come first, as CheckHeader reads them. A failure anywhere in the tree
    // leads to Discard and not to Finish, with the error of the failing step left for the caller.
    if (!writer->WriteStr(u"FileHeader", &header, error) ||
        !writer->WriteVersion(u"FileVersion", kFrameTreeVersion, error) || !WriteFrame(*writer, frame, save, error)) {
        writer->Discard();
        return;
    }
    writer->Finish(error);
}

void SimFrameLoadMVGEOOBJ(CSimGlobalFrame* frame, const StrW& fileName, bool binaryOnly, bool editableVisuals,
                          int32_t* error) {
    *error = 0;
    std::unique_ptr<CKDQFileReader, ReaderDeleter> reader(new CKDQFileReader(&fileName, binaryOnly, nullptr, 0, error));
    if (*error != 0)
        return;
    // This header differs from that of a frame-tree file, so neither load function accepts the
    // other's files.
    if (!CheckHeader(*reader, u"Mervale KDQ GOBJ", error))
        return;
    SDouble3 geo{};
    StrW treeFile;
    if (!reader->ReadObjectBegin(u"CSimGlobalFrame", error) || !reader->ReadGeo3(u"GeoPos", &geo, error) ||
        !reader->ReadFileLink(u"MVOBJFileName", &treeFile, error) ||
        !reader->RegisterObject(static_cast<CObject*>(static_cast<ISimFrame*>(frame)), error))
        return;
    frame->SetGeoPosition(&geo);
    if (!reader->ReadObjectEnd(error))
        return;
    // The linked tree is loaded into this same frame, which takes its name, GUID and matrix from
    // there. The false means the tree file need not be binary, even if the caller asked that of
    // the geo-object file.
    SimFrameLoadMVOBJ(frame, treeFile, false, editableVisuals, kFrameTreeApplyAll, error);
}

void SimFrameSaveMVGEOOBJ(CSimGlobalFrame* frame, const StrW& fileName, bool asText, int32_t* error) {
    *error = 0;
    // The tree goes beside the geo-object file under the same base name: town.abc gets town.mvobj.
    // A file name that already ends in .mvobj would make the two one file, hence the error, in
    // whatever case it is spelled.
    const StrW treeFile = PathChangeExt(fileName, StrW(u".mvobj"));
    if (EqualNoCaseAZ(treeFile, fileName)) {
        *error = kErrorInvalidPath;
        return;
    }
    // The tree is saved first, so the geo-object file is not begun unless the file it links to was
    // written. If a later step fails, the tree file remains.
    SimFrameSaveMVOBJ(frame, treeFile, asText, error);
    if (*error != 0)
        return;
    std::unique_ptr<CKDQFileWriter, WriterDeleter> writer(
        new CKDQFileWriter(&fileName, asText ? 2 : 0, nullptr, 0, error));
    if (*error != 0)
        return;
    const StrW header(u"Mervale KDQ GOBJ");
    // Here the frame is written under its own class name with its position and the link, the three
    // things SimFrameLoadMVGEOOBJ reads back; the rest of the frame is in the tree file.
    const StrW frameClass(u"CSimGlobalFrame");
    const SDouble3 geo = *frame->GetGeoPosition();
    if (!writer->WriteStr(u"FileHeader", &header, error) ||
        !writer->WriteVersion(u"FileVersion", kFrameTreeVersion, error) ||
        !writer->WriteObjectBegin(static_cast<CObject*>(static_cast<ISimFrame*>(frame)), &frameClass, error) ||
        !writer->WriteGeo3(u"GeoPos", &geo, error) || !writer->WriteFileLink(u"MVOBJFileName", &treeFile, error) ||
        !writer->WriteObjectEnd(error)) {
        writer->Discard();
        return;
    }
    writer->Finish(error);
}
