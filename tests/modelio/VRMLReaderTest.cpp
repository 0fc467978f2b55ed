// The VRML reader: header, statements, DEF and USE, field values and syntax errors.
#include "modelio/VRMLReader.h"

#include "VRMLTestSupport.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <iterator>
#include <string>

using VRMLReader = VRMLTest;

// After the exact header text a comment may follow on the same line, but a byte order mark in
// front, a doubled space or a missing encoding is refused. Version 1.0 has its own error code,
// apart from the one for an unrecognised header.
TEST_F(VRMLReader, HeaderDecidesBetweenTextFormatAndVersionErrors) {
    struct Case {
        std::string text;
        int32_t error;
    } cases[] = {
        {"#VRML V2.0 utf8\n", 0},
        {"#VRML V2.0 utf8 some comment\r\n# only comments\n\n", 0},
        {"\xEF\xBB\xBF#VRML V2.0 utf8\n", 0x1001f},
        {"#VRML V2.0  utf8\n", 0x1001f},
        {"#VRML V2.0 ascii\n", 0x1001f},
        {"#VRML V1.0 ascii\nSeparator {}\n", 0x10023},
        {"#X3D V3.0 utf8\n", 0x1001f},
        {"#VRML V2.0", 0x1001f},
        {"", 0x1001f},
    };
    for (const Case& c : cases) {
        // The texts bring their own first line, so the helper must not put a header in front.
        VRMLParse p = ParseVRML(c.text, false);
        EXPECT_EQ(p.error, c.error) << c.text;
        if (c.error == 0) {
            EXPECT_EQ(p.RootCount(), 0) << c.text;
        }
    }
}

// Lines and columns count from 1. The place is not the same for all errors: an unknown node type
// is reported at the name itself, but an unknown property at the token after it. In "Transform {
// Translation 1 2 3 }" the name fills columns 13 to 23 and the error is at 25, where the 1 stands.
// A type mismatch comes only after the whole inner node has been read, so for the Box in the
// material field the place is the last brace, column 31.
TEST_F(VRMLReader, SyntaxErrorsCarryTheirNumberAndPlace) {
    struct Case {
        const char* body; // after a header line, so the body starts on line 2
        int32_t number;
        int32_t line, column;
    } cases[] = {
        {"Group {}\n\n    PROTO Foo [] {}", kVRMLProtoFound, 4, 5},
        {"EXTERNPROTO Foo [] \"x\"", kVRMLExternProtoFound, 2, 1},
        {"Transform { Translation 1 2 3 }", kVRMLUnknownProperty, 2, 25},
        {"Group { children [ USE Nobody ] }", kVRMLUndeclaredIdentifier, 2, 24},
        {"Foo { }", kVRMLUnknownNodeType, 2, 1},
        {"Group  }", kVRMLBraceExpected, 2, 8},
        {"DEF A Group {} DEF B Group {} ROUTE A.x B.y", kVRMLToExpected, 2, 41},
        {"DEF A Group {} ROUTE A x TO A.y", kVRMLPeriodExpected, 2, 24},
        {"Appearance { material Box { } }", kVRMLTypeMismatch, 2, 31},
        {"Appearance { texture MovieTexture { } }", kVRMLTypeMismatch, 2, 39},
        {"PixelTexture { repeatS TRUE }", kVRMLUnknownProperty, 2, 24},
        {"Cone { side maybe }", kVRMLBooleanExpected, 2, 13},
        {"Switch { whichChoice 2147483648 }", kVRMLNumberExpected, 2, 22},
        {"Sphere { radius 1e39 }", kVRMLNumberExpected, 2, 17},
        {"Sphere { radius . }", kVRMLNumberExpected, 2, 17},
        {"WorldInfo { title \"open", kVRMLStringExpected, 2, 24},
        {"Coordinate { point [ 1 2 3", kVRMLCloseBracketExpected, 2, 27},
        {"Group { children [ Box {} ", kVRMLCloseBracketExpected, 2, 27},
        {"Group { bboxCenter 0 0 0", kVRMLIdentifierExpected, 2, 25},
        {"Script { field SFFoo x 1 }", kVRMLUnknownTypeIdentifier, 2, 16},
        {"Script { eventIn SFBool }", kVRMLIdentifierExpected, 2, 25},
    };
    for (const Case& c : cases) {
        VRMLParse p = ParseVRML(c.body);
        // All syntax errors share this one result code; which error it was, and where, is kept in
        // the reader, which stays readable after a failed parse.
        EXPECT_EQ(p.error, 0x10026) << c.body;
        EXPECT_EQ(p.reader->lastErrorNumber, c.number) << c.body;
        EXPECT_EQ(p.reader->lastErrorLine, c.line) << c.body;
        EXPECT_EQ(p.reader->lastErrorColumn, c.column) << c.body;
    }
}

