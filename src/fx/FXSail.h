// The cloth effects: the common lighting of sails and the flag, the sail effect with battens, labels,
// telltales and the flutter wave, the four sail types with their shape values, and the rope effect.
#pragma once

#include "fx/FXLighting.h"

#include <cstdint>

// The mainsail and jib programs hold two registers per batten in c36-c55 and clamp the count to 10
// themselves. A larger value here would run into the wave points, which start at c56.
inline constexpr int32_t kFXBattens = 10;
// The label pixel programs round the item to an index and clamp it to 0-5, so a piece with a
// higher index is printed in the sixth label's colour.
inline constexpr int32_t kFXLabels = 6;
inline constexpr int32_t kFXTelltales = 20;
// Packed four to a register, the points fill c56-c95. The programs scale a chord position of 0-1
// by 159 and blend two neighbours: 0.5 gives 79.5, the mean of points 79 and 80. Those limits are
// literals there and must change with this count.
inline constexpr int32_t kFXWavePoints = 160;
// Five bands of seven floats, 35 in all, spread over nine registers with the last component of the
// ninth not read.
inline constexpr int32_t kFXSegmentBytes = 140;

// The line lies in the sail's x-z plane and pulls no point along y. A line of zero length or a
// radius of zero or less has no effect.
struct SFXBatten {
    SFloat2 p1{}, p2{};
    float influence = 0;
    // The pull is full up to half this radius, then fades to nothing at it. With radius 2 and
    // influence 0.8, a point 1.5 away moves min(2 * (1 - 0.75), 1) * 0.8 = 0.4 of the way to the
    // line.
    float influenceRadius = 0;
    bool full = false; // not sent to the effect
};

// The five values a sail visual gives a label.
struct SFXLabel {
    float values[5] = {};
};

// A telltale as the sail visual gives it: 28 bytes.
struct SFXTelltale {
    SFloat3 point{};
    float a = 0, b = 0;
    float c = 0;
    int32_t flag = 0;
};
static_assert(sizeof(SFXTelltale) == 28, "a telltale element is 28 bytes");

class CFXSailLighting : public CFX, public SFXSceneHandles {
public:
    ~CFXSailLighting();
    void AddDefines(SEffectSource& source) override { FXAddAnisotropy(source, anisotropy); }
    void GetHandles() override;

    void SetFrameParams(const SDouble4x4& cameraProjection, const SFloat3& lightDiffuse,
                        const SFloat3& skyLight, const SFloat3& lightSpecular, float fogMaxDistance,
                        const SFloat3& fogColor, CQ3DTexture* waterDistTexture, const SFloat3& waterColor,
                        const SFloat3& waterLuminanceColor, float waterLuminanceDepth,
                        float waterTransparencyDepth);
    void SetRenderPass(int32_t pass, const SFloat2& renderTargetSize, float clipFactor, float clipOffset);
    // Vectors in the object's coordinates.
    void SetObjectAndMaterial(const SFXMaterial& material, const SDouble4x4& objToCamera,
                              const SFloat3& dirFromLight, const SFloat3& dirFromSky,
                              const SFloat3& cameraPos, const SFloat3& groundLight, float translucency,
                              float opacity);

    // How many sail-lighting effects hold the family's grey texture.
    static int32_t GreyHolders();

    int32_t anisotropy;
    // The object-to-projection matrix needs this as well as the object's own camera matrix, so the
    // frame values have to be set before an object's.
    SDouble4x4 cameraProjection{};
    int32_t renderPass = kFXPassMain;
    CSimManager* manager;               // not owned
    CQ3DTexture* greyTexture = nullptr; // shared by the sail family

    D3DXHANDLE cameraPos = nullptr, dirFromLight = nullptr, dirFromSky = nullptr, lightGroundColor = nullptr;
    D3DXHANDLE matrixObjToPrj = nullptr, matAmbientColor = nullptr, matEmissiveColor = nullptr;
    // Glossiness g gives the specular exponent 100 * g * g + 1, so 0.5 gives 26. The diffuse
    // colour's fourth component scales the output alpha.
    D3DXHANDLE matSpecularColor = nullptr, matDiffuseColor = nullptr, matGlossiness = nullptr;
    D3DXHANDLE matSpecularLevel = nullptr, matTranslucency = nullptr, textureDiffuse = nullptr;
    D3DXHANDLE textureLight = nullptr;
    D3DXHANDLE renderDiff = nullptr, renderDiffLght = nullptr, renderDist = nullptr;

protected:
    // A virtual call made while this constructor runs can't reach a derived GetHandles, so set-up
    // that needs the derived handles has to wait for the derived constructor.
    CFXSailLighting(CSimManager* manager, int32_t anisotropy);
    // Runs the set-up with the class's source; undoes the grey-texture hold when it throws.
    void Create(const uint8_t* stored, const GUID& id, int32_t size, double stamp);
    uint32_t Flags(const SFXMaterial& material) const;
};

