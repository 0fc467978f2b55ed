// D3DX effects in the layer's own description language, their compiler and their byte form.
//
// The language:
//   // comment to the end of the line
//   #if NAME / #else / #endif     kept when the macro NAME is defined and not "0"
//   float4x4 WorldViewProj;        parameters: bool, int, float, float2-4, float6, float4x4, texture,
//   block28 Record[20];            and blockN, N bytes (a multiple of 4) handed over unchanged;
//   float4 Tint = {1, 1, 1, 1};    an optional default; "[n]" after the name makes an array
//   technique Render {
//       pass P0 {
//           VertexShader = vs_transform;       built-in programs of the software device
//           PixelShader = ps_texture_color;
//           VertexConstant[0] = WorldViewProj; a parameter into constant registers (a matrix
//           PixelConstant[0] = Tint;           fills four, one column each)
//           Texture[0] = DiffuseMap;
//           AlphaBlendEnable = true;           render states by name, values by name or number
//           Sampler[0].MinFilter = Linear;     sampler states
//       }
//   }
// A macro name elsewhere in the text is replaced by its definition.
//
// The byte form ("compiled effect"), all little-endian: "KFX1", then the parameter count and each
// parameter (name, type, element count, literal flag, value words), then the technique count and
// each technique (name, pass count, and each pass: name, the two program names and the state
// entries {kind, index, key, value, parameter or -1}). Names are a uint32 length and UTF-8 bytes.
// The same description always gives the same bytes.
#include "platform/d3d9/D3DX9.h"

#include "platform/d3d9/D3D9Faults.h"
#include "platform/d3d9/RefCounted.h"
#include "platform/d3d9/SoftObserver.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace d3d9 {
namespace {

// A block's type is kBlockType plus its size in 32-bit words; its words keep the bits they are given.
enum class ParamType : uint32_t {
    // These numbers go into the byte form as they are, and the type table in ParseParameter
    // repeats them, so renumbering one changes what existing compiled effects mean. A new type
    // also needs the range in KnownType widened and, unless it takes one word, a case in WordsOf.
    Bool = 1, Int = 2, Float = 3, Float2 = 4, Float3 = 5, Float4 = 6, Matrix = 7, Texture = 8, Float6 = 9
};
constexpr uint32_t kBlockType = 0x100;
// 1024 words is 4096 bytes, so the largest block type value is 0x100 + 1024 = 0x500.
constexpr uint32_t kBlockMaxWords = 1024;

// The lower bound is exclusive: kBlockType itself would be a block of zero words, which is not a
// type. "block28" has 7 words and becomes 0x107.
bool IsBlock(ParamType t) { return uint32_t(t) > kBlockType && uint32_t(t) <= kBlockType + kBlockMaxWords; }

// Deserialize asks this before it uses a type number from the bytes, because WordsOf answers 1 for
// a number it does not know.
bool KnownType(uint32_t t) { return (t >= 1 && t <= 9) || IsBlock(ParamType(t)); }

// Size of one element in 32-bit words; arrays multiply it by their element count. A texture has
// none, because its value is the pointer in ParamSlot. Bool, Int and Float share the default of
// one word.
uint32_t WordsOf(ParamType t) {
    if (IsBlock(t))
        return uint32_t(t) - kBlockType;
    switch (t) {
    case ParamType::Float6: return 6;
    case ParamType::Float2: return 2;
    case ParamType::Float3: return 3;
    case ParamType::Float4: return 4;
    case ParamType::Matrix: return 16;
    case ParamType::Texture: return 0;
    default: return 1;
    }
}

struct ParamDesc {
    std::string name;
    ParamType type = ParamType::Float;
    // An array of one element is still an array: "float A[1]" has 1 here and gives element
    // handles, while "float A" has 0 and gives none. Both store one element, which is why sizes
    // use max(1, elements).
    uint32_t elements = 0; // 0: not an array
    // Source text leaves this false. SetLiteral on the compiler object changes it and the byte
    // form carries it along, but the value setters do not consult it.
    bool literal = false;
    // Holds WordsOf(type) * max(1, elements) words, so it is empty for a texture. Matrices are
    // stored row by row. SetValue, GetValue and Registers compute offsets from this size, so it
    // must not change after parsing or loading.
    std::vector<uint32_t> words; // value: floats as their bits, ints and bools as integers
};

// The numbers are part of the byte form, and Deserialize accepts exactly 1 to 5.
enum class StateKind : uint32_t { Render = 1, Sampler = 2, Texture = 3, VertexConstant = 4, PixelConstant = 5 };

// One assignment inside a pass. Which fields count depends on the kind: key stays 0 for textures
// and constants, and those two need a parameter, while render and sampler states may use either a
// parameter or the plain value.
struct StateEntry {
    StateKind kind;
    uint32_t index; // sampler, stage or first register
    uint32_t key;   // render or sampler state
    uint32_t value;
    // An index into EffectDesc::parameters. EffectBase builds its slots in the same order, so the
    // same index finds the live value there.
    int32_t parameter; // -1: the value itself
};

struct PassDesc {
    std::string name;
    // An empty name means the pass does not set that program, so Apply leaves the one already
    // bound.
    std::string vertexProgram, pixelProgram;
    std::vector<StateEntry> states;
};

struct TechniqueDesc {
    std::string name;
    std::vector<PassDesc> passes;
};

struct EffectDesc {
    std::vector<ParamDesc> parameters;
    std::vector<TechniqueDesc> techniques;
};

struct NamedValue {
    const char* name;
    uint32_t value;
};

// Spellings accepted on the left of "=" in a pass; Lookup ignores case. A state missing here is
// reported as unknown, even if the device has it.
constexpr NamedValue kRenderStates[] = {
    {"ZEnable", D3DRS_ZENABLE}, {"FillMode", D3DRS_FILLMODE}, {"ZWriteEnable", D3DRS_ZWRITEENABLE},
    {"AlphaTestEnable", D3DRS_ALPHATESTENABLE}, {"SrcBlend", D3DRS_SRCBLEND}, {"DestBlend", D3DRS_DESTBLEND},
    {"CullMode", D3DRS_CULLMODE}, {"ZFunc", D3DRS_ZFUNC}, {"AlphaRef", D3DRS_ALPHAREF},
    {"AlphaFunc", D3DRS_ALPHAFUNC}, {"AlphaBlendEnable", D3DRS_ALPHABLENDENABLE},
    {"StencilEnable", D3DRS_STENCILENABLE}, {"ColorWriteEnable", D3DRS_COLORWRITEENABLE},
    {"BlendOp", D3DRS_BLENDOP}, {"ScissorTestEnable", D3DRS_SCISSORTESTENABLE},
    {"SlopeScaleDepthBias", D3DRS_SLOPESCALEDEPTHBIAS}, {"DepthBias", D3DRS_DEPTHBIAS},
    {"SeparateAlphaBlendEnable", D3DRS_SEPARATEALPHABLENDENABLE}, {"SrcBlendAlpha", D3DRS_SRCBLENDALPHA},
    {"DestBlendAlpha", D3DRS_DESTBLENDALPHA}, {"BlendOpAlpha", D3DRS_BLENDOPALPHA},
    {"ClipPlaneEnable", D3DRS_CLIPPLANEENABLE}, {"Lighting", D3DRS_LIGHTING},
};

constexpr NamedValue kSamplerStates[] = {
    {"AddressU", D3DSAMP_ADDRESSU}, {"AddressV", D3DSAMP_ADDRESSV}, {"AddressW", D3DSAMP_ADDRESSW},
    {"BorderColor", D3DSAMP_BORDERCOLOR}, {"MagFilter", D3DSAMP_MAGFILTER}, {"MinFilter", D3DSAMP_MINFILTER},
    {"MipFilter", D3DSAMP_MIPFILTER}, {"MaxMipLevel", D3DSAMP_MAXMIPLEVEL}, {"MaxAnisotropy", D3DSAMP_MAXANISOTROPY},
};

// Value names; where one name means different values for different states, the state decides.
constexpr NamedValue kBlendValues[] = {
    {"Zero", D3DBLEND_ZERO}, {"One", D3DBLEND_ONE}, {"SrcColor", D3DBLEND_SRCCOLOR},
    {"InvSrcColor", D3DBLEND_INVSRCCOLOR}, {"SrcAlpha", D3DBLEND_SRCALPHA}, {"InvSrcAlpha", D3DBLEND_INVSRCALPHA},
    {"DestAlpha", D3DBLEND_DESTALPHA}, {"InvDestAlpha", D3DBLEND_INVDESTALPHA}, {"DestColor", D3DBLEND_DESTCOLOR},
    {"InvDestColor", D3DBLEND_INVDESTCOLOR}, {"SrcAlphaSat", D3DBLEND_SRCALPHASAT},
    {"BlendFactor", D3DBLEND_BLENDFACTOR}, {"InvBlendFactor", D3DBLEND_INVBLENDFACTOR},
};
// Tried for both render and sampler states, after the blend table when the state is a blend
// factor. "None" and "Point" are missing on purpose: their number depends on the state, so
// ParseAssignment handles them first.
constexpr NamedValue kOtherValues[] = {
    {"True", 1}, {"False", 0}, {"Add", D3DBLENDOP_ADD}, {"Subtract", D3DBLENDOP_SUBTRACT},
    {"RevSubtract", D3DBLENDOP_REVSUBTRACT}, {"Min", D3DBLENDOP_MIN}, {"Max", D3DBLENDOP_MAX},
    {"Never", D3DCMP_NEVER}, {"Less", D3DCMP_LESS}, {"Equal", D3DCMP_EQUAL}, {"LessEqual", D3DCMP_LESSEQUAL},
    {"Greater", D3DCMP_GREATER}, {"NotEqual", D3DCMP_NOTEQUAL}, {"GreaterEqual", D3DCMP_GREATEREQUAL},
    {"Always", D3DCMP_ALWAYS}, {"CW", D3DCULL_CW}, {"CCW", D3DCULL_CCW}, {"Wireframe", D3DFILL_WIREFRAME},
    {"Solid", D3DFILL_SOLID}, {"Linear", D3DTEXF_LINEAR}, {"Anisotropic", D3DTEXF_ANISOTROPIC},
    {"Wrap", D3DTADDRESS_WRAP}, {"Mirror", D3DTADDRESS_MIRROR}, {"Clamp", D3DTADDRESS_CLAMP},
    {"Border", D3DTADDRESS_BORDER},
};

// The casts to unsigned char matter, since tolower is undefined for negative char values, which
// bytes above 127 can be.
bool EqualsNoCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The array size is deduced from the table, so entries can be added without keeping a count. On a
// miss, value is left as it was, which lets ParseAssignment try one table after another on the
// same field.
template <size_t N>
bool Lookup(const NamedValue (&table)[N], const std::string& name, uint32_t& value) {
    for (const NamedValue& v : table)
        if (EqualsNoCase(name, v.name)) {
            value = v.value;
            return true;
        }
    return false;
}

// --- Source text ---

struct Token {
    std::string text;
    // Line of the source where the token stood, counted from 1. A token that came from a macro
    // keeps the line where the macro was used.
    int line;
};

// Recursive descent over the token list, with one token of lookahead through Peek. Methods return
// false on the first problem, and callers pass that straight up, leaving the message in error. The
// description may then be partly filled and is of no use.
class Parser {
public:
    Parser(std::vector<Token> tokens) : tokens(std::move(tokens)) {}

