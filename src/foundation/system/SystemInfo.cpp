// GetCPUInfo with its naming tables, the Windows name composition and this system's record.
#include "foundation/system/SystemInfo.h"

#include "platform/CodePage.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using platform::CpuidRegisters;

// Fills two records, one describing the processor and one the operating system. GetCPUInfoFrom
// clears its record and asks the provider for CPUID leaves step by step, since the highest leaf
// number reported decides which leaf may be asked next; the name comes from the brand string, from
// a table, or at last from the vendor text. WindowsVersionCompose first copies the reported facts
// into its record and then builds the display name through a NameWriter, reading the record back,
// so that order matters. GetWindowsVersion takes another path and uses the kernel's numbers and
// the system's own name.
constexpr int32_t kNameCapacity = 64;
// Both capacities count the terminator, so the longest texts are 63 and 127 units.
constexpr int32_t kVersionTextCapacity = 128;

void SetName(SCPUInfo* info, const char16_t* text) {
    int32_t n = 0;
    for (; text[n] && n < kNameCapacity - 1; ++n)
        info->Name[n] = text[n];
    info->Name[n] = 0;
}

// 8-bit text in the "OEM" code page into the name, at most 63 characters.
void SetNameOem(SCPUInfo* info, const char* text, int32_t length) {
    // Clearing first leaves an empty name when there is no text, which GetCPUInfoFrom answers with
    // the vendor text. It also terminates the copy below.
    std::memset(info->Name, 0, sizeof info->Name);
    if (length <= 0)
        return;
    char16_t wide[128];
    platform::CodePageResult done =
        platform::MultiByteToWide(platform::kCodePageOem, text, length, wide, int(std::size(wide)));
    int32_t n = done.count < kNameCapacity - 1 ? done.count : kNameCapacity - 1;
    for (int32_t i = 0; i < n; ++i)
        info->Name[i] = wide[i];
}

// Leaves 0x80000002 to 0x80000004: the 48 bytes without the blanks around them.
void SetBrandString(const SCpuidProvider& cpu, SCPUInfo* info) {
    // The 49th byte stays zero, so the text ends even when the processor fills all 48.
    char text[49] = {};
    for (uint32_t i = 0; i < 3; ++i) {
        CpuidRegisters r;
        cpu.cpuid(cpu.context, 0x80000002 + i, r);
        const uint32_t words[4] = {r.eax, r.ebx, r.ecx, r.edx};
        // The lowest byte of a register comes first: byte 3 of ECX (w = 2) in the second leaf (i =
        // 1) goes to 16 + 8 + 3 = 27.
        for (int w = 0; w < 4; ++w)
            for (int b = 0; b < 4; ++b)
                text[i * 16 + w * 4 + b] = char(words[w] >> (8 * b));
    }
    int32_t length = int32_t(strnlen(text, 48));
    int32_t start = 0;
    // A text of blanks alone moves start up to length, so SetNameOem gets 0 bytes and leaves the
    // name empty.
    while (start < length && text[start] == ' ')
        ++start;
    while (length > start && text[length - 1] == ' ')
        --length;
    SetNameOem(info, text + start, length - start);
}

// What the leaf 2 descriptors tell about the second-level cache. It separates products that share
// a family and model, such as the Pentium II, Celeron and Xeon of model 5.
enum class CacheClass { Ordinary, NoSecondLevel, LargeSecondLevel };