class CFXFlag final : public CFXSailLighting {
public:
    CFXFlag(CSimManager* manager, int32_t anisotropy);
    ~CFXFlag();
    SQ3DVertexDeclaration* declaration = nullptr; // owned; nothing draws with it
};

// The sail types differ in how their vertex programs move the points, while the cloth pixel
// programs serve them all. The normal is passed on as the vertex holds it, so shaping a sail does
// not turn its lighting normals.
class CFXSail : public CFXSailLighting {
public:
    ~CFXSail();
    void GetHandles() override;

    // Elements last to first; at most 10 battens reach the effect.
    void SetBattens(const SFXBatten* battens, int32_t count);
    // Without flutter, the mainsail and jib programs leave the wave out of the camber. The
    // downwind programs don't read the switch: there the band's flap value sets the ripple's
    // strength.
    void SetWave(const float* wavePoints, float twist, bool flutter, float wavePhase);
    void SetLabels(const SFXMaterial& material, const SFXLabel* labels, int32_t count,
                   CQ3DTexture* labelsTexture);
    // Draws the labels over the sail's range; the sail's declaration stays bound from its Render.
    void RenderLabels(CQ3DTexture* labelsTexture, const SFXLabel* labels, int32_t count,
                      const SFXMaterial& material, int32_t baseVertex, int32_t vertexCount,
                      int32_t startIndex, int32_t triangles);
    // A ribbon starts at its mesh vertex's shaped point and streams along the telltale's
    // direction. At offset 0.5, a deflection of 0.2 moves it 0.1 across the cloth, to the side
    // given by the vertex. Vertices with an item outside 0-19, or with no offset, stay put.
    void SetTelltales(const SFXTelltale* telltales, int32_t count, const SFloat2& size,
                      const SFloat2& leechSize);

    SQ3DVertexDeclaration* declaration = nullptr; // owned: the sail type's layout
    D3DXHANDLE battens[kFXBattens] = {}, labels[kFXLabels] = {}, telltales[kFXTelltales] = {};
    // Registers past the batten count are not read, so leftovers of a sail with more battens do no
    // harm.
    D3DXHANDLE battenCount = nullptr, telltaleSize = nullptr, telltaleSizeLeech = nullptr;
    D3DXHANDLE textureLabels = nullptr, twistAbs = nullptr, twistFlutter = nullptr, wavePhase = nullptr;
    D3DXHANDLE wavePoints = nullptr;
    D3DXHANDLE renderLabelsDiff = nullptr, renderLabelsDiffLight = nullptr, renderTelltaleDiff = nullptr;

protected:
    // The list carries no count, so it must end with D3DDECL_END, as Direct3D expects.
    CFXSail(CSimManager* manager, int32_t anisotropy, const D3DVERTEXELEMENT9* elements);
    void CreateSail(const uint8_t* stored, const GUID& id, int32_t size, double stamp);
    void Draw(int32_t baseVertex, int32_t minIndex, int32_t vertexCount, int32_t startIndex,
              int32_t triangles);
    void RenderTelltalesOf(const SFloat2& size, const SFloat2& leechSize, const SFXTelltale* list,
                           int32_t count, int32_t baseVertex, int32_t minIndex, int32_t vertexCount,
                           int32_t startIndex, int32_t triangles);
};