    // Parameters and techniques may be mixed at the top level, but a technique sees just the
    // parameters declared before it, because names are resolved while its passes are read.
    bool Parse(EffectDesc& out) {
        while (!AtEnd()) {
            if (Peek() == "technique") {
                if (!ParseTechnique(out))
                    return false;
            } else if (!ParseParameter(out)) {
                return false;
            }
        }
        return true;
    }

    // Empty until something fails; BuildDesc copies it out when Parse returns false.
    std::string error;

private:
    bool AtEnd() const { return at >= tokens.size(); }
    // Past the end this gives an empty string instead of failing, so comparisons with expected
    // text are simply false there. Loops that run until a closing brace need some other way to
    // stop at the end of the text.
    const std::string& Peek() const {
        static const std::string empty;
        return AtEnd() ? empty : tokens[at].text;
    }
    int Line() const { return AtEnd() ? (tokens.empty() ? 1 : tokens.back().line) : tokens[at].line; }
    // The first message wins. An inner failure, such as a missing "." after Sampler[0], is more
    // precise than the general one its caller adds while returning. The line comes from the
    // current token, so callers that have already stepped past the culprit step back first.
    bool Fail(const std::string& message) {
        if (error.empty())
            error = "line " + std::to_string(Line()) + ": " + message;
        return false;
    }
    bool Expect(const char* text) {
        if (Peek() != text)
            return Fail(std::string("'") + text + "' expected");
        ++at;
        return true;
    }
    bool Identifier(std::string& out) {
        const std::string& t = Peek();
        if (t.empty() || !(std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_'))
            return Fail("name expected");
        out = t;
        ++at;
        return true;
    }
    // The whole token must be a number: "1.5" passes, "1.5f" does not, because strtod stops before
    // the "f". The test for an empty token is separate since strtod consumes nothing there and the
    // end pointer would match. "true" and "false" count as 1 and 0, so they work in defaults for
    // bool parameters.
    bool Number(double& out) {
        const std::string& t = Peek();
        char* end = nullptr;
        out = std::strtod(t.c_str(), &end);
        if (t.empty() || end != t.c_str() + t.size()) {
            if (EqualsNoCase(t, "true") || EqualsNoCase(t, "false")) {
                out = EqualsNoCase(t, "true") ? 1 : 0;
                ++at;
                return true;
            }
            return Fail("number expected");
        }
        ++at;
        return true;
    }
    bool Unsigned(uint32_t& out) {
        double v;
        if (!Number(v))
            return false;
        // The range is tested before the cast because converting an out-of-range double to an
        // integer is undefined. The round trip then rejects fractions: 2.5 becomes 2, which
        // differs from 2.5.
        if (v < 0 || v > 4294967295.0 || v != double(uint32_t(v)))
            return Fail("whole number expected");
        out = uint32_t(v);
        return true;
    }

    // A negative state value reaches the device as its 32-bit pattern, as an int parameter's would.
    bool Signed(uint32_t& out) {
        double v;
        if (!Number(v))
            return false;
        if (v < -2147483648.0 || v > 4294967295.0 || v != std::trunc(v))
            return Fail("whole number expected");
        // Goes through int32_t because a negative double cannot be converted directly to an
        // unsigned type. -1 becomes 0xFFFFFFFF, and 4294967295 gives the same word.
        out = v < 0 ? uint32_t(int32_t(v)) : uint32_t(v);
        return true;
    }

    // Reads one declaration: type, name, optional array size, optional default, semicolon. The
    // type name is matched with case, unlike the state names in passes.
    bool ParseParameter(EffectDesc& out) {
        static const NamedValue types[] = {{"bool", 1}, {"int", 2}, {"float", 3}, {"float2", 4}, {"float3", 5},
                                           {"float4", 6}, {"float4x4", 7}, {"texture", 8}, {"float6", 9}};
        ParamDesc p;
        uint32_t type = 0;
        std::string typeName = Peek();
        bool known = false;
        for (const NamedValue& t : types)
            if (typeName == t.name) {
                type = t.value;
                known = true;
            }
        if (!known && typeName.size() > 5 && typeName.compare(0, 5, "block") == 0 &&
            std::all_of(typeName.begin() + 5, typeName.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            // More than five digits are turned into 0 and so rejected, which keeps stoul from
            // throwing on a huge number. "block28" gives 28 bytes, 7 words; "block30" fails
            // because it is not a multiple of 4.
            const unsigned long bytes = typeName.size() > 10 ? 0 : std::stoul(typeName.substr(5));
            if (bytes == 0 || bytes % 4 != 0 || bytes / 4 > kBlockMaxWords)
                return Fail("block size must be a multiple of 4 up to 4096");
            type = kBlockType + uint32_t(bytes / 4);
            known = true;
        }
        if (!known)
            return Fail("parameter type or 'technique' expected");
        ++at;
        p.type = ParamType(type);
        if (!Identifier(p.name))
            return false;
        // Names must be unique because lookups by name, here and in the effect objects, stop at
        // the first match.
        for (const ParamDesc& other : out.parameters)
            if (other.name == p.name)
                return Fail("parameter '" + p.name + "' declared twice");
        if (Peek() == "[") {
            ++at;
            if (!Unsigned(p.elements) || p.elements == 0 || p.elements > 4096)
                return Fail("array size expected");
            if (!Expect("]"))
                return false;
        }
        // Storage is sized and zeroed even without a default. "float3 V[4]" gets 3 * 4 = 12 words,
        // "float4x4 M" gets 16, and a texture gets none.
        p.words.assign(size_t(WordsOf(p.type)) * std::max(1u, p.elements), 0);
        if (Peek() == "=") {
            ++at;
            std::vector<double> values;
            if (Peek() == "{") {
                ++at;
                // A comma may stand before the closing brace, since the loop looks for "}" again
                // after it. At the end of the text Peek is empty, so Number fails and ends the
                // loop.
                while (Peek() != "}") {
                    double v;
                    if (!Number(v))
                        return false;
                    values.push_back(v);
                    if (Peek() == ",")
                        ++at;
                    else if (Peek() != "}")
                        return Fail("',' or '}' expected");
                }
                ++at;
            } else {
                double v;
                if (!Number(v))
                    return false;
                values.push_back(v);
            }
            // Fewer values than words are fine and the rest stay zero: "float4 Tint = 1" gives 1,
            // 0, 0, 0. A texture takes no default at all, not even an empty list.
            if (values.size() > p.words.size() || p.type == ParamType::Texture)
                return Fail("too many values for '" + p.name + "'");
            for (size_t i = 0; i < values.size(); ++i) {
                // Bools and ints are kept as integers and everything else, blocks included, as
                // float bits. Registers depends on this split when it turns words into shader
                // constants.
                if (p.type == ParamType::Bool || p.type == ParamType::Int) {
                    p.words[i] = uint32_t(int32_t(values[i]));
                } else {
                    float f = float(values[i]);
                    std::memcpy(&p.words[i], &f, 4);
                }
            }
        }
        out.parameters.push_back(p);
        return Expect(";");
    }

    // The case of the name must match. The description holds what has been parsed so far, so a
    // parameter declared after the technique is not found.
    int32_t FindParameter(const EffectDesc& d, const std::string& name) const {
        for (size_t i = 0; i < d.parameters.size(); ++i)
            if (d.parameters[i].name == name)
                return int32_t(i);
        return -1;
    }

    // The caller has seen the word "technique" but not consumed it, so the first step skips it. A
    // technique without passes is accepted.
    bool ParseTechnique(EffectDesc& out) {
        ++at;
        TechniqueDesc t;
        if (!Identifier(t.name) || !Expect("{"))
            return false;
        while (Peek() == "pass") {
            ++at;
            PassDesc p;
            if (!Identifier(p.name) || !Expect("{"))
                return false;
            while (Peek() != "}") {
                // Checked here so that a missing brace is reported as such, instead of as a
                // missing name from ParseAssignment.
                if (AtEnd())
                    return Fail("'}' expected");
                if (!ParseAssignment(out, p))
                    return false;
            }
            ++at;
            t.passes.push_back(p);
        }
        if (!Expect("}"))
            return false;
        for (const TechniqueDesc& other : out.techniques)
            if (other.name == t.name)
                return Fail("technique '" + t.name + "' declared twice");
        out.techniques.push_back(t);
        return true;
    }

    // Handles one "Key[index].State = value;" of a pass. The left side is read in full first, then
    // the value token is consumed, and the key decides how that token is understood: a program
    // name, a parameter that must exist, or a state value.
    bool ParseAssignment(const EffectDesc& d, PassDesc& p) {
        std::string key;
        if (!Identifier(key))
            return false;
        uint32_t index = 0;
        bool indexed = false;
        if (Peek() == "[") {
            ++at;
            if (!Unsigned(index) || !Expect("]"))
                return false;
            indexed = true;
        }
        std::string samplerKey;
        // Only samplers have a second name after the index. A samplerKey that is not empty is what
        // later tells a sampler state from a render state.
        if (EqualsNoCase(key, "Sampler")) {
            if (!indexed || !Expect(".") || !Identifier(samplerKey))
                return Fail("Sampler[n].State expected");
        }
        if (!Expect("="))
            return false;
        std::string value = Peek();
        if (value.empty())
            return Fail("value expected");
        ++at;
        // The program name is stored unchecked. The device looks it up when Apply first needs it,
        // so a misspelt name shows up as a failed BeginPass and not as a compile error.
        if (EqualsNoCase(key, "VertexShader") || EqualsNoCase(key, "PixelShader")) {
            bool vertex = EqualsNoCase(key, "VertexShader");
            (vertex ? p.vertexProgram : p.pixelProgram) = value;
            return Expect(";");
        }
        StateEntry e{StateKind::Render, index, 0, 0, -1};
        if (EqualsNoCase(key, "Texture") || EqualsNoCase(key, "VertexConstant") || EqualsNoCase(key, "PixelConstant")) {
            e.kind = EqualsNoCase(key, "Texture")          ? StateKind::Texture
                     : EqualsNoCase(key, "VertexConstant") ? StateKind::VertexConstant
                                                           : StateKind::PixelConstant;
            e.parameter = FindParameter(d, value);
            if (e.parameter < 0)
                return Fail("unknown parameter '" + value + "'");
            bool isTexture = d.parameters[size_t(e.parameter)].type == ParamType::Texture;
            // Both sides must agree: a Texture entry needs a texture parameter and a constant
            // entry needs any other type. Apply relies on this when it reads the slot's texture or
            // its words.
            if (isTexture != (e.kind == StateKind::Texture))
                return Fail("'" + value + "' has the wrong type for " + key);
            // Texture stages run from 0 to 15 and first registers from 0 to 255. Deserialize
            // applies the same limits to compiled effects, so the two must change together.
            if ((e.kind == StateKind::Texture && index >= 16) || index >= 256)
                return Fail("index out of range");
            p.states.push_back(e);
            return Expect(";");
        }
        if (!samplerKey.empty()) {
            e.kind = StateKind::Sampler;
            if (index >= 16 || !Lookup(kSamplerStates, samplerKey, e.key))
                return Fail("unknown sampler state '" + samplerKey + "'");
        } else if (!Lookup(kRenderStates, key, e.key)) {
            return Fail("unknown state '" + key + "'");
        }
        // Values: a parameter, a name or a number ("None" is a cull mode for CullMode, else no filter).
        e.parameter = FindParameter(d, value);
        if (e.parameter < 0) {
            // Names such as One or SrcAlpha are blend factors and mean nothing for other states,
            // so that table is consulted just for the four blend factor states. "SrcBlend = One"
            // works, while "ZEnable = One" is an unknown value.
            bool blendKey = e.kind == StateKind::Render &&
                            (e.key == D3DRS_SRCBLEND || e.key == D3DRS_DESTBLEND || e.key == D3DRS_SRCBLENDALPHA ||
                             e.key == D3DRS_DESTBLENDALPHA);
            if (EqualsNoCase(value, "None")) {
                e.value = e.kind == StateKind::Render && e.key == D3DRS_CULLMODE ? uint32_t(D3DCULL_NONE) : uint32_t(D3DTEXF_NONE);
            } else if (EqualsNoCase(value, "Point")) {
                e.value = e.kind == StateKind::Render ? uint32_t(D3DFILL_POINT) : uint32_t(D3DTEXF_POINT);
            } else if (!(blendKey && Lookup(kBlendValues, value, e.value)) && !Lookup(kOtherValues, value, e.value)) {
                // The tokenizer keeps a minus sign and its digits in one token, so the first
                // character after an optional minus shows whether this is a number at all.
                const bool negative = value[0] == '-';
                if (!std::isdigit(static_cast<unsigned char>(value[negative ? 1 : 0]))) {
                    --at;
                    return Fail("unknown value '" + value + "'");
                }
                // The value token was consumed above; stepping back lets Signed or Unsigned read
                // it again as a number.
                --at;
                if (!(negative ? Signed(e.value) : Unsigned(e.value)))
                    return false;
            }
        }
        p.states.push_back(e);
        return Expect(";");
    }

    std::vector<Token> tokens;
    size_t at = 0;
};

// Splits the text into tokens, applying #if/#else/#endif and macro replacement.
bool Tokenize(const std::string& text, const std::map<std::string, std::string>& macros, std::vector<Token>& out,
              std::string& error) {
    std::vector<bool> active; // one entry per open #if
    // Text counts when all open conditions hold, so a true #if nested in a false one stays off.
    auto on = [&] { return std::all_of(active.begin(), active.end(), [](bool b) { return b; }); };
    int line = 1;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        // The newline itself is left in place so that the main loop counts it. Directives below do
        // the same.
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n')
                ++i;
            continue;
        }
        if (c == '#') {
            size_t end = text.find('\n', i);
            std::string directive = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
            i = end == std::string::npos ? text.size() : end;
            // The directives are handled even in switched-off text; otherwise a nested #endif
            // would close the wrong #if.
            if (directive.rfind("#if ", 0) == 0) {
                std::string name = directive.substr(4);
                // Removes trailing blanks and the carriage return of Windows line ends, which
                // would otherwise become part of the macro name.
                name.erase(name.find_last_not_of(" \t\r") + 1);
                auto m = macros.find(name);
                // A macro with an empty definition counts as on, because just the exact text "0"
                // or a missing macro turns the block off.
                active.push_back(m != macros.end() && m->second != "0");
            } else if (directive.rfind("#else", 0) == 0 && !active.empty()) {
                active.back() = !active.back();
            } else if (directive.rfind("#endif", 0) == 0 && !active.empty()) {
                active.pop_back();
            } else {
                error = "line " + std::to_string(line) + ": unknown directive";
                return false;
            }
            continue;
        }
        std::string token;
        auto digitAt = [&](size_t k) { return k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])); };
        // A minus or a point starts a number only when digits follow, as in "-3", ".5" or "-.5".
        // So the point in "Sampler[0].MinFilter" remains a token of its own, which ParseAssignment
        // expects.
        const bool signedNumber = (c == '-' || c == '.') && (digitAt(i + 1) || (c == '-' && text.size() > i + 2 &&
                                                                                 text[i + 1] == '.' && digitAt(i + 2)));
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || signedNumber) {
            // Inside a number a point continues the token, and so does a sign right after "e" or
            // "E", so "1.5e-3" is one token. In a name, neither does.
            bool number = std::isdigit(static_cast<unsigned char>(c)) || signedNumber;
            size_t start = i;
            ++i;
            while (i < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' ||
                    (number && (text[i] == '.' || ((text[i] == '-' || text[i] == '+') &&
                                                   (text[i - 1] == 'e' || text[i - 1] == 'E'))))))
                ++i;
            token = text.substr(start, i - start);
        } else {
            token = std::string(1, c);
            ++i;
        }
        if (!on())
            continue;
        // The definition becomes a single token as it stands. It is not split or searched for
        // further macros, so a definition like "1, 2" does not act as two values.
        auto m = macros.find(token);
        out.push_back({m != macros.end() ? m->second : token, line});
    }
    if (!active.empty()) {
        error = "line " + std::to_string(line) + ": #endif expected";
        return false;
    }
    return true;
}