// Descriptor bytes of leaf 2: EAX bytes 3, 2, 1, then EBX, ECX and EDX as bytes 0, 3, 2, 1.
CacheClass CacheClassOf(const SCpuidProvider& cpu) {
    // The result of the call is not looked at, so callers check that MaxStdFunction is at least 2.
    CpuidRegisters r;
    cpu.cpuid(cpu.context, 2, r);
    // Three bytes of EAX and four from each of the three other registers make 15. The low byte of
    // EAX is left out because it is a count, not a descriptor.
    uint8_t bytes[15];
    int n = 0;
    bytes[n++] = uint8_t(r.eax >> 24);
    bytes[n++] = uint8_t(r.eax >> 16);
    bytes[n++] = uint8_t(r.eax >> 8);
    for (uint32_t reg : {r.ebx, r.ecx, r.edx}) {
        bytes[n++] = uint8_t(reg);
        bytes[n++] = uint8_t(reg >> 24);
        bytes[n++] = uint8_t(reg >> 16);
        bytes[n++] = uint8_t(reg >> 8);
    }
    for (int i = 0; i < n; ++i) {
        if (bytes[i] == 0x40)
            return CacheClass::NoSecondLevel;
        if (bytes[i] >= 0x44)
            return CacheClass::LargeSecondLevel;
    }
    return CacheClass::Ordinary;
}

// The signature is the whole EAX of leaf 1, so one comparison covers family, model and stepping:
// 0xF12 (family 15, model 1, stepping 2) lies below 0xF13, 0xF24 above it. Null leaves the name to
// the vendor fallback in GetCPUInfoFrom.
const char16_t* IntelNameByBrandIndex(uint32_t index, uint32_t signature) {
    switch (index) {
    case 1: return u"Genuine Intel(R) Celeron(R) processor";
    case 2: return u"Genuine Intel(R) Pentium(R) III processor";
    case 3:
        return signature == 0x6B1 ? u"Genuine Intel(R) Celeron(R) processor"
                                  : u"Genuine Intel(R) Pentium(R) III Xeon(TM) processor";
    case 4: return u"Genuine Intel(R) Pentium(R) III processor";
    case 6: return u"Genuine Mobile Intel(R) Pentium(R) III processor-M";
    case 7: return u"Genuine Mobile Intel(R) Celeron(R) processor";
    case 8:
        return signature < 0xF13 ? u"Genuine Intel(R) Pentium(R) 4 processor" : u"Genuine Intel(R) Genuine processor";
    case 9: return u"Genuine Intel(R) Pentium(R) 4 processor";
    case 10: return u"Genuine Intel(R) Celeron(R) processor";
    case 11:
        return signature < 0xF13 ? u"Genuine Intel(R) Xeon(TM) processor MP" : u"Genuine Intel(R) Xeon(TM) processor";
    case 12: return u"Genuine Intel(R) Xeon(TM) processor MP";
    case 14:
        return signature < 0xF13 ? u"Genuine Intel(R) Xeon(TM) processor"
                                 : u"Genuine Mobile Intel(R) Pentium(R) 4 processor-M";
    case 15: return u"Genuine Mobile Intel(R) Celeron(R) processor";
    case 17: return u"Mobile Genuine Intel(R) processor";
    case 18: return u"Genuine Intel(R) Celeron(R) M processor";
    case 19: return u"Genuine Mobile Intel(R) Celeron(R) processor";
    case 20: return u"Genuine Intel(R) Celeron(R) processor";
    case 21: return u"Mobile Genuine Intel(R) processor";
    case 22: return u"Genuine Intel(R) Pentium(R) M processor";
    case 23: return u"Genuine Mobile Intel(R) Celeron(R) processor";
    default: return nullptr; // 5, 13, 16 and 24 and above
    }
}

