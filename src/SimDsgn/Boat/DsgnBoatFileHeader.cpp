// The boat design file's header record.
#include "SimDsgn/Boat/DsgnBoatFileHeader.h"

#include "foundation/core/HandleKind.h"

// Defines the file kind text and the copy behind the header's list setters.
const char16_t kDsgnBoatFileKind[] = u"Mervale KDQ SDsg";

void CDsgnBoatFileHeader::CopyList(CStrWList<void>& own, const CStrWList<void>* list) {
    if (list == &own || IsOtherKind<CStrWList<void>>(list))
        return;
    // Clearing comes after the self test, or a list handed back to its owner would be lost; null
    // just empties.
    own.SetCount(0);
    if (list)
        own.AddList(*list);
}