// The list ends at the first entry whose Name is null, and a null list gives an empty map. When a
// name occurs twice the later definition wins; a null definition becomes empty text.
std::map<std::string, std::string> MacroMap(const D3DXMACRO* defines) {
    std::map<std::string, std::string> macros;
    for (; defines && defines->Name; ++defines)
        macros[defines->Name] = defines->Definition ? defines->Definition : "";
    return macros;
}

// --- Byte form ---

constexpr char kMagic[4] = {'K', 'F', 'X', '1'};

// Bytes are produced by shifting, not by copying the integer, so the result is little-endian on
// any host.
class Writer {
public:
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void Str(const std::string& s) {
        U32(uint32_t(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    std::vector<uint8_t> bytes;
};

// Reads what Writer wrote with a bounds test before each access. The position stays at or below
// size, so "size - at" cannot wrap around. After a false return the position may already have
// moved, and reading should stop.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool U32(uint32_t& v) {
        if (size - at < 4)
            return false;
        v = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
        at += 4;
        return true;
    }
    bool Str(std::string& s) {
        uint32_t n;
        // Comparing the length with what remains avoids the overflow that "at + n" could have
        // where size_t is 32 bits.
        if (!U32(n) || n > size - at)
            return false;
        s.assign(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return true;
    }
    // A count that the remaining bytes can hold at `minimum` bytes per item.
    bool Count(uint32_t& n, uint32_t minimum) { return U32(n) && uint64_t(n) * minimum <= size - at; }
    bool Done() const { return at == size; }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

// The field order here must match Deserialize exactly, since the bytes carry no field tags. The
// word count is written although the type and elements determine it, and the reader uses it as a
// check.
std::vector<uint8_t> Serialize(const EffectDesc& d) {
    Writer w;
    w.bytes.insert(w.bytes.end(), kMagic, kMagic + 4);
    w.U32(uint32_t(d.parameters.size()));
    for (const ParamDesc& p : d.parameters) {
        w.Str(p.name);
        w.U32(uint32_t(p.type));
        w.U32(p.elements);
        w.U32(p.literal ? 1 : 0);
        w.U32(uint32_t(p.words.size()));
        for (uint32_t word : p.words)
            w.U32(word);
    }
    w.U32(uint32_t(d.techniques.size()));
    for (const TechniqueDesc& t : d.techniques) {
        w.Str(t.name);
        w.U32(uint32_t(t.passes.size()));
        for (const PassDesc& p : t.passes) {
            w.Str(p.name);
            w.Str(p.vertexProgram);
            w.Str(p.pixelProgram);
            w.U32(uint32_t(p.states.size()));
            for (const StateEntry& e : p.states) {
                w.U32(uint32_t(e.kind));
                w.U32(e.index);
                w.U32(e.key);
                w.U32(e.value);
                // -1 is written as 0xFFFFFFFF, and the cast back to int32_t in Deserialize
                // restores it.
                w.U32(uint32_t(e.parameter));
            }
        }
    }
    return w.bytes;
}

// Rebuilds a description and rejects bytes the compiler would not write, because Apply later
// indexes by these numbers without further tests. On false, d may be partly filled and must be
// dropped.
bool Deserialize(const uint8_t* data, size_t size, EffectDesc& d) {
    if (size < 4 || std::memcmp(data, kMagic, 4) != 0)
        return false;
    Reader r(data + 4, size - 4);
    uint32_t count;
    // Count is given the smallest possible item size, here five 32-bit fields: name length, type,
    // elements, literal and word count. With 100 bytes left, at most 5 parameters pass, so a
    // damaged count is caught before resize allocates for it. The later minima follow the same
    // way: 8 for a technique, 16 for a pass, 20 for a state entry.
    if (!r.Count(count, 20))
        return false;
    d.parameters.resize(count);
    for (ParamDesc& p : d.parameters) {
        uint32_t type, literal, words;
        if (!r.Str(p.name) || !r.U32(type) || !r.U32(p.elements) || !r.U32(literal) || !r.Count(words, 4))
            return false;
        // KnownType must come first, as WordsOf means something just for known types.
        if (!KnownType(type) || words != WordsOf(ParamType(type)) * std::max(1u, p.elements))
            return false;
        p.type = ParamType(type);
        p.literal = literal != 0;
        p.words.resize(words);
        for (uint32_t& word : p.words)
            if (!r.U32(word))
                return false;
    }
    if (!r.Count(count, 8))
        return false;
    d.techniques.resize(count);
    for (TechniqueDesc& t : d.techniques) {
        // Reusing count is fine here: the outer loop walks a vector that already has its size and
        // no longer looks at the number.
        if (!r.Str(t.name) || !r.Count(count, 16))
            return false;
        t.passes.resize(count);
        for (PassDesc& p : t.passes) {
            if (!r.Str(p.name) || !r.Str(p.vertexProgram) || !r.Str(p.pixelProgram) || !r.Count(count, 20))
                return false;
            p.states.resize(count);
            for (StateEntry& e : p.states) {
                uint32_t kind, parameter;
                if (!r.U32(kind) || !r.U32(e.index) || !r.U32(e.key) || !r.U32(e.value) || !r.U32(parameter))
                    return false;
                e.kind = StateKind(kind);
                e.parameter = int32_t(parameter);
                // A parameter index must exist, because Apply uses it on the slots directly;
                // negative means none. Render and sampler keys must lie below the device's state
                // counts, and the index limits match those in ParseAssignment.
                if (kind < 1 || kind > 5 || (e.parameter >= 0 && size_t(e.parameter) >= d.parameters.size()) ||
                    (e.kind == StateKind::Render && (e.key == 0 || e.key >= uint32_t(kD3DRenderStateCount))) ||
                    (e.kind == StateKind::Sampler && (e.index >= 16 || e.key == 0 || e.key >= uint32_t(kD3DSamplerStateCount))) ||
                    (e.kind == StateKind::Texture && e.index >= 16) || e.index >= 256)
                    return false;
                // As the compiler writes them: textures and constants name a parameter of their kind.
                const bool needsParameter = e.kind == StateKind::Texture || e.kind == StateKind::VertexConstant ||
                                            e.kind == StateKind::PixelConstant;
                // By now an index that is not negative is known to be in range, so looking up the
                // parameter's type is allowed.
                if (needsParameter && (e.parameter < 0 || (d.parameters[size_t(e.parameter)].type == ParamType::Texture) !=
                                                              (e.kind == StateKind::Texture)))
                    return false;
            }
        }
    }
    // Bytes left over after the last technique also make the data invalid.
    return r.Done();
}

// Text or byte form into a description; errors go into `error`.
bool BuildDesc(const void* data, uint32_t length, const D3DXMACRO* defines, EffectDesc& d, std::string& error) {
    auto* bytes = static_cast<const uint8_t*>(data);
    // The first four bytes alone decide the form. Compiled effects had their macros applied when
    // they were made, so the defines passed here have no influence on them.
    if (length >= 4 && std::memcmp(bytes, kMagic, 4) == 0) {
        if (!Deserialize(bytes, length, d)) {
            error = "damaged compiled effect";
            return false;
        }
        return true;
    }
    std::string text(reinterpret_cast<const char*>(bytes), length);
    std::vector<Token> tokens;
    if (!Tokenize(text, MacroMap(defines), tokens, error))
        return false;
    Parser parser(std::move(tokens));
    if (!parser.Parse(d)) {
        error = parser.error;
        return false;
    }
    return true;
}

// Returns the failure code whatever happens to the buffer, so callers can return its result
// directly. The extra byte holds the terminating zero, letting the buffer be read as a C string. A
// caller that passes no errors pointer just gets the code.
HRESULT ErrorBuffer(const std::string& error, ID3DXBuffer** errors) {
    if (errors) {
        *errors = nullptr;
        if (!D3DFailed(D3DXCreateBuffer(uint32_t(error.size() + 1), errors)))
            std::memcpy((*errors)->GetBufferPointer(), error.c_str(), error.size() + 1);
    }
    return D3DXERR_INVALIDDATA;
}

// --- The effect objects ---

// Parameter and technique handles are the addresses of these records; names are accepted too.
struct ParamSlot {
    ParamDesc desc;
    IDirect3DBaseTexture9* texture = nullptr; // holds a reference
};

// Parameter storage and handle lookup shared by the effect and the effect compiler. Handles are
// plain addresses of slots, techniques or element records, so those objects must stay where they
// are for the whole life of the effect.
template <class Interface>
class EffectBase : public RefCounted<Interface> {
public:
    // Slot i is made from parameter i. StateEntry::parameter and CompileEffect depend on this
    // order.
    explicit EffectBase(EffectDesc d) : desc(std::move(d)) {
        for (const ParamDesc& p : desc.parameters)
            slots.push_back(std::make_unique<ParamSlot>(ParamSlot{p, nullptr}));
    }
    ~EffectBase() override {
        for (auto& slot : slots)
            D3DRelease(slot->texture);
    }

    // Parameters have no members here, so a lookup below a parent finds nothing.
    D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) override {
        if (parent || !name)
            return nullptr;
        for (auto& slot : slots)
            if (slot->desc.name == name)
                return reinterpret_cast<D3DXHANDLE>(slot.get());
        return nullptr;
    }
    D3DXHANDLE GetTechniqueByName(const char* name) override {
        if (!name)
            return nullptr;
        for (TechniqueDesc& t : desc.techniques)
            if (t.name == name)
                return reinterpret_cast<D3DXHANDLE>(&t);
        return nullptr;
    }
    // Works for arrays only; a plain parameter has 0 elements, so any index is refused. Each call
    // adds a new record, so asking twice for the same element gives two different handles that
    // both work.
    D3DXHANDLE GetParameterElement(D3DXHANDLE parameter, uint32_t index) override {
        ParamSlot* slot = Slot(parameter);
        if (!slot || index >= slot->desc.elements)
            return nullptr;
        // Elements are addressed through a handle of their own: slot address plus index + 1 encoded
        // in an element table.
        elementHandles.push_back({slot, index});
        return reinterpret_cast<D3DXHANDLE>(&elementHandles.back());
    }
    // Copies whole words without converting them to the parameter's type, so the caller must
    // supply the representation the type uses: integers for bool and int, float bits for the
    // others.
    HRESULT SetValue(D3DXHANDLE parameter, const void* data, uint32_t bytes) override {
        uint32_t first = 0;
        ParamSlot* slot = Resolve(parameter, first);
        if (!slot || !data || slot->desc.type == ParamType::Texture)
            return D3DERR_INVALIDCALL;
        // Clips the copy to the end of the parameter and drops an incomplete last word. With
        // "float4 A[5]" and the handle of element 3, first is 12 and 8 words remain, so a longer
        // write also reaches element 4 and stops there.
        uint32_t words = std::min<uint32_t>(bytes / 4, uint32_t(slot->desc.words.size()) - first);
        std::memcpy(slot->desc.words.data() + first, data, size_t(words) * 4);
        return D3D_OK;
    }
    HRESULT SetBool(D3DXHANDLE parameter, int32_t value) override {
        // Any nonzero value is stored as 1, as SetValue itself would keep the original number.
        int32_t v = value != 0;
        return SetValue(parameter, &v, 4);
    }
    HRESULT SetInt(D3DXHANDLE parameter, int32_t value) override { return SetValue(parameter, &value, 4); }
    HRESULT SetFloat(D3DXHANDLE parameter, float value) override { return SetValue(parameter, &value, 4); }
    // Offers four floats, and the clipping in SetValue keeps as many as fit: a float3 takes the
    // first three.
    HRESULT SetVector(D3DXHANDLE parameter, const float* vector4) override { return SetValue(parameter, vector4, 16); }
    HRESULT SetMatrix(D3DXHANDLE parameter, const D3DMATRIX* matrix) override {
        return SetValue(parameter, matrix, sizeof(D3DMATRIX));
    }
    HRESULT SetMatrixArray(D3DXHANDLE parameter, const D3DMATRIX* matrices, uint32_t count) override {
        return SetValue(parameter, matrices, count * uint32_t(sizeof(D3DMATRIX)));
    }
    HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) override {
        // Uses Slot and not Resolve, so a handle to an array element is refused here.
        ParamSlot* slot = Slot(parameter);
        if (!slot || slot->desc.type != ParamType::Texture)
            return D3DERR_INVALIDCALL;
        // The new reference is taken before the old one is dropped. If the same texture is set
        // again and the slot held the last reference, the other order would destroy it in between.
        if (texture)
            texture->AddRef();
        D3DRelease(slot->texture);
        slot->texture = texture;
        return D3D_OK;
    }
    HRESULT GetValue(D3DXHANDLE parameter, void* data, uint32_t bytes) override {
        uint32_t first = 0;
        ParamSlot* slot = Resolve(parameter, first);
        if (!slot || !data || slot->desc.type == ParamType::Texture)
            return D3DERR_INVALIDCALL;
        uint32_t words = std::min<uint32_t>(bytes / 4, uint32_t(slot->desc.words.size()) - first);
        std::memcpy(data, slot->desc.words.data() + first, size_t(words) * 4);
        return D3D_OK;
    }

protected:
    struct ElementHandle {
        ParamSlot* slot;
        uint32_t index;
    };

    // Finds a whole parameter by address or by name. A handle is compared with known addresses
    // first, because only what matches none of them may be read as text; an element record is not
    // a string.
    ParamSlot* Slot(D3DXHANDLE handle) {
        for (auto& slot : slots)
            if (reinterpret_cast<D3DXHANDLE>(slot.get()) == handle)
                return slot.get();
        if (!handle)
            return nullptr;
        for (const ElementHandle& e : elementHandles)
            if (reinterpret_cast<D3DXHANDLE>(&e) == handle)
                return nullptr; // an element is not a whole parameter
        // A name given in place of a handle.
        size_t n = strnlen(handle, 256);
        std::string name(handle, n);
        for (auto& slot : slots)
            if (slot->desc.name == name)
                return slot.get();
        return nullptr;
    }
    // Accepts element handles as well and reports where the element starts: element 2 of a float3
    // array starts at word 2 * 3 = 6. For whole parameters and names, firstWord is 0.
    ParamSlot* Resolve(D3DXHANDLE handle, uint32_t& firstWord) {
        firstWord = 0;
        for (const ElementHandle& e : elementHandles)
            if (reinterpret_cast<D3DXHANDLE>(&e) == handle) {
                firstWord = e.index * WordsOf(e.slot->desc.type);
                return e.slot;
            }
        return Slot(handle);
    }

public:
    EffectDesc desc;
    // Held by pointer so that each slot keeps its address. The list is filled in the constructor
    // and not changed after.
    std::vector<std::unique_ptr<ParamSlot>> slots;
    // A deque, because push_back leaves existing elements where they are; a vector could move them
    // and break handles already given out.
    std::deque<ElementHandle> elementHandles;
};

// Plays techniques on the device. The calls nest as Begin, BeginPass, CommitChanges as needed,
// EndPass, End, and the flags begun and inPass refuse calls out of order. Parameter changes reach
// the device when BeginPass or CommitChanges calls Apply, not when the setter runs.
class SoftEffect : public EffectBase<ID3DXEffect> {
public:
    SoftEffect(IDirect3DDevice9* device, EffectDesc d) : EffectBase(std::move(d)), device(device) {
        device->AddRef();
        // The first technique is selected by default. The pointer goes into desc.techniques, so
        // that vector must not be resized afterwards.
        current = desc.techniques.empty() ? nullptr : &desc.techniques.front();
    }
    ~SoftEffect() override {
        ReleasePrograms();
        D3DRelease(manager);
        device->Release();
    }

