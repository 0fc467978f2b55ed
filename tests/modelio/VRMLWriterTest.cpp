// The VRML writer: the exact text of nodes and fields, sharing of named nodes, list wrapping and
// number forms, and saving through a temporary file.
#include "modelio/VRMLWriter.h"

#include "VRMLTestSupport.h"
#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

// Builds small node graphs, saves them and compares the resulting text, mostly byte for byte. A
// test fills the writer through Write: nodes come from GetOrCreate, are linked to each other and
// reach the file only if they hang below the root list. Finish then saves them, and the file is
// read back once the writer is gone. Body cuts off the header so that most tests can state just
// the nodes. The last tests read the output with the VRML reader and check what happens when the
// file can't be created or Finish isn't called.
class VRMLWriterTest : public VRMLTest {
protected:
    // Writes the nodes that `build` puts into the root list and returns the file's text.
    template <class Build>
    std::string Write(Build build, const StrW& creator = StrW(u"test")) {
        int32_t error = -1;
        {
            // The writer lives in an inner block so that it is destroyed before the file is read.
            CVRMLWriter writer(temp.W("out.wrl"), creator, &error);
            EXPECT_EQ(error, 0);
            build(writer);
            EXPECT_TRUE(writer.Finish(&error));
            EXPECT_EQ(error, 0);
        }
        return temp.Read("out.wrl");
    }
    static std::string Body(const std::string& text) {
        // The header ends at the first empty line, and the four characters skipped are its two CR
        // LF pairs. Empty lines later in the text are not affected, because the first match is
        // taken.
        return text.substr(text.find("\r\n\r\n") + 4);
    }
};