// Values common to the gennaker and the spinnaker draws.
struct SFXGennakerShape {
    // Just the sign counts, and zero acts as positive. It mirrors x before shaping and again after
    // it, so both tacks share the same fore and aft formulas.
    float mirrorSign = 1;
    // Caps how far the cloth reaches on the positive side of x, together with the band's largest x
    // and its fill. Size 2, band limit 5 and fill 0.5 cap x at 1; zero flattens that side onto x =
    // 0.
    float collapseSize = 0;
    const float* wavePoints = nullptr; // 160 floats
    float wavePhase = 0;
    // Chord scale, then depth scale, at the clew. The vertex's clew weight blends from the band's
    // scale to this one: band 1, sheet 0.8 and weight 0.5 give 0.9.
    SFloat2 scaleSheet{};
    // Each shaped point moves this far towards reefPos, or onto it when nearer. At distance 10 a
    // length of 2 covers a fifth of the way; zero leaves the sail unreefed.
    float reefLen = 0;
    SFloat3 reefPos{};
};

// The lighting values every sail draw takes.
struct SFXSailLight {
    // Both directions point away from their source and need not be unit length: the pixel programs
    // negate and normalize them.
    SFloat3 dirFromLight{}, dirFromSky{}, cameraPos{}, groundLight{};
    float translucency = 0;
    float opacity = 1;
};

class CFXGennaker : public CFXSail {
public:
    CFXGennaker(CSimManager* manager, int32_t anisotropy);
    void GetHandles() override;
    // Each band holds largest x, smallest x, fill, flap, chord scale, depth scale and side, in
    // that order. Side -1 turns the belly over: with depth scale and fill at 1, a camber of 0.5
    // becomes -0.5.
    void SetSegments(const void* segments); // 140 bytes
    void Render(const SDouble4x4& objToCamera, const SFXMaterial& material, const SFXGennakerShape& shape,
                const SFXSailLight& light, int32_t baseVertex, int32_t vertexCount, int32_t startIndex,
                int32_t triangles);

    D3DXHANDLE collapseSize = nullptr, mirrorSign = nullptr, reefLen = nullptr, scaleSheet = nullptr;
    D3DXHANDLE reefPos = nullptr, segments = nullptr;

protected:
    CFXGennaker(CSimManager* manager, int32_t anisotropy, bool spinnaker);
    void SetShape(const SDouble4x4& objToCamera, const SFXMaterial& material, const SFXGennakerShape& shape,
                  const SFXSailLight& light);
};

class CFXSpinnaker final : public CFXGennaker {
public:
    CFXSpinnaker(CSimManager* manager, int32_t anisotropy);
    void GetHandles() override;
    // gSpinnakerTanRy = tan(angle), the angle in radians.
    void Render(const SDouble4x4& objToCamera, const SFXMaterial& material, const SFXGennakerShape& shape,
                float angle, const SFXSailLight& light, int32_t baseVertex, int32_t vertexCount,
                int32_t startIndex, int32_t triangles);

    // Height follows the chordwise shift: with a tangent of 0.5, a point drawn in from x = 2 to
    // 1.6 rises by 0.2. The gennaker's program uses zero here, so its heights don't change at this
    // step.
    D3DXHANDLE spinnakerTanRy = nullptr;
};

struct SFXJibShape {
    SFloat2 curveCenter{};
    // The foot's arc keeps lengths only if curveCirc is 2 * pi * curveRadius: with radius 2, x =
    // -1 turns the angle by 0.5, an arc of length 1. The arc fades out linearly up to height0,
    // where x is just scaled by the chord factor.
    float curveChordFactor = 0, curveCirc = 0, curveRadius = 0, curveStartAngle = 0;
    const float* wavePoints = nullptr; // 160 floats
    // Twist starts at twistOrigin and is full at height0: with 2 and 10, a point at z = 6 gets
    // half. If height0 is not above the origin, there is no twist.
    float height0 = 0, twistOrigin = 0, twist = 0;
    bool flutter = false;
    float wavePhase = 0;
};

class CFXJib final : public CFXSail {
public:
    CFXJib(CSimManager* manager, int32_t anisotropy);
    void GetHandles() override;
    void Render(const SDouble4x4& objToCamera, const SFXMaterial& material, const SFXJibShape& shape,
                const SFXSailLight& light, int32_t baseVertex, int32_t vertexCount, int32_t startIndex,
                int32_t triangles);
    void RenderTelltales(const SFloat2& size, const SFloat2& leechSize, const SFXTelltale* list,
                         int32_t count, int32_t baseVertex, int32_t minIndex, int32_t vertexCount,
                         int32_t startIndex, int32_t triangles);