// Used when the brand index is 0. Family, Model and MaxStdFunction must be set already; null means
// that they do not settle a name.
const char16_t* IntelNameByFamilyAndModel(const SCpuidProvider& cpu, const SCPUInfo* info) {
    if (info->Family == 5)
        return u"Genuine Intel(R) Pentium(R) processor";
    if (info->Family != 6)
        return nullptr;
    switch (info->Model) {
    case 1: return u"Genuine Intel Pentium(R) Pro processor";
    case 3: return u"Genuine Intel(R) Pentium(R) II processor, model 3";
    case 5:
        // Without leaf 2 the cache cannot tell the model 5 products apart, so no name is given.
        if (info->MaxStdFunction < 2)
            return nullptr;
        switch (CacheClassOf(cpu)) {
        case CacheClass::Ordinary: return u"Genuine Intel(R) Pentium(R) II or Xeon(TM) processor, model 5";
        case CacheClass::NoSecondLevel: return u"Genuine Intel(R) Celeron(R) processor, model 5";
        case CacheClass::LargeSecondLevel: return u"Genuine Intel(R) Pentium(R) II Xeon(TM) processor";
        }
        return nullptr;
    case 6: return u"Genuine Intel(R) Celeron(R) processor, model 6";
    case 7:
        if (info->MaxStdFunction < 2)
            return nullptr;
        switch (CacheClassOf(cpu)) {
        case CacheClass::Ordinary: return u"Genuine Intel(R) Pentium(R) III or Xeon(TM) processor, model 7";
        case CacheClass::LargeSecondLevel: return u"Genuine Intel(R) Pentium(R) III Xeon(TM) processor, model 7";
        case CacheClass::NoSecondLevel: return nullptr;
        }
        return nullptr;
    default: return nullptr;
    }
}

// Family and model by the family-15 rule: only family 15 adds the extended fields.
void SetFamilyModel(SCPUInfo* info, uint32_t signature) {
    // With 0x00020FB1 the base fields give family 15 and model 11; the extended model 2 adds 32
    // for model 43, the extended family adds 0, and the stepping is 1.
    uint32_t family = (signature >> 8) & 0xF;
    uint32_t model = (signature >> 4) & 0xF;
    if (family == 15) {
        model += 16 * ((signature >> 16) & 0xF);
        family += (signature >> 20) & 0xFF;
    }
    // The family can reach 15 + 255 = 270 and needs 16 bits; the model ends at 240 + 15 = 255 and
    // fits in 8.
    info->Family = uint16_t(family);
    info->Model = uint8_t(model);
    info->SteppingID = uint8_t(signature & 0xF);
}

// Adapts the platform call to the provider's signature. The context goes unused, which is why
// GetCPUInfo can pass null.
bool RealCpuid(void*, uint32_t leaf, CpuidRegisters& out) {
    return platform::Cpuid(leaf, out);
}

// --- the Windows name -------------------------------------------------------------------------

class NameWriter {
public:
    // The target must hold kVersionTextCapacity units. After each append the length is at most 127
    // and the text is terminated; what does not fit is dropped.
    explicit NameWriter(char16_t* target) : out(target) { out[0] = 0; }
    void Append(const char16_t* text) {
        // A null text appends nothing, so the result of ProductEdition can be passed in unchecked.
        for (; text && *text && length < kVersionTextCapacity - 1; ++text)
            out[length++] = *text;
        out[length] = 0;
    }
    void AppendAscii(const char* text) {
        // The cast through unsigned char keeps a byte of 0x80 or more from being sign-extended
        // into a value such as 0xFFE9.
        for (; *text && length < kVersionTextCapacity - 1; ++text)
            out[length++] = char16_t(static_cast<unsigned char>(*text));
        out[length] = 0;
    }

private:
    char16_t* out;
    int32_t length = 0;
};

bool Has(uint16_t suite, uint16_t bit) {
    return (suite & bit) != 0;
}

