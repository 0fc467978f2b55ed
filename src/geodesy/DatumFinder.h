// The datum finder: ranks the catalogue's rows by the words they share with a query.
#pragma once

#include "korvanel/Geodesy.h"
#include "korvanel/Geodesy.hpp"

#include "foundation/containers/PtrList.h"
#include "foundation/containers/StrWList.h"
#include "foundation/core/Object.h"

struct SGeodeticDatumWords : CObject {
    SGeodeticDatum* datum = nullptr;
    CSortedStrWList<void> words; // unique, ordinal order
};

struct SGeodeticDatumMatchItem : CObject {
    SGeodeticDatumMatch match{};
};

// Maximal runs of ASCII letters (upper-cased) and of ASCII digits, two units or longer.
void GeodeticDatumFinderAddWords(CSortedStrWList<void>& words, const char16_t* text);
void GeodeticDatumFinderCompareWords(const CSortedStrWList<void>& query, const CSortedStrWList<void>& entry,
                                     int32_t* exact, int32_t* partial);
// 1 when a ranks above b (more exact, then more partial matches), -1 below, 0 equal.
int32_t GeodeticDatumMatchCompare(const SGeodeticDatumMatchItem* a, const SGeodeticDatumMatchItem* b);

class CGeodeticDatumFinder : public IGeodeticDatumFinder {
public:
    explicit CGeodeticDatumFinder(uint8_t maxLevel);
    ~CGeodeticDatumFinder() override;
    bool Find(const StrW* query) override;
    int32_t GetCount() override;
    // Index 0 to GetCount() - 1; valid until the next Find.
    SGeodeticDatumMatch* GetResult(int32_t index) override;

private:
    CPtrList<SGeodeticDatumWords> entries; // reverse table order
    CPtrList<SGeodeticDatumMatchItem> matches;
};

// Null when the memory is exhausted.
CGeodeticDatumFinder* GeodeticDatumFinderNew(uint8_t maxLevel);