    HRESULT SetTechnique(D3DXHANDLE technique) override {
        // Takes a handle or a name. The address is compared first, and the null test keeps a null
        // handle from being read as a string.
        for (TechniqueDesc& t : desc.techniques)
            if (reinterpret_cast<D3DXHANDLE>(&t) == technique || (technique && t.name == std::string(technique, strnlen(technique, 256)))) {
                current = &t;
                return D3D_OK;
            }
        return D3DERR_INVALIDCALL;
    }
    D3DXHANDLE GetCurrentTechnique() override { return reinterpret_cast<D3DXHANDLE>(current); }
    // Reports how many passes the caller has to run. Fails when the effect has no technique or an
    // earlier Begin has not been ended.
    HRESULT Begin(uint32_t* passes, uint32_t) override {
        if (!current || begun)
            return D3DERR_INVALIDCALL;
        begun = true;
        if (passes)
            *passes = uint32_t(current->passes.size());
        return D3D_OK;
    }
    HRESULT BeginPass(uint32_t pass) override {
        if (!begun || inPass || pass >= current->passes.size())
            return D3DERR_INVALIDCALL;
        // Set before Apply, so the pass counts as open even if Apply reports an error, and EndPass
        // is still needed before End.
        inPass = true;
        activePass = &current->passes[pass];
        return Apply(true);
    }
    // Sends textures and constants again for the open pass; programs, render states and sampler
    // states are left as BeginPass set them.
    HRESULT CommitChanges() override { return inPass ? Apply(false) : D3DERR_INVALIDCALL; }
    HRESULT EndPass() override {
        if (!inPass)
            return D3DERR_INVALIDCALL;
        inPass = false;
        return D3D_OK;
    }
    HRESULT End() override {
        if (!begun || inPass)
            return D3DERR_INVALIDCALL;
        begun = false;
        return D3D_OK;
    }
    HRESULT OnLostDevice() override {
        // The programs are created again by name the next time a pass needs them, so nothing has
        // to be done on reset.
        ReleasePrograms();
        return D3D_OK;
    }
    HRESULT OnResetDevice() override { return D3D_OK; }
    // Null is allowed and makes Apply talk to the device directly again. As in SetTexture, the new
    // reference is taken before the old one is released.
    HRESULT SetStateManager(ID3DXEffectStateManager* m) override {
        if (m)
            m->AddRef();
        D3DRelease(manager);
        manager = m;
        return D3D_OK;
    }
    HRESULT GetStateManager(ID3DXEffectStateManager** m) override {
        if (!m)
            return D3DERR_INVALIDCALL;
        *m = manager;
        // The caller receives a reference of its own. With no manager set, the result is null and
        // the call still succeeds.
        if (manager)
            manager->AddRef();
        return D3D_OK;
    }
    HRESULT GetDevice(IDirect3DDevice9** out) override {
        if (!out)
            return D3DERR_INVALIDCALL;
        device->AddRef();
        *out = device;
        return D3D_OK;
    }

private:
    void ReleasePrograms() {
        // A name the device did not know leaves an empty entry behind.
        for (auto& entry : vertexPrograms)
            if (entry.second)
                entry.second->Release();
        for (auto& entry : pixelPrograms)
            if (entry.second)
                entry.second->Release();
        vertexPrograms.clear();
        pixelPrograms.clear();
    }

