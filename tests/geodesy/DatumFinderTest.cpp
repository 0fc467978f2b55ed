// The datum finder's ranking of catalogue rows by shared words.
#include "geodesy/DatumFinder.h"
#include "geodesy/Geodetics.h"
#include "support/StartedLibrary.h"

#include "foundation/core/MemMgr.h"
#include "foundation/text/StrW.h"

#include <string>

namespace {

// Checks how free text is cut into words and how catalogue datums are ranked by the words they
// share with it. A finder is made for one level, Find runs a query and says whether it matched,
// and the results stay in the finder for GetCount and GetResult until the next query. Rows are
// ordered by exact matches first, then by partial ones.
class DatumFinder : public StartedLibrary {
protected:
    // Owns the finder and deletes it when the test ends, including when an ASSERT returns early.
    // It must not be copied, or both copies would delete the same object.
    struct Finder {
        CGeodeticDatumFinder* f;
        ~Finder() { delete f; }
        CGeodeticDatumFinder* operator->() { return f; }
    };
    static std::u16string Code(const SGeodeticDatumMatch* m) { return m->datum->code; }
    static bool Find(CGeodeticDatumFinder* f, const char16_t* query) {
        StrW q(query);
        return f->Find(&q);
    }
};

TEST_F(DatumFinder, WordsAreAsciiRunsOfTwoOrMore) {
    CSortedStrWList<void> words;
    // Set before any word is added, so that wgs and WGS, equal once in upper case, leave a single
    // entry.
    words.allowDuplicates = false;
    // A change between letters and digits also ends a word: nad27 gives NAD and 27. The lone x and
    // 1 are too short to be kept.
    GeodeticDatumFinderAddWords(words, u"nad27 Kartastokoordinaatijärjestelmä x 1 wgs WGS");
    std::u16string all;
    for (int32_t i = 0; i < words.count; ++i)
        all += std::u16string(words.Name(i).chars) + u"|";
    // Ordinal order: digits before letters; the non-ASCII letter splits its word.
    EXPECT_EQ(all, u"27|KARTASTOKOORDINAATIJ|NAD|RJESTELM|WGS|");
}

TEST_F(DatumFinder, Wgs84RanksTheWgs84RowFirst) {
    Finder finder{GeodeticDatumFinderNew(1)};
    ASSERT_NE(finder.f, nullptr);
    ASSERT_TRUE(Find(finder.f, u"wgs 84"));
    ASSERT_EQ(finder->GetCount(), 2);
    EXPECT_EQ(Code(finder->GetResult(0)), u"WGE");
    EXPECT_EQ(finder->GetResult(0)->exact, 1);
    EXPECT_EQ(finder->GetResult(0)->partial, 1);
    EXPECT_EQ(Code(finder->GetResult(1)), u"AUG");
    EXPECT_EQ(finder->GetResult(1)->exact, 0);
    EXPECT_EQ(finder->GetResult(1)->partial, 1);
    // A repeated word counts once.
    ASSERT_TRUE(Find(finder.f, u"wgs wgs"));
    EXPECT_EQ(finder->GetResult(0)->exact, 1);
}

TEST_F(DatumFinder, HigherLevelsSeeMoreRows) {
    Finder finder{GeodeticDatumFinderNew(3)};
    ASSERT_TRUE(Find(finder.f, u"wgs 84"));
    // Searches all results, because the rank of WGC is not part of what is checked.
    bool wgc = false;
    for (int32_t i = 0; i < finder->GetCount(); ++i)
        wgc |= Code(finder->GetResult(i)) == u"WGC" && finder->GetResult(i)->exact == 1;
    EXPECT_TRUE(wgc);
}

TEST_F(DatumFinder, European1950RowsComeFirst) {
    Finder finder{GeodeticDatumFinderNew(1)};
    ASSERT_TRUE(Find(finder.f, u"European 1950"));
    int32_t named = 0;
    for (int32_t i = 0; i < finder->GetCount(); ++i) {
        const SGeodeticDatumMatch* m = finder->GetResult(i);
        const bool european = std::u16string(m->datum->name) == u"European 1950";
        if (i < 15) {
            EXPECT_TRUE(european) << i;
            // Both query words match exactly, yet the partial count is still at least 1, so
            // partial is not simply the number of words left over.
            EXPECT_EQ(m->exact, 2);
            EXPECT_GE(m->partial, 1);
        }
        named += european;
        if (i > 0) {
            const SGeodeticDatumMatch* before = finder->GetResult(i - 1);
            // Comparing neighbours is enough to prove the whole order. Equal counts are allowed,
            // and the order within a tie is left open.
            EXPECT_TRUE(before->exact > m->exact || (before->exact == m->exact && before->partial >= m->partial)) << i;
        }
    }
    // With the first 15 places already checked, a total of 15 means that no row of this name
    // appears further down.
    EXPECT_EQ(named, 15);
    EXPECT_GT(finder->GetCount(), 15);
}

TEST_F(DatumFinder, QueriesWithoutWordsFindNothing) {
    Finder finder{GeodeticDatumFinderNew(3)};
    CSortedStrWList<void> words;
    GeodeticDatumFinderAddWords(words, u"nad27");
    ASSERT_EQ(words.count, 2);
    EXPECT_EQ(std::u16string(words.Name(1).chars), u"NAD");
    ASSERT_TRUE(Find(finder.f, u"nad27")); // 27 inside 1927
    EXPECT_GE(finder->GetResult(0)->partial, 1);
    // None of these holds a run of two letters or digits. The finder still has the results of
    // nad27 at this point, so a count of 0 also shows that a failed query clears them.
    for (const char16_t* q : {u"x", u"", u"a-b", u"1 2 3"}) {
        EXPECT_FALSE(Find(finder.f, q));
        EXPECT_EQ(finder->GetCount(), 0);
    }
}

TEST_F(DatumFinder, AnExhaustedHeapGivesNull) {
    // Armed directly before the call, since any allocation in between would use up the single
    // failure.
    MemMgrFailNextAllocations(1);
    EXPECT_EQ(GeodeticDatumFinderNew(1), nullptr);
}

} // namespace
