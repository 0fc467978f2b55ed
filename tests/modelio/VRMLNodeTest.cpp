// Node-type table, node factory, identifier rules and the class tables' defaults.
#include "modelio/VRMLNodes.h"

#include "support/StartedLibrary.h"
#include "VRMLTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

// Checks the two-way mapping between node names and numbers, the factory, the character rules for
// identifiers, the starting values of node fields and the lifetime of linked nodes. Nodes come
// from VRMLNodeCreate as base pointers and are cast to a class that has to match the number asked
// for, because the static casts check nothing. The caller owns what the factory returns, so almost
// all nodes go straight into a unique_ptr; the last test deletes one by hand to show that nodes
// don't own those they refer to.
class VRMLNodeTable : public StartedLibrary {};

TEST_F(VRMLNodeTable, NamesMapToNumbersInOrdinalOrder) {
    struct Case {
        const char16_t* name;
        bool found;
        int32_t number;
    } cases[] = {{u"Anchor", true, 1},      {u"Inline", false, 0},     {u"LOD", true, 25},
                 {u"Material", true, 26},   {u"Transform", true, 51},  {u"WorldInfo", true, 54},
                 {u"transform", false, 0},  {u"Zebra", false, 0},      {u"", false, 0},
                 {u"Group ", false, 0}};
    for (const Case& c : cases) {
        // For names that aren't found only the return value is checked, so these rows leave open
        // what a failed lookup does to the number. Matching is exact: a lower-case first letter or
        // a trailing space is enough to miss.
        int32_t number = 0;
        EXPECT_EQ(VRMLNodeTypeFromName(StrW(c.name), &number), c.found) << Utf8Of(StrW(c.name));
        if (c.found) {
            EXPECT_EQ(number, c.number) << Utf8Of(StrW(c.name));
        }
    }
    // Every name the table prints reads back to its number.
    for (int32_t n = 1; n <= kVRMLNodeTypeCount; ++n) {
        int32_t back = 0;
        // Inline has a number inside the range but an empty name. It can't go through the round
        // trip below, since the table above expects the empty name not to be found.
        if (n == kVRMLInline) {
            EXPECT_EQ(VRMLNodeTypeToName(n).length, 0);
            continue;
        }
        ASSERT_TRUE(VRMLNodeTypeFromName(VRMLNodeTypeToName(n), &back)) << n;
        EXPECT_EQ(back, n);
    }
}

TEST_F(VRMLNodeTable, FactoryMakesEveryClassWithItsNumberAndNothingOutside) {
    EXPECT_EQ(VRMLNodeCreate(0), nullptr);
    // 55 is one past WorldInfo's 54, and 0 is one before Anchor's 1.
    EXPECT_EQ(VRMLNodeCreate(55), nullptr);
    // Unlike the name round trip, this loop doesn't skip Inline: the factory makes that class
    // although it has no name to look up.
    for (int32_t n = 1; n <= kVRMLNodeTypeCount; ++n) {
        std::unique_ptr<CVRMLNode> node(VRMLNodeCreate(n));
        ASSERT_NE(node, nullptr) << n;
        EXPECT_EQ(node->typeNumber, n);
        EXPECT_EQ(node->name.length, 0);
        EXPECT_FALSE(node->written);
    }
}

TEST_F(VRMLNodeTable, IdentifierCharactersAndNameReduction) {
    for (char16_t c : {u' ', u'\t', u'"', u'#', u'\'', u',', u'.', u'[', u']', u'\\', u'{', u'}', char16_t(0x7F)})
        EXPECT_FALSE(VRMLIsIdentChar(c)) << int(c);
    for (char16_t c : {u'a', u'Z', u'0', u'+', u'-', u'_', char16_t(0xE9)})
        EXPECT_TRUE(VRMLIsIdentChar(c)) << int(c);

    // The reduction is stricter than the identifier test: '+', '-' and the accented letter pass
    // above but are dropped here. A leading digit gets an underscore in front, so "1st part-A"
    // loses its space and hyphen and becomes "_1stpartA". A name with nothing left reduces to an
    // empty string.
    struct Case {
        const char16_t* name;
        const char16_t* reduced;
    } cases[] = {{u"1st part-A", u"_1stpartA"}, {u"Hull", u"Hull"}, {u"", u""}, {u"+- .", u""},
                 {u"mast_2", u"mast_2"}, {u"\u00e9t\u00e9", u"t"}};
    for (const Case& c : cases)
        EXPECT_EQ(Utf8Of(VRMLNameReduce(StrW(c.name))), Utf8Of(StrW(c.reduced)));
    EXPECT_EQ(VRMLNameFromNode(nullptr).length, 0);
}