    // Builds a bit mask of the stages the pass assigns: stages 0 and 2 give binary 101, which is
    // 5. The test against 32 keeps the shift defined.
    static uint32_t TextureStages(const PassDesc& p) {
        uint32_t stages = 0;
        for (const StateEntry& e : p.states)
            if (e.kind == StateKind::Texture && e.index < 32)
                stages |= 1u << e.index;
        return stages;
    }

    // Sets the pass's state through the state manager when there is one, else on the device.
    HRESULT Apply(bool everything) {
        const PassDesc& p = *activePass;
        HRESULT hr = D3D_OK;
        // Remembers the first failure and lets the rest of the pass be applied anyway.
        auto check = [&](HRESULT r) {
            if (D3DFailed(r) && !D3DFailed(hr))
                hr = r;
        };
        if (everything) {
            if (!p.vertexProgram.empty()) {
                // A reference into the cache: a name seen for the first time inserts a null entry,
                // and creation fills it in place. If creation fails, Apply returns before any of
                // the pass's states are set.
                IDirect3DVertexShader9*& vs = vertexPrograms[p.vertexProgram];
                if (!vs && D3DFailed(device->CreateVertexShaderByName(p.vertexProgram.c_str(), &vs)))
                    return D3DERR_INVALIDCALL;
                check(manager ? manager->SetVertexShader(vs) : device->SetVertexShader(vs));
            }
            if (!p.pixelProgram.empty()) {
                IDirect3DPixelShader9*& ps = pixelPrograms[p.pixelProgram];
                if (!ps && D3DFailed(device->CreatePixelShaderByName(p.pixelProgram.c_str(), &ps)))
                    return D3DERR_INVALIDCALL;
                check(manager ? manager->SetPixelShader(ps) : device->SetPixelShader(ps));
                if (RasterObserved()) // benchmarks' replays: the stages this pass's program reads
                    ObserveEffectPass(ps, TextureStages(p));
            }
        }
        for (const StateEntry& e : p.states) {
            const ParamSlot* slot = e.parameter >= 0 ? slots[size_t(e.parameter)].get() : nullptr;
            // A state takes the first word of its parameter unconverted, so a float parameter
            // arrives as float bits, which is the form Direct3D expects for states such as
            // DepthBias. A parameter without words leaves the entry's own value, 0.
            uint32_t value = slot && !slot->desc.words.empty() ? slot->desc.words[0] : e.value;
            switch (e.kind) {
            case StateKind::Render:
                if (everything)
                    check(manager ? manager->SetRenderState(D3DRENDERSTATETYPE(e.key), value)
                                  : device->SetRenderState(D3DRENDERSTATETYPE(e.key), value));
                break;
            case StateKind::Sampler:
                if (everything)
                    check(manager ? manager->SetSamplerState(e.index, D3DSAMPLERSTATETYPE(e.key), value)
                                  : device->SetSamplerState(e.index, D3DSAMPLERSTATETYPE(e.key), value));
                break;
            case StateKind::Texture:
                // The slot cannot be null here, since both the parser and Deserialize insist on a
                // parameter for textures and constants.
                check(manager ? manager->SetTexture(e.index, slot->texture) : device->SetTexture(e.index, slot->texture));
                break;
            case StateKind::VertexConstant: case StateKind::PixelConstant: {
                std::vector<float> registers = Registers(slot->desc);
                uint32_t count = uint32_t(registers.size() / 4);
                const float* data = registers.data();
                if (e.kind == StateKind::VertexConstant)
                    check(manager ? manager->SetVertexShaderConstantF(e.index, data, count)
                                  : device->SetVertexShaderConstantF(e.index, data, count));
                else
                    check(manager ? manager->SetPixelShaderConstantF(e.index, data, count)
                                  : device->SetPixelShaderConstantF(e.index, data, count));
                break;
            }
            }
        }
        return hr;
    }

