// Reading and writing the wind-turbine physics file.
#include "phys/WindTurbines/PhysWindTurbineFile.h"

#include "phys/Floaters/PhysFloaterFile.h"
#include "phys/WindTurbines/PhysWindTurbine.h"

#include "kdqfile/KDQFileKind.h"
#include "kdqfile/KDQFileReader.h"
#include "kdqfile/KDQFileWriter.h"
#include "kdqfile/KDQKindSave.h"

#include <cstring>

// Reads and writes a wind turbine's physics as nested objects, the nacelle inside the turbine and
// the hub inside the nacelle. Loading fills a tree that already exists: PhysWindTurbineLoad opens
// the file, PhysWindTurbineRead checks its kind, and the section readers go down one level at a
// time. Saving takes the same path through a design source. Each level opens its object, handles
// its own values, goes on to its child and closes its object only while the error is still 0, so
// the first failure stops the whole walk.
const char16_t kWindTurbinePhysFileKind[] = u"Mervale KDQ PhWT";

namespace {

// Indexed by EPhysTurbineTable, so the order here must follow that enum: kTurbineLookupPower is 1
// and gives "LookupPower". Reader and writer share these keys.
const char16_t* const kTurbineTableKeys[3] = {u"LookupPitch", u"LookupPower", u"LookupVRotor"};

// The array lives in the reader's buffer until the next array read: copied at once.
bool ReadTurbineTable(CKDQFileReader* reader, const char16_t* key, CItemArray<SFloat2>& table, int32_t* error) {
    int32_t count;
    SFloat2* pairs;
    if (!reader->ReadFloat2Array(key, &count, &pairs, error))
        return false;
    table.SetCount(count);
    // An empty array leaves the table empty and the reader's pointer unused.
    if (count > 0)
        std::memcpy(table.data, pairs, size_t(count) * sizeof(SFloat2));
    // The table changes only after a successful read; on failure it keeps its former pairs.
    return true;
}

} // namespace

void PhysWindTurbineLoad(const StrW& fileName, bool refuseText, CPhysWindTurbine* turbine, int32_t* error) {
    *error = 0;
    CKDQFileReader reader(&fileName, refuseText, nullptr, 0, error);
    if (*error == 0)
        PhysWindTurbineRead(reader, turbine, error);
}

void PhysWindTurbineRead(CKDQFileReader& reader, CPhysWindTurbine* turbine, int32_t* error) {
    if (PhysFileReadKind(reader, kWindTurbinePhysFileKind, error))
        PhysWindTurbineReadSection(&reader, turbine, error);
}

// The tree decides what is asked of the file: without a nacelle its object is not read, and
// nothing is created here.
void PhysWindTurbineReadSection(CKDQFileReader* reader, CPhysWindTurbine* turbine, int32_t* error) {
    *error = 0;
    if (!reader->ReadObjectBegin(u"CPhysWindTurbine", error) || !reader->RegisterObject(turbine, error))
        return;
    if (turbine->nacelle)
        PhysWindTurbineReadNacelle(reader, turbine->nacelle, error);
    // The nacelle's reader returns nothing, so its failure shows only in the error.
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

// The three tables are read in the order the writer puts them, then the hub, still inside the
// nacelle's object.
void PhysWindTurbineReadNacelle(CKDQFileReader* reader, CPhysNacelle* nacelle, int32_t* error) {
    if (!reader->ReadObjectBegin(u"CPhysNacelle", error) || !reader->RegisterObject(nacelle, error) ||
        !ReadTurbineTable(reader, kTurbineTableKeys[0], nacelle->LookupPitch, error) ||
        !ReadTurbineTable(reader, kTurbineTableKeys[1], nacelle->LookupPower, error) ||
        !ReadTurbineTable(reader, kTurbineTableKeys[2], nacelle->LookupVRotor, error))
        return;
    if (nacelle->hub)
        PhysWindTurbineReadHub(reader, nacelle->hub, error);
    if (*error == 0)
        reader->ReadObjectEnd(error);
}

void PhysWindTurbineReadHub(CKDQFileReader* reader, CPhysHub* hub, int32_t* error) {
    int32_t direction;
    if (!reader->ReadObjectBegin(u"CPhysHub", error) || !reader->RegisterObject(hub, error) ||
        !reader->ReadInt32(u"Direction", &direction, error))
        return;
    // Set through a local, so a failed read of the value leaves the hub's direction as it was.
    hub->Direction = direction;
    reader->ReadObjectEnd(error);
}

void PhysWindTurbineSave(const StrW& fileName, IWindTurbinePhysDesignSource* design, int32_t* error) {
    // The lambda writes only the content; kind and version are handed to KDQSaveKind. The design
    // must live until this call returns.
    KDQSaveKind(
        fileName, kWindTurbinePhysFileKind, kWindTurbinePhysFileVersion,
        [design](IKDQFileWriter* writer, int32_t* e) { PhysWindTurbineWriteSection(writer, design, e); }, error);
}

void PhysWindTurbineWriteSection(IKDQFileWriter* writer, IWindTurbinePhysDesignSource* design, int32_t* error) {
    *error = 0;
    const StrW turbineClass(u"CPhysWindTurbine");
    if (!writer->WriteObjectBegin(design, &turbineClass, error))
        return;
    if (design->HasNacelle())
        PhysWindTurbineWriteNacelle(writer, design, error);
    if (*error == 0)
        writer->WriteObjectEnd(error);
}

// The same design object stands for turbine, nacelle and hub; only the class name passed with it
// differs.
void PhysWindTurbineWriteNacelle(IKDQFileWriter* writer, IWindTurbinePhysDesignSource* design, int32_t* error) {
    const StrW nacelleClass(u"CPhysNacelle");
    if (!writer->WriteObjectBegin(design, &nacelleClass, error))
        return;
    for (int32_t table = 0; table < 3; ++table) {
        int32_t count = 0;
        const SFloat2* pairs = nullptr;
        // The loop index doubles as the enum value, so table 2 is kTurbineLookupVRotor and goes
        // out under kTurbineTableKeys[2].
        design->GetLookup(EPhysTurbineTable(table), &count, &pairs);
        if (!writer->WriteFloat2Array(kTurbineTableKeys[table], count, pairs, error))
            return;
    }
    if (design->HasHub())
        PhysWindTurbineWriteHub(writer, design, error);
    if (*error == 0)
        writer->WriteObjectEnd(error);
}

void PhysWindTurbineWriteHub(IKDQFileWriter* writer, IWindTurbinePhysDesignSource* design, int32_t* error) {
    const StrW hubClass(u"CPhysHub");
    // The && chain stops at the first failed write, which leaves its error for the callers to
    // test.
    writer->WriteObjectBegin(design, &hubClass, error) && writer->WriteInt32(u"Direction", design->GetDirection(), error) &&
        writer->WriteObjectEnd(error);
}
