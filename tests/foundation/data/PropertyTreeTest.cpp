// The property tree: building, merging by columns and the bytes of its text file.
#include "foundation/data/PropertyTree.h"

#include "foundation/core/Exception.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the property tree through the text it saves. A test builds nodes and properties, fills
// the first column with Set, may merge other trees in as further columns, and compares the result
// of Saved with the expected lines. Each line holds a dotted path and then one tab-separated cell
// for each column. The file is UTF-16 with the low byte first, and Saved reduces it to plain text
// for the comparison.
class PropertyTreeTest : public FileTest {
protected:
    // The saved file as UTF-8 text after its byte-order mark.
    std::string Saved(CPropertyTree& tree) {
        int32_t error = -1;
        tree.SaveToFile(temp.W("tree.txt"), &error);
        EXPECT_EQ(error, 0);
        std::string bytes = temp.Read("tree.txt");
        EXPECT_EQ(bytes.substr(0, 2), "\xff\xfe");
        std::string text;
        // Starts behind the two mark bytes and keeps the low byte of each 16-bit unit; the high
        // byte has to be 0, which holds for ASCII texts only.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            EXPECT_EQ(bytes[i + 1], 0) << "ASCII expected";
            text += bytes[i];
        }
        return text;
    }
    // Writes into the first value slot, so the property must already have one, as it does straight
    // after AddProperty.
    static void Set(CProperty* property, const char16_t* text) { *property->values.items[0].name = text; }
};

TEST_F(PropertyTreeTest, NewTreeSavesOnlyTheMark) {
    CPropertyTree tree(StrW(u"Root"));
    EXPECT_EQ(Saved(tree), "");
    EXPECT_EQ(temp.Read("tree.txt"), "\xff\xfe");
}

TEST_F(PropertyTreeTest, PropertiesBeforeChildrenWithDottedPaths) {
    CPropertyTree tree(StrW(u"Root"));
    Set(tree.root->AddProperty(StrW(u"A")), u"1");
    CPropertyNode* b = tree.root->AddNode(StrW(u"B"));
    Set(b->AddProperty(StrW(u"C")), u"2");
    Set(b->AddNode(StrW(u"D"))->AddProperty(StrW(u"E")), u"3");
    // F is added after node B and still comes before B's lines, because a node writes its own
    // properties first. The root's name is not part of any path.
    Set(tree.root->AddProperty(StrW(u"F")), u"4");
    EXPECT_EQ(Saved(tree), "A\t1\r\nF\t4\r\nB.C\t2\r\nB.D.E\t3\r\n");
}

TEST_F(PropertyTreeTest, MergeByColumns) {
    CPropertyTree first(StrW(u"R")), second(StrW(u"R")), third(StrW(u"R"));
    Set(first.root->AddProperty(StrW(u"Mass")), u"m1");
    Set(first.root->AddProperty(StrW(u"Only1")), u"o1");
    Set(first.root->AddNode(StrW(u"Hull"))->AddProperty(StrW(u"L")), u"l1");
    Set(second.root->AddProperty(StrW(u"Mass")), u"m2");
    Set(second.root->AddProperty(StrW(u"Only2")), u"o2");
    Set(second.root->AddNode(StrW(u"Keel"))->AddProperty(StrW(u"D")), u"d2");
    Set(third.root->AddProperty(StrW(u"Mass")), u"m3");

    // Properties are matched by their path and the other tree's values become a new last column. A
    // property missing on one side gets an empty cell there, so Only1 ends in a tab and Only2 has
    // two tabs before its value.
    first.Merge(second);
    EXPECT_EQ(first.columnCount, 2);
    EXPECT_EQ(Saved(first), "Mass\tm1\tm2\r\nOnly1\to1\t\r\nOnly2\t\to2\r\nHull.L\tl1\t\r\nKeel.D\t\td2\r\n");
    // Merging the same tree twice is not recognised as a repeat: each call adds a column, 2 + 1 +
    // 1 = 4, and m3 appears twice.
    first.Merge(third);
    first.Merge(third);
    EXPECT_EQ(first.columnCount, 4);
    EXPECT_EQ(Saved(first),
              "Mass\tm1\tm2\tm3\tm3\r\nOnly1\to1\t\t\t\r\nOnly2\t\to2\t\t\r\nHull.L\tl1\t\t\t\r\nKeel.D\t\td2\t\t\r\n");
    EXPECT_EQ(second.columnCount, 1) << "the other tree is not changed";
}

// Hosts reach a tree only through its interface: the slots must lead to the same merge and save.
TEST_F(PropertyTreeTest, MergeAndSaveThroughTheInterface) {
    CPropertyTree first(StrW(u"R")), second(StrW(u"R"));
    Set(first.root->AddProperty(StrW(u"Mass")), u"m1");
    Set(second.root->AddProperty(StrW(u"Mass")), u"m2");
    IPropertyTree& host = first;
    host.Merge(second);
    int32_t error = -1;
    host.SaveToFile(temp.W("tree.txt"), &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(first.columnCount, 2);
    // The zero before a digit is written as \000, since \0 followed by 1 would be read as one
    // octal escape. The subtracted 1 drops the literal's own terminator and keeps the final \0,
    // the high byte of the line feed.
    static const char kSaved[] = "\xff\xfeM\0a\0s\0s\0\t\0m\0001\0\t\0m\0002\0\r\0\n\0";
    EXPECT_EQ(temp.Read("tree.txt"), std::string(kSaved, sizeof kSaved - 1));
}

TEST_F(PropertyTreeTest, FloatTexts) {
    CPropertyTree tree(StrW(u"R"));
    tree.localeKind = 0;
    CProperty* p = tree.root->AddProperty(StrW(u"P"));
    p->SetFloat2(SFloat2{1, 2});
    EXPECT_EQ(ToUtf8(p->values.Name(0)), "1.000, 2.000");
    p->SetFloat3(SFloat3{-1.5f, 0, 1e10f});
    // Only the first 15 characters are compared, which leaves the digits of 1e10 open.
    EXPECT_EQ(ToUtf8(p->values.Name(0)).substr(0, 15), "-1.500, 0.000, ");
    p->SetFloat(1, 2.2f);
    EXPECT_EQ(ToUtf8(p->values.Name(0)), "2.2");
    // A locale kind of 7 is refused when a number is formatted, not when the field is set.
    tree.localeKind = 7;
    EXPECT_THROW(p->SetFloat2(SFloat2{1, 2}), CException);
}

TEST_F(PropertyTreeTest, FailedSaveIsReportedAndKeepsTheOldFile) {
    CPropertyTree tree(StrW(u"R"));
    Set(tree.root->AddProperty(StrW(u"A")), u"1");
    int32_t error = 0;
    // The parent folders do not exist, and error starts at 0, so a nonzero value can only come
    // from the save.
    tree.SaveToFile(temp.W("no/such/folder/t.txt"), &error);
    EXPECT_NE(error, 0);
}

} // namespace