    // Constant registers of a parameter: scalars and vectors fill one register each (ints and
    // bools as floats); a matrix fills four with its columns; float6 elements fill two, and a block's
    // elements as many as their words need, four words a register, bits unchanged.
    static std::vector<float> Registers(const ParamDesc& p) {
        std::vector<float> out;
        uint32_t words = WordsOf(p.type), count = std::max(1u, p.elements);
        for (uint32_t e = 0; e < count; ++e) {
            // Start of element e; in an array each element begins at a fresh register, even when
            // the one before did not fill its last.
            const uint32_t* w = p.words.data() + size_t(e) * words;
            auto asFloat = [&](uint32_t i) {
                if (p.type == ParamType::Int || p.type == ParamType::Bool)
                    return float(int32_t(w[i]));
                float f;
                std::memcpy(&f, &w[i], 4);
                return f;
            };
            if (p.type == ParamType::Matrix) {
                for (uint32_t column = 0; column < 4; ++column)
                    for (uint32_t row = 0; row < 4; ++row)
                        out.push_back(asFloat(row * 4 + column));
            } else {
                // Takes four words at a time and leaves unused lanes zero. A float6 gives words 0
                // to 3 and then 4, 5, 0, 0. A block28 has 7 words and also needs two registers, so
                // "block28 Record[20]" covers 40.
                for (uint32_t first = 0; first < words; first += 4) {
                    float r[4] = {0, 0, 0, 0};
                    for (uint32_t i = first; i < words && i < first + 4; ++i)
                        r[i - first] = asFloat(i);
                    out.insert(out.end(), r, r + 4);
                }
            }
        }
        return out;
    }