    D3DXHANDLE curveCenter = nullptr, curveChordFactor = nullptr, curveCirc = nullptr, curveRadius = nullptr;
    D3DXHANDLE curveStartAngle = nullptr, height0 = nullptr, twistOrigin = nullptr;
};

struct SFXMainsailShape {
    const float* wavePoints = nullptr; // 160 floats
    float bendFactor = 0;
    // Coefficients of a cubic in mast height without a constant term, highest power first, scaled
    // by bendFactor. With (0, 0.01, 0) and factor 1, height 10 is displaced by 1 with slope 0.2;
    // the slope tilts the cloth along the bent mast.
    SFloat3 bendParams{};
    // The shaped point is worked out three ways, along the bent mast, with the boom and on the
    // gaff, then blended by the vertex's weights. These are not normalized, so they must add up to
    // 1. Battens act on the blended point.
    SDouble4x4 sailToMast0{}, mastToSail{}, attachSailToGaff{};
    float boomSinRy = 0, boomCosRy = 1, boomTanRy = 0;
    float height0 = 0, twist = 0;
    bool flutter = false;
    float wavePhase = 0;
    SFloat3 shroudPos1{}, shroudPos2{}, shroudPos3{};
    float shroudSign = 1;
};

class CFXMainsail final : public CFXSail {
public:
    CFXMainsail(CSimManager* manager, int32_t anisotropy);
    void GetHandles() override;
    void Render(const SDouble4x4& objToCamera, const SFXMaterial& material, const SFXMainsailShape& shape,
                const SFXSailLight& light, int32_t baseVertex, int32_t vertexCount, int32_t startIndex,
                int32_t triangles);
    void RenderTelltales(const SFloat2& size, const SFloat2& leechSize, const SFXTelltale* list,
                         int32_t count, int32_t baseVertex, int32_t minIndex, int32_t vertexCount,
                         int32_t startIndex, int32_t triangles);

    D3DXHANDLE bendFactor = nullptr, boomCosRy = nullptr, boomSinRy = nullptr, boomTanRy = nullptr;
    D3DXHANDLE height0 = nullptr, shroudSign = nullptr, bendParams = nullptr, shroudPos[3] = {};
    D3DXHANDLE matrixSailToMast0 = nullptr, matrixMastToSail = nullptr, matrixToAttachSailToGaff = nullptr;
};

// The rope is lit from sky, ground and diffuse light alone, with no specular or shine-through, and
// its normal is not turned toward the viewer as the cloth's is.
class CFXRope final : public CFX, public SFXSceneHandles {
public:
    CFXRope(CQ3DDevice* device, int32_t anisotropy);
    ~CFXRope();
    void AddDefines(SEffectSource& source) override { FXAddAnisotropy(source, anisotropy); }
    void GetHandles() override;

    // All of the lit family's frame values but the specular colour.
    void SetFrameParams(const SDouble4x4& cameraProjection, const SFloat3& lightDiffuse,
                        const SFloat3& skyLight, float fogMaxDistance, const SFloat3& fogColor,
                        CQ3DTexture* waterDistTexture, const SFloat3& waterColor,
                        const SFloat3& waterLuminanceColor, float waterLuminanceDepth,
                        float waterTransparencyDepth);
    // Selects "RenderDist" for pass 0, else "RenderRope", and sets the pass values; keeps no pass.
    void SetRenderPass(int32_t pass, const SFloat2& renderTargetSize, float clipFactor, float clipOffset);
    void Render(const SDouble4x4& objToCamera, CQ3DTexture* texture, const SFloat3& dirFromLight,
                const SFloat3& dirFromSky, const SFloat3& cameraPos, const SFloat3& groundLight,
                float opacity, int32_t vertexCount, int32_t triangles);

    int32_t anisotropy;
    SDouble4x4 cameraProjection{};
    SQ3DVertexDeclaration* declaration = nullptr; // owned
    D3DXHANDLE alpha = nullptr, cameraPosHandle = nullptr, dirFromLightHandle = nullptr,
               dirFromSkyHandle = nullptr;
    D3DXHANDLE lightGroundColor = nullptr, matrixObjToPrj = nullptr, textureHandle = nullptr;
    D3DXHANDLE renderRope = nullptr, renderDistHandle = nullptr;
};