// Each text starts with a blank because it is joined straight to the version name: "7" and type 48
// give "7 Professional Edition".
const char16_t* ProductEdition(uint32_t type) {
    switch (type) {
    case 1: return u" Ultimate Edition";
    case 2: return u" Home Basic Edition";
    case 3: return u" Home Premium Edition";
    case 4: return u" Enterprise Edition";
    case 6: return u" Business Edition";
    case 7: return u" Standard Edition";
    case 8: return u" Datacenter Edition";
    case 9: return u" Small Business Server";
    case 10: return u" Enterprise Edition";
    case 11: return u" Starter Edition";
    case 12: return u" Datacenter Edition (core installation)";
    case 13: return u" Standard Edition (core installation)";
    case 14: return u" Enterprise Edition (core installation)";
    case 15: return u" Enterprise Edition for Itanium-based Systems";
    case 17: return u" Web Server Edition";
    case 18: return u" Cluster Server Edition";
    case 25: return u" Small Business Server Premium Edition";
    case 26: return u" Home Premium N Edition";
    case 27: return u" Enterprise N Edition";
    case 28: return u" Ultimate N Edition";
    case 29: return u" Web Server Edition (core installation)";
    case 30: return u" Essential Business Server Management Server Edition";
    case 31: return u" Essential Business Server Security Server Edition";
    case 32: return u" Essential Business Server Messaging Server Edition";
    case 33: return u" Server Foundation Edition";
    case 35: return u" Server 2008 without Hyper-V for Windows Essential Server Solutions Edition";
    case 36: return u" Server Standard without Hyper-V Edition (full installation)";
    case 37: return u" Server Datacenter without Hyper-V Edition (full installation)";
    case 38: return u" Server Enterprise without Hyper-V Edition (full installation)";
    case 39: return u" Server Datacenter without Hyper-V Edition (core installation)";
    case 40: return u" Server Standard without Hyper-V Edition (core installation)";
    case 41: return u" Server Enterprise without Hyper-V Edition (core installation)";
    case 42: return u" Hyper-V Server";
    case 47: return u" Starter N Edition";
    case 48: return u" Professional Edition";
    case 49: return u" Professional N Edition";
    case 66: return u" Starter E Edition";
    case 67: return u" Home Basic E Edition";
    case 68: return u" Home Premium E Edition";
    case 69: return u" Professional E Edition";
    case 70: return u" Enterprise E Edition";
    case 71: return u" Ultimate E Edition";
    case 0xABCDABCD: return u" Unlicensed";
    default: return nullptr;
    }
}

void AppendProductEdition(const SWindowsVersionFacts& facts, SWindowsVersion* version, NameWriter& name) {
    // Without a successful query ProductInfo keeps its zero and the name gets no edition. A
    // successful one is recorded even when its type has no text.
    if (!facts.hasProductInfo || !facts.productInfoOk)
        return;
    version->ProductInfo = facts.productInfo;
    name.Append(ProductEdition(facts.productInfo));
}

// A mask may carry several of these bits, so the order in which they are tested decides the name.
constexpr uint16_t kSuiteEnterprise = 0x0002, kSuiteDatacenter = 0x0080, kSuitePersonal = 0x0200,
                   kSuiteBlade = 0x0400, kSuiteComputeServer = 0x4000;