TEST_F(VRMLReader, ErrorTextNamesLineColumnAndMessage) {
    VRMLParse p = ParseVRML("Group {\r\n  children [\r\n    Bx {}\r\n  ]\r\n}\r\n");
    EXPECT_EQ(p.error, 0x10026);
    EXPECT_EQ(Utf8Of(p.reader->lastErrorText), "Syntax error (4, 5): Unknown node type");
}

TEST_F(VRMLReader, MismatchedNodeIsStoredBeforeTheError) {
    VRMLParse p = ParseVRML("Appearance { material Box { } }");
    // Nodes are listed in the order in which they are opened, so the Appearance comes before the
    // Box inside it.
    ASSERT_EQ(p.reader->allNodes.count, 2);
    auto* appearance = As<CVRMLAppearance>(p.reader->allNodes[0]);
    // The field is set before the type is checked, so after a mismatch it holds a node of the
    // wrong class. A field of a failed parse must not be used as the class it is meant for.
    EXPECT_EQ(appearance->material, p.reader->allNodes[1]);
}

TEST_F(VRMLReader, DefUseAndRedefinitionResolveToTheLatestDefinition) {
    // USE takes the newest definition read so far. The root USE A therefore gives the Sphere, and
    // so does the geometry field, because the Appearance named A comes later in the text.
    VRMLParse p = ParseVRML("DEF A Box { size 1 1 1 } DEF A Sphere { } USE A\n"
                            "Shape { geometry USE A appearance DEF A Appearance {} }");
    ASSERT_EQ(p.error, 0);
    ASSERT_EQ(p.RootCount(), 4);
    EXPECT_EQ(p.Root(0)->typeNumber, kVRMLBox);
    EXPECT_EQ(p.Root(1)->typeNumber, kVRMLSphere);
    EXPECT_EQ(p.Root(2), p.Root(1));
    EXPECT_EQ(Utf8Of(p.Root(1)->name), "A");
    EXPECT_EQ(As<CVRMLShape>(p.Root(3))->geometry, p.Root(1));
    // A repeated DEF adds an entry instead of replacing the old one: Box, Sphere and Appearance
    // make three, all named A.
    EXPECT_EQ(p.reader->names.count, 3);
}

TEST_F(VRMLReader, UseOfANodeInsideItsOwnBodyIsRefused) {
    // Each of these would make the graph cyclic and the conversion walk it without end.
    for (const char* body : {"DEF A Group { children [ USE A ] }",
                             "DEF A Group { children [ Group { children USE A } ] }",
                             "DEF A Shape { geometry USE A }"}) {
        // The name is already known while its body is being read, so the error is the cyclic one
        // and not the undeclared identifier. The three bodies reach it through a list, through a
        // nested group and through a single-node field.
        VRMLParse p = ParseVRML(body);
        EXPECT_EQ(p.error, 0x10026) << body;
        EXPECT_EQ(p.reader->lastErrorNumber, kVRMLCyclicUse) << body;
    }
    // Once the body is closed the name may be used anywhere, also in a later sibling.
    VRMLParse ok = ParseVRML("Group { children [ DEF A Group { } Group { children USE A } ] } USE A");
    // Sharing a finished node makes no cycle, even when it is used below a sibling and again at
    // the root.
    EXPECT_EQ(ok.error, 0);
}

TEST_F(VRMLReader, NestingIsLimitedWithoutExhaustingTheStack) {
    // Builds text whose groups nest exactly levels deep: levels - 1 groups with an open children
    // field around one empty group. nested(1) is just "Group {}", and nested(3) has two wrappers
    // and two closing braces.
    auto nested = [](int32_t levels) {
        std::string text;
        for (int32_t i = 1; i < levels; ++i)
            text += "Group { children ";
        text += "Group {}";
        for (int32_t i = 1; i < levels; ++i)
            text += "}";
        return text;
    };
    // The limit itself is still allowed; one level more is the first depth refused.
    VRMLParse limit = ParseVRML(nested(kVRMLMaxDepth));
    EXPECT_EQ(limit.error, 0) << Utf8Of(limit.reader->lastErrorText);
    VRMLParse deep = ParseVRML(nested(kVRMLMaxDepth + 1));
    EXPECT_EQ(deep.error, 0x10026);
    EXPECT_EQ(deep.reader->lastErrorNumber, kVRMLNestingTooDeep);
    // Far beyond the limit: refused at the limit, not by a stack overflow.
    std::string huge(2000000, '[');
    // These two inputs check only that reading returns with the syntax error code; the particular
    // error number is left open.
    EXPECT_EQ(ParseVRML("Group { children " + huge).error, 0x10026);
    EXPECT_EQ(ParseVRML(nested(100000)).error, 0x10026);
}