    // Holds a reference from construction to destruction; it is released after the programs made
    // from it.
    IDirect3DDevice9* device;
    ID3DXEffectStateManager* manager = nullptr;
    TechniqueDesc* current = nullptr;
    // Points into the current technique and is meaningful only while inPass is set; EndPass does
    // not clear it.
    const PassDesc* activePass = nullptr;
    bool begun = false, inPass = false;
    // Programs already created, by name, so passes that share one create it once. Each entry that
    // is not null owns a reference, which ReleasePrograms gives back.
    std::map<std::string, IDirect3DVertexShader9*> vertexPrograms;
    std::map<std::string, IDirect3DPixelShader9*> pixelPrograms;
};

// Holds a description whose values and literal flags can be changed before it is written out in
// the byte form. D3DXCreateEffect can load that result without the source or its macros.
class SoftEffectCompiler : public EffectBase<ID3DXEffectCompiler> {
public:
    explicit SoftEffectCompiler(EffectDesc d) : EffectBase(std::move(d)) {}

    HRESULT SetLiteral(D3DXHANDLE parameter, int32_t literal) override {
        ParamSlot* slot = Slot(parameter);
        if (!slot)
            return D3DERR_INVALIDCALL;
        slot->desc.literal = literal != 0;
        return D3D_OK;
    }
    HRESULT GetLiteral(D3DXHANDLE parameter, int32_t* literal) override {
        ParamSlot* slot = Slot(parameter);
        if (!slot || !literal)
            return D3DERR_INVALIDCALL;
        *literal = slot->desc.literal;
        return D3D_OK;
    }
    HRESULT CompileEffect(uint32_t, ID3DXBuffer** effect, ID3DXBuffer** errors) override {
        D3D9_HOOK("ID3DXEffectCompiler::CompileEffect");
        if (errors)
            *errors = nullptr;
        if (!effect)
            return D3DERR_INVALIDCALL;
        // The current values of the parameters become their defaults.
        EffectDesc out = desc;
        // Copies name, type, literal flag and present values from each slot over the original
        // parameter; the techniques stay as they were parsed.
        for (size_t i = 0; i < slots.size(); ++i)
            out.parameters[i] = slots[i]->desc;
        std::vector<uint8_t> bytes = Serialize(out);
        HRESULT hr = D3DXCreateBuffer(uint32_t(bytes.size()), effect);
        if (D3DFailed(hr))
            return hr;
        std::memcpy((*effect)->GetBufferPointer(), bytes.data(), bytes.size());
        return D3D_OK;
    }
};

} // namespace
} // namespace d3d9