// Suite, product type and bitness are read from the record, not from the facts, so
// WindowsVersionCompose has to fill them first.
void AppendVersionAndEdition(const SWindowsVersionFacts& f, SWindowsVersion* v, NameWriter& name) {
    char text[64];
    if (f.platformId != 2) {
        // Even three numbers of 11 characters make a text of 56, which the buffer holds whole.
        std::snprintf(text, sizeof text, "platform id %d, version %d.%d", int(f.platformId), int(f.majorVersion),
                      int(f.minorVersion));
        name.AppendAscii(text);
        return;
    }
    uint16_t suite = v->SuiteMask;
    uint8_t product = v->ProductType;
    bool is64 = v->Is64Bit != 0;
    if (f.majorVersion == 5 && f.minorVersion == 0) {
        // Datacenter is tested before Enterprise, so a mask with both bits, 0x0082, is named
        // Datacenter Server.
        name.Append(u"2000");
        if (f.extended && product == 1)
            name.Append(u" Professional");
        else if (Has(suite, kSuiteDatacenter))
            name.Append(u" Datacenter Server");
        else if (Has(suite, kSuiteEnterprise))
            name.Append(u" Advanced Server");
        else
            name.Append(u" Server");
    } else if (f.majorVersion == 5 && f.minorVersion == 1) {
        // The system metrics go before the suite: with the media center metric set, the personal
        // bit no longer counts.
        name.Append(u"XP");
        if (f.metricMediaCenter)
            name.Append(u" Media Center Edition");
        else if (f.metricStarter)
            name.Append(u" Starter Edition");
        else if (f.metricTabletPc)
            name.Append(u" Tablet PC Edition");
        else if (Has(suite, kSuitePersonal))
            name.Append(u" Home Edition");
        else
            name.Append(u" Professional");
    } else if (f.majorVersion == 5 && f.minorVersion == 2) {
        // The first chain picks the product, the second its edition. The masks 0x2000 and 0x8000
        // are compared whole, so a further bit beside them leads on to the later branches.
        if (f.metricServerR2)
            name.Append(u"Server 2003 R2");
        else if (suite == 0x2000)
            name.Append(u"Storage Server 2003");
        else if (suite == 0x8000)
            name.Append(u"Home Server");
        else if (product == 1 && is64)
            name.Append(u"XP Professional x64 Edition");
        else
            name.Append(u"Server 2003");
        // Product type 1 is a workstation, to which the server editions below do not apply.
        if (product == 1)
            return;
        if (is64)
            name.Append(Has(suite, kSuiteDatacenter)   ? u", Datacenter x64 Edition"
                        : Has(suite, kSuiteEnterprise) ? u", Enterprise x64 Edition"
                                                       : u", Standard x64 Edition");
        else if (Has(suite, kSuiteComputeServer))
            name.Append(u", Compute Cluster Edition");
        else if (Has(suite, kSuiteDatacenter))
            name.Append(u", Datacenter Edition");
        else if (Has(suite, kSuiteEnterprise))
            name.Append(u", Enterprise Edition");
        else if (Has(suite, kSuiteBlade))
            name.Append(u", Web Edition");
        else if ((suite & 0x0021) == 0x0021)
            name.Append(u" for Small Business Server");
        else
            name.Append(u", Standard Edition");
    } else if (f.majorVersion == 5) {
        // 5.3 and higher minor versions: no text
    } else if (f.majorVersion == 6) {
        if (f.minorVersion == 0) {
            name.Append(product == 1 ? u"Vista" : u"Server 2008");
        } else if (f.minorVersion == 1) {
            name.Append(product == 1 ? u"7" : u"Server 2008 R2");
        } else {
            // From 6.2 on the number itself serves as the name, and the edition still follows it.
            std::snprintf(text, sizeof text, "%d.%d", 6, int(f.minorVersion));
            name.AppendAscii(text);
        }
        AppendProductEdition(f, v, name);
    } else {
        // Major versions other than 5 and 6, for example 10.0, get the bare number and no edition.
        std::snprintf(text, sizeof text, "%d.%d", int(f.majorVersion), int(f.minorVersion));
        name.AppendAscii(text);
    }
}

} // namespace