TEST_F(VRMLReader, NumbersIntegersAndBooleans) {
    // Hexadecimal integers may carry a sign: 0x1F is 31 and -0x10 is -16. The range check has to
    // take the sign into account, since -2147483648 is valid while 2147483648 is refused in the
    // error table above. Commas count as white space, and a number may lack digits on one side of
    // its point, as in +.5 and -1.e1.
    VRMLParse p = ParseVRML("Switch { whichChoice 0x1F } Switch { whichChoice -0x10 }\n"
                            "Switch { whichChoice -2147483648 } Switch { whichChoice +7 }\n"
                            "Transform { translation 1,2,3 scale +.5 -1.e1 2E-2 rotation 0 1 0 -1.5e+0 }\n"
                            "ScalarInterpolator { key [0, 1,] keyValue [ 2 3 ] }\n"
                            "Sphere { radius 1e-60 } Cone { side FALSE bottom TRUE }");
    ASSERT_EQ(p.error, 0) << Utf8Of(p.reader->lastErrorText);
    EXPECT_EQ(As<CVRMLSwitch>(p.Root(0))->whichChoice, 31);
    EXPECT_EQ(As<CVRMLSwitch>(p.Root(1))->whichChoice, -16);
    EXPECT_EQ(As<CVRMLSwitch>(p.Root(2))->whichChoice, INT32_MIN);
    EXPECT_EQ(As<CVRMLSwitch>(p.Root(3))->whichChoice, 7);
    auto* t = As<CVRMLTransform>(p.Root(4));
    EXPECT_EQ(t->translation.z, 3);
    EXPECT_EQ(t->scale.x, 0.5f);
    EXPECT_EQ(t->scale.y, -10);
    EXPECT_EQ(t->scale.z, 0.02f);
    EXPECT_EQ(t->rotation.w, -1.5f);
    auto* s = As<CVRMLScalarInterpolator>(p.Root(5));
    // The comma after the last key adds no third value.
    ASSERT_EQ(s->key.count, 2);
    ASSERT_EQ(s->keyValue.count, 2);
    EXPECT_EQ(s->keyValue[1], 3);
    // The two ends of the float range are treated differently: 1e-60 becomes zero, while 1e39 in
    // the error table is a number error.
    EXPECT_EQ(As<CVRMLSphere>(p.Root(6))->radius, 0); // underflow is zero, not an error
    EXPECT_FALSE(As<CVRMLCone>(p.Root(7))->side);
}

// Short decimals take a one-operation conversion; at the edges of its range (mantissas near 2^24 and
// 2^53, powers of ten near 10^10 and 10^22, zeros, signs) every value is the correctly rounded one.
TEST_F(VRMLReader, DecimalsConvertCorrectlyRoundedOnBothSidesOfTheShortcut) {
    // 16777217 is 2^24 + 1 and lies halfway between two floats, and 9007199254740993 is 2^53 + 1
    // with the same problem for doubles; a mantissa that is rounded before scaling would be
    // rounded twice. 10^10 and 10^22 are the largest powers of ten that float and double hold
    // exactly, so 1e11 and 1e23 lie just beyond.
    const char* tokens[] = {"16777215", "16777216", "16777217", "1677721.7", "0.1", "-0", "-0.0", "+.5", "5.",
                            "1e10", "1e11", "1e-10", "1.5e-11", "0.0000001", "123456.789", "3.4028234e38",
                            "9007199254740993", "900719925474099.3", "1e22", "1e23", "4.35e-22", "0.000000000000000000001",
                            "-8.589973e9", "7.038531e-26", "2.5E+3", "33554431e-1"};
    std::string floats, times;
    for (const char* t : tokens) {
        // Each token is read twice, once into a float list and once into the double field of its
        // own TimeSensor, so both conversions are covered. The interpolator is root 0 and the
        // sensor for token i is root 1 + i.
        floats += std::string(t) + " ";
        times += "TimeSensor { cycleInterval " + std::string(t) + " }\n";
    }
    VRMLParse p = ParseVRML("ScalarInterpolator { keyValue [ " + floats + "] }\n" + times);
    ASSERT_EQ(p.error, 0) << Utf8Of(p.reader->lastErrorText);
    auto* s = As<CVRMLScalarInterpolator>(p.Root(0));
    ASSERT_EQ(s->keyValue.count, int32_t(std::size(tokens)));
    for (int32_t i = 0; i < s->keyValue.count; ++i) {
        // std::from_chars gives the correctly rounded reference value but doesn't accept a leading
        // plus sign, so that is skipped.
        const char* t = tokens[i] + (tokens[i][0] == '+' ? 1 : 0);
        float f = 0;
        double d = 0;
        std::from_chars(t, t + std::strlen(t), f);
        std::from_chars(t, t + std::strlen(t), d);
        // The bytes are compared because -0 equals 0 with ==, and a lost sign would go unnoticed.
        EXPECT_EQ(std::memcmp(&s->keyValue[i], &f, sizeof f), 0) << tokens[i] << " read as " << s->keyValue[i];
        double read = As<CVRMLTimeSensor>(p.Root(1 + i))->cycleInterval;
        EXPECT_EQ(std::memcmp(&read, &d, sizeof d), 0) << tokens[i] << " read as " << read;
    }
}