TEST_F(VRMLWriterTest, WritesTheSampleTextByteForByte) {
    std::string text = Write([](CVRMLWriter& w) {
        // Only this node has a name, so it is the only one written with DEF.
        auto* t = w.GetOrCreate<CVRMLTransform>(StrW(u"Root"), kVRMLTransform);
        t->translation = {1, 2, 3};
        auto* shape = w.GetOrCreate<CVRMLShape>(StrW(), kVRMLShape);
        auto* appearance = w.GetOrCreate<CVRMLAppearance>(StrW(), kVRMLAppearance);
        auto* material = w.GetOrCreate<CVRMLMaterial>(StrW(), kVRMLMaterial);
        // Colours are written with seven fixed decimals, while the translation and the points
        // below use the short form, so 1 appears as 1.0000000 in one place and as 1 in the others.
        material->diffuseColor = {1, 0, 0};
        appearance->material = material;
        auto* set = w.GetOrCreate<CVRMLIndexedFaceSet>(StrW(), kVRMLIndexedFaceSet);
        auto* coord = w.GetOrCreate<CVRMLCoordinate>(StrW(), kVRMLCoordinate);
        const float points[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        // The count is in points, not floats: 3 points take 9 values.
        coord->SetPoints(3, points);
        set->coord = coord;
        // In VRML, -1 ends a face in coordIndex.
        for (int32_t i : {0, 1, 2, -1})
            set->coordIndex.Add(i);
        shape->appearance = appearance;
        shape->geometry = set;
        t->children.Append(shape);
        w.rootList.Append(t);
    }, StrW(u"Test \u00e9"));
    const char* expected =
        "#VRML V2.0 utf8\r\n# Created by Test \xC3\xA9\r\n\r\n"
        "DEF Root Transform {\r\n"
        "  translation 1 2 3\r\n"
        "  children [\r\n"
        "    Shape {\r\n"
        "      appearance Appearance {\r\n"
        "        material Material {\r\n"
        "          diffuseColor 1.0000000 0.0000000 0.0000000\r\n"
        "        }\r\n"
        "      }\r\n"
        "      geometry IndexedFaceSet {\r\n"
        "        coord Coordinate {\r\n"
        "          point [0 0 0 1 0 0 0 1 0]\r\n"
        "        }\r\n"
        "        coordIndex [0 1 2 -1]\r\n"
        "      }\r\n"
        "    }\r\n"
        "  ]\r\n"
        "}\r\n";
    EXPECT_EQ(text, expected);
}

TEST_F(VRMLWriterTest, FieldsDifferingFromTheirDefaultsInTheClassOrder) {
    std::string text = Body(Write([](CVRMLWriter& w) {
        auto* g = w.GetOrCreate<CVRMLGroup>(StrW(), kVRMLGroup);
        auto* t = w.GetOrCreate<CVRMLTransform>(StrW(), kVRMLTransform);
        t->rotation = {1, 0, 0, 0}; // differs from 0 0 1 0 component by component
        // Nine significant digits are enough to get the same float back, which is why 0.1f appears
        // as 0.100000001. Values that are exact in fewer digits stay short.
        t->scale = {0.1f, 1, 2};
        auto* m = w.GetOrCreate<CVRMLMaterial>(StrW(), kVRMLMaterial);
        // This equals the default, so the expected Material has no diffuseColor line.
        m->diffuseColor = {0.8f, 0.8f, 0.8f};
        m->transparency = 0.5f;
        auto* set = w.GetOrCreate<CVRMLIndexedFaceSet>(StrW(), kVRMLIndexedFaceSet);
        // The fields are written in the order of the class table, not in the order set here: ccw,
        // then coordIndex, then solid.
        set->solid = false;
        set->ccw = false;
        set->coordIndex.Add(0);
        auto* v = w.GetOrCreate<CVRMLViewpoint>(StrW(), kVRMLViewpoint);
        v->position = {1, 2, 3};
        // The explicit vector type is needed because the elements are pointers to different
        // classes.
        for (CVRMLNode* n : std::vector<CVRMLNode*>{t, m, set, v, w.GetOrCreate<CVRMLBox>(StrW(), kVRMLBox)})
            g->children.Append(n);
        w.rootList.Append(g);
    }));
    const char* expected =
        "Group {\r\n"
        "  children [\r\n"
        "    Transform {\r\n"
        "      rotation 1.000000000 0.000000000 0.000000000 0.0000000\r\n"
        "      scale 0.100000001 1 2\r\n"
        "    }\r\n"
        "    Material {\r\n"
        "      transparency 0.5\r\n"
        "    }\r\n"
        "    IndexedFaceSet {\r\n"
        "      ccw FALSE\r\n"
        "      coordIndex [0]\r\n"
        "      solid FALSE\r\n"
        "    }\r\n"
        "    Viewpoint {\r\n"
        "    }\r\n"
        "    Box {\r\n"
        "    }\r\n"
        "  ]\r\n"
        "}\r\n";
    EXPECT_EQ(text, expected);
}

TEST_F(VRMLWriterTest, NamedNodesAreWrittenOnceAndThenUsed) {
    std::string text = Body(Write([](CVRMLWriter& w) {
        auto* g = w.GetOrCreate<CVRMLGroup>(StrW(), kVRMLGroup);
        auto* named = w.GetOrCreate<CVRMLBox>(StrW(u"B"), kVRMLBox);
        // Asking again for the same name and type gives the existing node. An empty name never
        // matches, so each such request makes a new node.
        EXPECT_EQ(w.GetOrCreate<CVRMLBox>(StrW(u"B"), kVRMLBox), named);
        auto* unnamed = w.GetOrCreate<CVRMLSphere>(StrW(), kVRMLSphere);
        EXPECT_NE(w.GetOrCreate<CVRMLSphere>(StrW(), kVRMLSphere), unnamed);
        auto* shape = w.GetOrCreate<CVRMLShape>(StrW(), kVRMLShape);
        shape->geometry = named;
        // The unnamed sphere appears twice and is written out in full both times, since there is
        // no name for a USE to refer to.
        for (CVRMLNode* n : std::vector<CVRMLNode*>{named, unnamed, shape, unnamed})
            g->children.Append(n);
        w.rootList.Append(g);
        w.rootList.Append(named); // a top-level USE gets its own line
        // A null root is allowed and is written as NULL on its own line. Unlike in the reader, it
        // doesn't end the list: the sphere after it still appears.
        w.rootList.Append(nullptr);
        w.rootList.Append(w.GetOrCreate<CVRMLSphere>(StrW(), kVRMLSphere));
    }));
    const char* expected =
        "Group {\r\n"
        "  children [\r\n"
        "    DEF B Box {\r\n"
        "    }\r\n"
        "    Sphere {\r\n"
        "    }\r\n"
        "    Shape {\r\n"
        "      geometry USE B    }\r\n"
        "    Sphere {\r\n"
        "    }\r\n"
        "  ]\r\n"
        "}\r\n"
        "USE B\r\n"
        "NULL\r\n"
        "Sphere {\r\n"
        "}\r\n";
    EXPECT_EQ(text, expected);
}

TEST_F(VRMLWriterTest, NameAskedForAgainWithAnotherTypeThrows) {
    int32_t error = 0;
    CVRMLWriter writer(temp.W("out.wrl"), StrW(u"t"), &error);
    writer.GetOrCreate<CVRMLGroup>(StrW(u"G"), kVRMLGroup);
    // The type is compared before anything is added, so the failed request leaves the node count
    // at 1. Without this check the caller would get a Group through a Transform pointer.
    EXPECT_EQ(ThrownMessage([&] { writer.GetOrCreate<CVRMLTransform>(StrW(u"G"), kVRMLTransform); }),
              u"VRMLNode type mismatch.");
    EXPECT_EQ(writer.nodes.count, 1);
}

TEST_F(VRMLWriterTest, LongListsWrapBelowEightyColumns) {
    std::string text = Body(Write([](CVRMLWriter& w) {
        auto* t = w.GetOrCreate<CVRMLTransform>(StrW(), kVRMLTransform);
        auto* shape = w.GetOrCreate<CVRMLShape>(StrW(), kVRMLShape);
        auto* set = w.GetOrCreate<CVRMLIndexedFaceSet>(StrW(), kVRMLIndexedFaceSet);
        auto* coord = w.GetOrCreate<CVRMLCoordinate>(StrW(), kVRMLCoordinate);
        std::vector<float> p;
        // 180 numbers, of which two in each point need nine digits, so the list is far longer than
        // one line.
        for (int32_t i = 0; i < 60; ++i)
            for (float f : {0.1f * float(i), -1.0f / 3.0f, 1e-4f})
                p.push_back(f);
        coord->SetPoints(60, p.data());
        set->coord = coord;
        shape->geometry = set;
        t->children.Append(shape);
        auto* info = w.GetOrCreate<CVRMLImageTexture>(StrW(), kVRMLImageTexture);
        info->url.Add(StrW(u"a \"quoted\" \\name"), nullptr);
        info->url.Add(StrW(u"two\r\nlines"), nullptr);
        t->children.Append(info);
        w.rootList.Append(t);
    }));
    std::istringstream lines(text);
    std::string line;
    int32_t continuations = 0;
    bool sawPoint = false;
    while (std::getline(lines, line)) {
        // getline stops at the line feed and leaves the carriage return, which would count towards
        // the width.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        EXPECT_LT(line.size(), 80u) << line;
        if (line.find("point [") != std::string::npos) {
            sawPoint = true;
            // The first point shows the forms in use: a plain 0, nine significant digits for -1/3,
            // and an exponent with a capital E and no padding for 1e-4.
            EXPECT_NE(line.find("point [0 -0.333333343 9.99999975E-5"), std::string::npos) << line;
        } else if (line.find_first_not_of(' ') == 12 && std::isdigit(static_cast<unsigned char>(line[12]))) {
            ++continuations; // the field's indentation (10 spaces) and two more
        }
    }
    EXPECT_TRUE(sawPoint);
    // A lower limit only, because continuation lines that begin with a minus sign are not counted.
    EXPECT_GT(continuations, 5);
    // Quotes and backslashes are escaped, while a line break inside a string is written as it is.
    // A second string starts a new line, indented two spaces more than the field.
    EXPECT_NE(text.find("url [\"a \\\"quoted\\\" \\\\name\"\r\n        \"two\r\nlines\"]\r\n"), std::string::npos)
        << text;
}

TEST_F(VRMLWriterTest, EmptyRootListLeavesOnlyTheHeader) {
    // The header and its empty line are written even when there are no nodes.
    EXPECT_EQ(Write([](CVRMLWriter&) {}), "#VRML V2.0 utf8\r\n# Created by test\r\n\r\n");
}

TEST_F(VRMLWriterTest, WriterOutputReadsBackToTheSameFields) {
    // The returned text is not needed here; the file itself stays in the temporary folder for the
    // reader below.
    Write([](CVRMLWriter& w) {
        auto* t = w.GetOrCreate<CVRMLTransform>(StrW(u"T"), kVRMLTransform);
        t->rotation = {0.6f, 0.8f, 0, -2.5f};
        // These values lie far from 1 on both sides and must come back bit for bit, so the number
        // form has to hold enough digits at any size.
        t->center = {1e-7f, 123456789.0f, -0.1f};
        auto* shape = w.GetOrCreate<CVRMLShape>(StrW(u"S"), kVRMLShape);
        auto* set = w.GetOrCreate<CVRMLIndexedFaceSet>(StrW(), kVRMLIndexedFaceSet);
        auto* tex = w.GetOrCreate<CVRMLTextureCoordinate>(StrW(), kVRMLTextureCoordinate);
        const float uv[] = {0.1f, 0.9f, 1.0f / 3.0f, 2.0f / 3.0f};
        // Texture coordinates have two values per point, so 2 points take 4 floats.
        tex->SetPoints(2, uv);
        set->texCoord = tex;
        set->creaseAngle = 0.5f;
        shape->geometry = set;
        t->children.Append(shape);
        // The second entry is written as USE S, and reading it must give the same node again, not
        // a copy.
        t->children.Append(shape);
        w.rootList.Append(t);
    });
    int32_t error = -1;
    CVRMLReader reader(temp.W("out.wrl"), &error);
    ASSERT_EQ(error, 0) << Utf8Of(reader.lastErrorText);
    auto* t = As<CVRMLTransform>(reader.rootNodes[0]);
    EXPECT_EQ(t->rotation.x, 0.6f);
    EXPECT_EQ(t->rotation.w, -2.5f);
    EXPECT_EQ(t->center.x, 1e-7f);
    EXPECT_EQ(t->center.y, 123456789.0f);
    EXPECT_EQ(t->center.z, -0.1f);
    ASSERT_EQ(t->children.count, 2);
    EXPECT_EQ(t->children[0], t->children[1]);
    auto* set = As<CVRMLIndexedFaceSet>(As<CVRMLShape>(t->children[0])->geometry);
    auto* tex = As<CVRMLTextureCoordinate>(set->texCoord);
    ASSERT_EQ(tex->point.count, 2);
    EXPECT_EQ(tex->point[1].x, 1.0f / 3.0f);
    EXPECT_EQ(tex->point[1].y, 2.0f / 3.0f);
    EXPECT_EQ(set->creaseAngle, 0.5f);
}

TEST_F(VRMLWriterTest, FailedCreationIsReportedAndAnOldFileKept) {
    int32_t error = 0;
    {
        CVRMLWriter writer(temp.W("no/such/folder/out.wrl"), StrW(u"t"), &error);
        EXPECT_NE(error, 0);
        int32_t finish = 0;
        // After a failed creation there is nothing to save, and Finish returns the constructor's
        // error again.
        EXPECT_FALSE(writer.Finish(&finish));
        EXPECT_EQ(finish, error);
    }
    temp.Write("keep.wrl", "old");
    {
        CVRMLWriter writer(temp.W("keep.wrl"), StrW(u"t"), &error);
        EXPECT_EQ(temp.Read("keep.wrl"), "old"); // nothing replaces the file before it is complete
    }
    // Finish was never called, so it is the destructor that completed the file and put it in place
    // of the old one. Leaving the scope therefore replaces an existing file, even when no nodes
    // were added.
    EXPECT_EQ(temp.Read("keep.wrl"), "#VRML V2.0 utf8\r\n# Created by t\r\n\r\n");
}