// The provider answers false to leaf 0 when there is no CPUID. Later answers are not checked; the
// highest leaf numbers tell what may be asked.
void GetCPUInfoFrom(const SCpuidProvider& cpu, SCPUInfo* info) {
    // Later steps rely on the zeros: an empty name calls for the vendor text, and instruction-set
    // bits are only added, not cleared.
    std::memset(info, 0, sizeof *info);
    info->ProcessorCount = cpu.processorCount;
    CpuidRegisters leaf0;
    if (!cpu.cpuid(cpu.context, 0, leaf0)) {
        SetName(info, u"386 or 486 processor (no CPUID)");
        return;
    }
    info->HasCPUID = 1;
    info->MaxStdFunction = leaf0.eax;
    // The vendor text comes in the order EBX, EDX, ECX: "Genu", "ineI" and "ntel" make
    // "GenuineIntel". The comparisons below need this order and the terminator.
    const uint32_t vendorWords[3] = {leaf0.ebx, leaf0.edx, leaf0.ecx};
    for (int w = 0; w < 3; ++w)
        for (int b = 0; b < 4; ++b)
            info->Vendor[w * 4 + b] = char(vendorWords[w] >> (8 * b));
    info->Vendor[12] = 0;
    // Leaf 1 does not exist here, so signature, features and family stay zero.
    if (info->MaxStdFunction == 0) {
        SetName(info, u"Processor with no CPUID func 1.");
        return;
    }
    CpuidRegisters leaf1;
    cpu.cpuid(cpu.context, 1, leaf1);
    info->Signature = leaf1.eax;
    info->Features = leaf1.edx;
    SetFamilyModel(info, info->Signature);
    // The system's processor level and revision: the display family, and the display model (with the
    // extended model for families 6 and 15) beside the stepping.
    {
        // Family 6 is treated differently from SetFamilyModel: 0x000106A5 gives model 10 + 16 = 26
        // and stepping 5, so revision 0x1A05, while Model stays 10.
        uint32_t family = (leaf1.eax >> 8) & 0xF, model = (leaf1.eax >> 4) & 0xF;
        if (family == 6 || family == 15)
            model += 16 * ((leaf1.eax >> 16) & 0xF);
        if (family == 15)
            family += (leaf1.eax >> 20) & 0xFF;
        info->ProcessorLevel = uint16_t(family);
        info->ProcessorRevision = uint16_t((model << 8) | (leaf1.eax & 0xF));
    }
    if (leaf1.edx & (1u << 23))
        info->InstructionSets |= kCpuSetMmx;
    if (leaf1.edx & (1u << 25))
        info->InstructionSets |= kCpuSetSse;
    if (leaf1.edx & (1u << 26))
        info->InstructionSets |= kCpuSetSse2;

    // ext1 starts at zero because the AMD branch reads it even when leaf 0x80000001 was not asked;
    // its feature bits and brand number then count as absent.
    CpuidRegisters ext0, ext1{};
    cpu.cpuid(cpu.context, 0x80000000, ext0);
    info->MaxExtFunction = ext0.eax;
    bool haveExt1 = info->MaxExtFunction > 0x80000000;
    if (haveExt1) {
        cpu.cpuid(cpu.context, 0x80000001, ext1);
        if (ext1.edx & (1u << 31))
            info->InstructionSets |= kCpuSet3DNow;
    }
    // The brand text is spread over three leaves, so the last of them has to exist.
    bool brandString = info->MaxExtFunction >= 0x80000004;

    if (std::strcmp(info->Vendor, "GenuineIntel") == 0) {
        info->ProcessorType = uint8_t((info->Signature >> 12) & 0x3);
        if (leaf1.ecx & 1u)
            info->InstructionSets |= kCpuSetSse3;
        info->BrandIndex = uint16_t(leaf1.ebx & 0xFF);
        if (brandString) {
            SetBrandString(cpu, info);
        } else {
            // Brand index 0 means that the processor gives none, which leaves family and model to
            // go by.
            const char16_t* name = info->BrandIndex == 0 ? IntelNameByFamilyAndModel(cpu, info)
                                                         : IntelNameByBrandIndex(info->BrandIndex, info->Signature);
            if (name)
                SetName(info, name);
        }
    } else if (std::strcmp(info->Vendor, "AuthenticAMD") == 0) {
        // Without the extended leaf (the Am486, Am5x86 and K5) family, model and stepping stay those
        // of leaf 1, which the naming below expects.
        if (haveExt1)
            SetFamilyModel(info, ext1.eax);
        // The 12-bit number of the extended leaf goes first; the 8-bit one of leaf 1 stands in
        // when it is zero.
        info->BrandIndex = (ext1.ebx & 0xFFF) ? uint16_t(ext1.ebx & 0xFFF) : uint16_t(leaf1.ebx & 0xFF);
        if (ext1.edx & (1u << 22))
            info->InstructionSets |= kCpuSetAmdMmxExt;
        if (ext1.edx & (1u << 30))
            info->InstructionSets |= kCpuSet3DNowExt;
        if (brandString)
            SetBrandString(cpu, info);
        else if (info->Family == 4)
            SetName(info, u"AMD Am486 or Am5x86 processor");
        else if (info->Family == 5 && info->Model == 0)
            SetName(info, u"AMD-K5 processor");
    }
    // The name is still empty for other vendors, unlisted models and a blank brand string; it then
    // becomes the vendor text.
    if (info->Name[0] == 0)
        SetNameOem(info, info->Vendor, int32_t(std::strlen(info->Vendor)));
}