TEST_F(VRMLReader, ColoursAreClampedAndTimesKeepTheirPrecision) {
    // Colour parts are clamped into 0 to 1 and raise no error: 1.5 becomes 1 and -2 becomes 0,
    // while 0.25 stays.
    VRMLParse p = ParseVRML("Material { diffuseColor 1.5 -2 0.25 }\n"
                            "AudioClip { startTime 1000000001 } TimeSensor { startTime 1000000001 }");
    ASSERT_EQ(p.error, 0);
    auto* m = As<CVRMLMaterial>(p.Root(0));
    EXPECT_EQ(m->diffuseColor.x, 1);
    EXPECT_EQ(m->diffuseColor.y, 0);
    EXPECT_EQ(m->diffuseColor.z, 0.25f);
    // This field is a float. Floats near 1e9 are 64 apart, so the final 1 is lost; the TimeSensor
    // field is a double and keeps it.
    EXPECT_EQ(As<CVRMLAudioClip>(p.Root(1))->startTime, 1e9f);
    EXPECT_EQ(As<CVRMLTimeSensor>(p.Root(2))->startTime, 1000000001.0);
}

TEST_F(VRMLReader, StringsAndTheirEscapes) {
    // A backslash escapes only a quote or another backslash here; before the d it stays in the
    // text. The break inside "two lines" is a real line feed in the VRML string and is kept.
    VRMLParse p = ParseVRML(R"(WorldInfo { title "a\\b\"c\d" info [ "one" "two
lines" ] } Fog { fogType "EXPONENTIAL" })");
    ASSERT_EQ(p.error, 0);
    auto* w = As<CVRMLWorldInfo>(p.Root(0));
    EXPECT_EQ(Utf8Of(w->title), R"(a\b"c\d)");
    ASSERT_EQ(w->info.count, 2);
    EXPECT_EQ(Utf8Of(*w->info.items[1].name), "two\nlines");
    EXPECT_EQ(Utf8Of(As<CVRMLFog>(p.Root(1))->fogType), "EXPONENTIAL");
}

TEST_F(VRMLReader, ValuesReadReplaceNonEmptyDefaults) {
    // Reading a list clears the default first. NavigationInfo starts with two types, so appending
    // "FLY" would give three, and the empty spine must remove its two default points. A value
    // without brackets, as in "scale 2 2", is a list of one.
    VRMLParse p = ParseVRML("Extrusion { crossSection [0 0, 1 0, 0 1] spine [] scale 2 2 }\n"
                            "NavigationInfo { type \"FLY\" } FontStyle { style \"BOLD\" family [] }");
    ASSERT_EQ(p.error, 0);
    auto* e = As<CVRMLExtrusion>(p.Root(0));
    EXPECT_EQ(e->crossSection.count, 3);
    EXPECT_EQ(e->spine.count, 0);
    ASSERT_EQ(e->scale.count, 1);
    EXPECT_EQ(e->scale[0].x, 2);
    auto* n = As<CVRMLNavigationInfo>(p.Root(1));
    ASSERT_EQ(n->type.count, 1);
    EXPECT_EQ(Utf8Of(*n->type.items[0].name), "FLY");
    auto* f = As<CVRMLFontStyle>(p.Root(2));
    EXPECT_EQ(Utf8Of(f->style), "BOLD");
    EXPECT_EQ(f->family.count, 0);
}

TEST_F(VRMLReader, RoutesDeclarationsAndNullAreReadAndDropped) {
    // The Script's event and field declarations, including the node in its SFNode field, must be
    // read past correctly, or the url and mustEvaluate after them would not be found. The routes
    // to a and b are accepted although the Script declares no event b, so event names are not
    // checked.
    VRMLParse p = ParseVRML("DEF T TimeSensor { loop TRUE }\n"
                            "DEF S Script {\n"
                            "  eventIn SFFloat set_fraction\n"
                            "  eventOut SFVec3f value_changed\n"
                            "  field SFNode target DEF X Box {}\n"
                            "  field MFFloat keys [1 2]\n"
                            "  url \"javascript: ;\"\n"
                            "  ROUTE T.fraction_changed TO S.set_fraction\n"
                            "  mustEvaluate TRUE\n"
                            "}\n"
                            "Group { children [ Box {} ROUTE T.a TO S.b Sphere {} ] }\n"
                            "ROUTE T.fraction_changed TO S.set_fraction\n"
                            "Shape { geometry NULL }\n"
                            "NULL Box {}");
    ASSERT_EQ(p.error, 0) << Utf8Of(p.reader->lastErrorText);
    ASSERT_EQ(p.RootCount(), 4); // the top-level NULL ends reading
    auto* script = As<CVRMLScript>(p.Root(1));
    EXPECT_TRUE(script->mustEvaluate);
    EXPECT_EQ(script->url.count, 1);
    // The route between the two children is not a child and leaves no gap in the list.
    EXPECT_EQ(As<CVRMLGroup>(p.Root(2))->children.count, 2);
    EXPECT_EQ(As<CVRMLShape>(p.Root(3))->geometry, nullptr);
    // One route stands in the Script body, one in the children list and one at the top level; all
    // are recorded in the same list.
    EXPECT_EQ(p.reader->routes.count, 3);
}

TEST_F(VRMLReader, ReadsAFileAndReportsAMissingOne) {
    temp.Write("model.wrl", "#VRML V2.0 utf8\nDEF Hull Transform { children Shape { geometry Box {} } }\n");
    // Starts at a value that is neither result, so the constructor has to write the 0 itself.
    int32_t error = -1;
    CVRMLReader reader(temp.W("model.wrl"), &error);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(reader.rootNodes.count, 1);
    EXPECT_EQ(Utf8Of(reader.rootNodes[0]->name), "Hull");
    CVRMLReader missing(temp.W("missing.wrl"), &error);
    EXPECT_EQ(error, 0x10000);
}

// A four-byte character cut by the reader's block boundary (1 MiB) decodes whole; a stray byte
// becomes U+FFFD.
TEST_F(VRMLReader, FileTextDecodesAcrossReadBlocks) {
    std::string head = "#VRML V2.0 utf8\nWorldInfo { title \"";
    const size_t boundary = size_t(1) << 20;
    // The padding ends two bytes before the block boundary, so two bytes of the four-byte
    // character fall in the first block and two in the next. The three-byte character and the
    // stray byte follow at once, to show that decoding is back in step afterwards.
    std::string text = head + std::string(boundary - 2 - head.size(), 'a') + "\xF0\x9F\x98\x80" + "\xE2\x82\xAC" +
                       "\xFF" + "\" }\n";
    temp.Write("big.wrl", text);
    int32_t error = -1;
    CVRMLReader reader(temp.W("big.wrl"), &error);
    ASSERT_EQ(error, 0) << Utf8Of(reader.lastErrorText);
    const StrW& title = As<CVRMLWorldInfo>(reader.rootNodes[0])->title;
    size_t as = boundary - 2 - head.size();
    // The four extra units are a surrogate pair, one unit for the three-byte character and one for
    // the replacement.
    ASSERT_EQ(size_t(title.length), as + 4);
    EXPECT_EQ(title.chars[as], char16_t(0xD83D));
    EXPECT_EQ(title.chars[as + 1], char16_t(0xDE00));
    EXPECT_EQ(title.chars[as + 2], char16_t(0x20AC));
    EXPECT_EQ(title.chars[as + 3], char16_t(0xFFFD));
    // The stray byte doesn't change the difference, being one byte in and one unit out.
    EXPECT_EQ(reader.text.length, int32_t(text.size()) - 4); // seven bytes became three units
}