TEST_F(VRMLNodeTable, DefaultsComeFromEachClassTable) {
    std::unique_ptr<CVRMLBox> box(static_cast<CVRMLBox*>(VRMLNodeCreate(kVRMLBox)));
    EXPECT_EQ(box->size.x, 2);
    EXPECT_EQ(box->size.y, 2);
    EXPECT_EQ(box->size.z, 2);
    std::unique_ptr<CVRMLElevationGrid> grid(static_cast<CVRMLElevationGrid*>(VRMLNodeCreate(kVRMLElevationGrid)));
    EXPECT_FALSE(grid->ccw);
    EXPECT_FALSE(grid->solid);
    std::unique_ptr<CVRMLExtrusion> ex(static_cast<CVRMLExtrusion*>(VRMLNodeCreate(kVRMLExtrusion)));
    // The count has to hold before the next line may index the list, hence the ASSERT.
    ASSERT_EQ(ex->crossSection.count, 5);
    EXPECT_EQ(ex->crossSection[1].y, -1);
    EXPECT_EQ(ex->spine.count, 2);
    EXPECT_EQ(ex->orientation.count, 1);
    std::unique_ptr<CVRMLNavigationInfo> nav(static_cast<CVRMLNavigationInfo*>(VRMLNodeCreate(kVRMLNavigationInfo)));
    ASSERT_EQ(nav->type.count, 2);
    EXPECT_EQ(Utf8Of(*nav->type.items[1].name), "ANY");
    EXPECT_EQ(nav->avatarSize[1], 1.6f);
    std::unique_ptr<CVRMLTransform> t(static_cast<CVRMLTransform*>(VRMLNodeCreate(kVRMLTransform)));
    EXPECT_EQ(t->rotation.z, 1);
    EXPECT_EQ(t->scale.y, 1);
    EXPECT_EQ(t->bboxSize.x, -1);
    std::unique_ptr<CVRMLSpotLight> spot(static_cast<CVRMLSpotLight*>(VRMLNodeCreate(kVRMLSpotLight)));
    // This is an exact comparison. Pi/2 rounded to float is about 1.5707964, a different value, so
    // a table computed from pi would fail here.
    EXPECT_EQ(spot->beamWidth, 1.570796f);
    std::unique_ptr<CVRMLSwitch> sw(static_cast<CVRMLSwitch*>(VRMLNodeCreate(kVRMLSwitch)));
    EXPECT_EQ(sw->whichChoice, -1);
    std::unique_ptr<CVRMLCollision> col(static_cast<CVRMLCollision*>(VRMLNodeCreate(kVRMLCollision)));
    EXPECT_FALSE(col->collide);
    std::unique_ptr<CVRMLTimeSensor> ts(static_cast<CVRMLTimeSensor*>(VRMLNodeCreate(kVRMLTimeSensor)));
    EXPECT_EQ(ts->cycleInterval, 1.0);
}

TEST_F(VRMLNodeTable, DeletingAGroupingNodeLeavesTheNodesItRefersTo) {
    // The box is held by a raw pointer declared outside the block, so it outlives both nodes that
    // refer to it.
    auto* box = VRMLNodeCreate(kVRMLBox);
    {
        std::unique_ptr<CVRMLNode> group(VRMLNodeCreate(kVRMLGroup));
        std::unique_ptr<CVRMLNode> shape(VRMLNodeCreate(kVRMLShape));
        // The same box is placed in a child list and in a single-node field. If either destructor
        // deleted it, the read after the block would touch freed memory.
        static_cast<CVRMLGroup*>(group.get())->children.Append(box);
        static_cast<CVRMLShape*>(shape.get())->geometry = box;
    }
    EXPECT_EQ(box->typeNumber, kVRMLBox); // still alive (the sanitizer would report a use after free)
    delete box;
}