using namespace d3d9;

HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, uint32_t length, const D3DXMACRO* defines,
                         void* include, uint32_t, void* pool, ID3DXEffect** effect, ID3DXBuffer** errors) {
    D3D9_HOOK("D3DXCreateEffect");
    if (errors)
        *errors = nullptr;
    // Include handlers and effect pools are refused outright instead of being ignored.
    if (!device || !data || length == 0 || !effect || include || pool)
        return D3DERR_INVALIDCALL;
    *effect = nullptr;
    EffectDesc d;
    std::string error;
    // The output pointer is already null at this stage, so a caller whose description fails to
    // build gets no object, just the code and, if asked for, the message.
    if (!BuildDesc(data, length, defines, d, error))
        return ErrorBuffer(error, errors);
    *effect = new SoftEffect(device, std::move(d));
    return D3D_OK;
}

HRESULT D3DXCreateEffectCompiler(const char* source, uint32_t length, const D3DXMACRO* defines, void* include,
                                 uint32_t, ID3DXEffectCompiler** compiler, ID3DXBuffer** errors) {
    D3D9_HOOK("D3DXCreateEffectCompiler");
    if (errors)
        *errors = nullptr;
    if (!source || length == 0 || !compiler || include)
        return D3DERR_INVALIDCALL;
    *compiler = nullptr;
    EffectDesc d;
    std::string error;
    // Uses the same entry point as D3DXCreateEffect, so source may also be an already compiled
    // effect, whose defaults and literal flags can then be changed and compiled again.
    if (!BuildDesc(source, length, defines, d, error))
        return ErrorBuffer(error, errors);
    *compiler = new SoftEffectCompiler(std::move(d));
    return D3D_OK;
}
