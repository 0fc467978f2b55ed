// The datum finder.
#include "geodesy/DatumFinder.h"

#include "geodesy/Geodetics.h"

#include "foundation/core/MemMgr.h"
#include "foundation/text/StrW.h"

#include <new>

namespace {

// Turns datum texts and queries into sets of short words and ranks datums by the words they share.
// The constructor splits the code, name and region of each catalogue row into one word list per
// datum. Find splits the query the same way, counts exact and partial hits against each list and
// keeps a match for every datum with at least one hit. The matches stay in the finder, best first,
// and are read by index until the next search replaces them.
bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Whether the shorter run occurs inside the longer, code units compared exactly.
bool Contains(const StrW& longer, const StrW& shorter) {
    // Equal lengths leave i = 0 as the sole start, so the test becomes plain equality;
    // GeodeticDatumFinderCompareWords relies on this for its exact count.
    for (int32_t i = 0; i + shorter.length <= longer.length; ++i) {
        int32_t j = 0;
        while (j < shorter.length && longer.chars[i + j] == shorter.chars[j])
            ++j;
        if (j == shorter.length)
            return true;
    }
    return false;
}

int32_t CompareMatches(const SGeodeticDatumMatchItem* item, const SGeodeticDatumMatchItem* key) {
    return GeodeticDatumMatchCompare(item, key);
}

} // namespace

// A change between letters and digits ends a word even without a separator: "WGS84" gives "WGS"
// and "84". Null or empty text adds nothing.
void GeodeticDatumFinderAddWords(CSortedStrWList<void>& words, const char16_t* text) {
    for (const char16_t* p = text; p && *p;) {
        bool letters = IsLetter(*p);
        if (!letters && !IsDigit(*p)) {
            ++p;
            continue;
        }
        const char16_t* start = p;
        while (*p && (letters ? IsLetter(*p) : IsDigit(*p)))
            ++p;
        // p already stands past the run, so skipping a single letter or digit still moves the loop
        // forward.
        if (p - start < 2)
            continue;
        StrW word(start, int32_t(p - start));
        words.Add(letters ? word.ToUpper() : word, nullptr);
    }
}

// Compares each query word with each entry word. Query "WGS", "84" against entry "WGS", "84",
// "1984" gives exact 2 and partial 1, the latter because "84" occurs inside "1984". Containment
// counts in either direction.
void GeodeticDatumFinderCompareWords(const CSortedStrWList<void>& query, const CSortedStrWList<void>& entry,
                                     int32_t* exact, int32_t* partial) {
    *exact = 0;
    *partial = 0;
    for (int32_t q = 0; q < query.count; ++q) {
        const StrW& a = query.Name(q);
        for (int32_t e = 0; e < entry.count; ++e) {
            const StrW& b = entry.Name(e);
            if (a.length == b.length) {
                *exact += Contains(a, b);
            } else {
                const bool aLonger = a.length > b.length;
                *partial += Contains(aLonger ? a : b, aLonger ? b : a);
            }
        }
    }
}

// Partial hits only break ties: one exact hit beats five partial ones.
int32_t GeodeticDatumMatchCompare(const SGeodeticDatumMatchItem* a, const SGeodeticDatumMatchItem* b) {
    const SGeodeticDatumMatch &x = a->match, &y = b->match;
    if (x.exact != y.exact)
        return x.exact > y.exact ? 1 : -1;
    if (x.partial != y.partial)
        return x.partial > y.partial ? 1 : -1;
    return 0;
}

CGeodeticDatumFinder::CGeodeticDatumFinder(uint8_t maxLevel) {
    entries.ownsItems = true;
    matches.ownsItems = true;
    matches.sorted = true;
    // The comparison returns 1 for the better match, so descending order puts the best at index 0.
    matches.sortDescending = true;
    matches.compare = CompareMatches;
    CGeodetics* geodetics = GeodeticsGetGlobals();
    // Without the globals the finder stays empty but usable, and its searches return false.
    if (!geodetics)
        return;
    CGeodeticDatums* datums = geodetics->GetDatums();
    const int32_t n = datums->GetCount(maxLevel);
    auto* rows = static_cast<SGeodeticDatum**>(MemMgrHeapAllocOrThrow(size_t(n > 0 ? n : 1) * sizeof(SGeodeticDatum*)));
    try {
        datums->GetAll(rows, maxLevel);
        // The entries are filled backwards and Find walks them backwards too, so matches are
        // appended in table order.
        for (int32_t i = n - 1; i >= 0; --i) {
            auto* entry = new SGeodeticDatumWords;
            // Must be set before the words are added, so that a word found in both code and name
            // counts once.
            entry->words.allowDuplicates = false;
            entry->datum = rows[i];
            try {
                GeodeticDatumFinderAddWords(entry->words, rows[i]->code);
                GeodeticDatumFinderAddWords(entry->words, rows[i]->name);
                GeodeticDatumFinderAddWords(entry->words, rows[i]->region);
                entries.Append(entry);
            } catch (...) {
                // The list does not hold the entry until Append succeeds, so it is freed here; the
                // outer handler then frees the row array.
                delete entry;
                throw;
            }
        }
    } catch (...) {
        MemMgrHeapFree(rows);
        throw;
    }
    MemMgrHeapFree(rows);
}

CGeodeticDatumFinder::~CGeodeticDatumFinder() {
    matches.Clear();
    entries.Clear();
}

bool CGeodeticDatumFinder::Find(const StrW* query) {
    matches.SetCount(0);
    CSortedStrWList<void> words;
    words.allowDuplicates = false;
    GeodeticDatumFinderAddWords(words, query ? query->chars : nullptr);
    if (words.count == 0)
        return false;
    int32_t error;
    // Each path out of the loop has to reach EndUpdate to close this update.
    matches.BeginUpdate();
    try {
        for (int32_t i = entries.count - 1; i >= 0; --i) {
            int32_t exact, partial;
            GeodeticDatumFinderCompareWords(words, entries[i]->words, &exact, &partial);
            if (exact > 0 || partial > 0) {
                auto* item = new SGeodeticDatumMatchItem;
                item->match = {entries[i]->datum, exact, partial};
                try {
                    matches.Append(item);
                } catch (...) {
                    delete item;
                    throw;
                }
            }
        }
    } catch (...) {
        // An exhausted heap leaves the matches made so far, in order.
        matches.EndUpdate(&error);
        throw;
    }
    matches.EndUpdate(&error);
    return matches.count > 0;
}

int32_t CGeodeticDatumFinder::GetCount() { return matches.count; }

SGeodeticDatumMatch* CGeodeticDatumFinder::GetResult(int32_t index) {
    return index >= 0 && index < matches.count ? &matches[index]->match : nullptr;
}

CGeodeticDatumFinder* GeodeticDatumFinderNew(uint8_t maxLevel) {
    try {
        return ObjectCreate<CGeodeticDatumFinder>(maxLevel);
    } catch (...) {
        return nullptr;
    }
}