void sys::GetCPUInfo(SCPUInfo* info) {
    SCpuidProvider provider{RealCpuid, nullptr, platform::ProcessorCount()};
    GetCPUInfoFrom(provider, info);
}

void WindowsVersionCompose(const SWindowsVersionFacts& f, SWindowsVersion* v) {
    std::memset(v, 0, sizeof *v);
    v->PlatformId = f.platformId;
    v->MajorVersion = f.majorVersion;
    // Here the build number is packed: 0x040003B6 gives minor version 0 from bits 16 to 23 and
    // build 0x3B6 = 950 from the low 16 bits.
    if (f.platformId == 1 && f.minorVersion == 0) {
        v->MinorVersion = (f.buildNumber >> 16) & 0xFF;
        v->BuildNumber = f.buildNumber & 0xFFFF;
    } else {
        v->MinorVersion = f.minorVersion;
        v->BuildNumber = f.buildNumber;
    }
    if (const char16_t* sp = f.servicePack) {
        // Blanks are trimmed before the cut to 127 units, so they take no room. A text of blanks
        // alone ends at length 0 and counts as no service pack.
        while (*sp == u' ')
            ++sp;
        int32_t length = 0;
        while (sp[length])
            ++length;
        while (length > 0 && sp[length - 1] == u' ')
            --length;
        if (length > kVersionTextCapacity - 1)
            length = kVersionTextCapacity - 1;
        // No terminator is written, because the cleared record already has a zero behind the copy.
        for (int32_t i = 0; i < length; ++i)
            v->ServicePackText[i] = sp[i];
    }
    if (f.extended) {
        v->ServicePackMajor = f.servicePackMajor;
        v->ServicePackMinor = f.servicePackMinor;
        v->SuiteMask = f.suiteMask;
        v->ProductType = f.productType;
    }
    v->Is64Bit = f.hasNativeSystemInfo && f.nativeArchitecture == 9;

    NameWriter name(v->Name);
    // For version 6.1, product type 1, product 48, "Service Pack 1", build 7601 and architecture 9
    // the name becomes "Microsoft Windows 7 Professional Edition Service Pack 1 (build 7601),
    // 64-bit".
    name.Append(u"Microsoft Windows ");
    AppendVersionAndEdition(f, v, name);
    if (v->ServicePackText[0]) {
        name.Append(u" ");
        name.Append(v->ServicePackText);
    }
    char build[32];
    std::snprintf(build, sizeof build, " (build %lu)", static_cast<unsigned long>(v->BuildNumber));
    name.AppendAscii(build);
    if (f.majorVersion >= 6)
        name.Append(v->Is64Bit ? u", 64-bit" : u", 32-bit");
}

void sys::GetWindowsVersion(SWindowsVersion* version) {
    // Suite, product type and service pack get no value here and stay zero.
    std::memset(version, 0, sizeof *version);
    platform::KernelRelease release = platform::KernelReleaseGet();
    version->PlatformId = kPlatformIdNone;
    version->MajorVersion = release.major;
    version->MinorVersion = release.minor;
    version->BuildNumber = release.patch;
    version->Is64Bit = release.is64Bit;
    std::u16string name = platform::Utf8ToUtf16(platform::OsPrettyName().c_str());
    // The cut at 127 units keeps the last zero of the cleared field as terminator.
    size_t length = name.size() < size_t(kVersionTextCapacity - 1) ? name.size() : size_t(kVersionTextCapacity - 1);
    for (size_t i = 0; i < length; ++i)
        version->Name[i] = name[i];
}

// Writes through the three pointers without a check, so none may be null.
bool sys::DXGetVersionViaDXDiag(uint32_t* major, uint32_t* minor, char16_t* letter) {
    *major = 9;
    *minor = 0;
    *letter = u'c';
    return true;
}
