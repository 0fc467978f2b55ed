// Processor identification from a table of CPUID answers and from this machine, the Windows name
// composition and this system's record.
#include "foundation/system/SystemInfo.h"

#include "support/Utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

// CPUID answers by leaf; unknown leaves answer zeros.
struct FakeCpu {
    // Cpuid returns this for whichever leaf is asked, so false makes each query fail, though the
    // registers are still filled from the table.
    bool hasCpuid = true;
    std::map<uint32_t, platform::CpuidRegisters> leaves;

    // A plain function pointer has no object, so Info passes the FakeCpu itself as the context and
    // it is cast back here. The out registers are written on both paths: a caller never sees stale
    // values, even when the answer is false.
    static bool Cpuid(void* context, uint32_t leaf, platform::CpuidRegisters& out) {
        auto* self = static_cast<FakeCpu*>(context);
        auto found = self->leaves.find(leaf);
        out = found == self->leaves.end() ? platform::CpuidRegisters{} : found->second;
        return self->hasCpuid;
    }
    SCPUInfo Info() {
        SCPUInfo info;
        // The filler makes a field that GetCPUInfoFrom forgets to write stand out as 0xCC bytes
        // instead of passing as a lucky zero.
        std::memset(&info, 0xCC, sizeof info);
        // The source is made of the callback, its context and the processor count; the 4 comes
        // back as ProcessorCount in the checks below.
        GetCPUInfoFrom({Cpuid, this, 4}, &info);
        return info;
    }
};

// Packs four characters the way CPUID returns text, the first one in the lowest byte: "Genu"
// becomes 0x756E6547. The uint8_t casts keep a character above 0x7F from spreading its sign into
// the higher bytes. Exactly four bytes are read, so the caller must have that many.
uint32_t Text4(const char* text) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

// A processor with `vendor`, highest leaves `maxStd` and `maxExt`, leaf 1 and optionally a brand string.
FakeCpu MakeCpu(const char* vendor, uint32_t maxStd, uint32_t maxExt, platform::CpuidRegisters leaf1,
                const char* brand = nullptr) {
    FakeCpu cpu;
    // CPUID gives the vendor in the order EBX, EDX, ECX, while the registers are listed as EAX,
    // EBX, ECX, EDX. That is why characters 8 to 11 come before 4 to 7. The vendor must have
    // twelve characters.
    cpu.leaves[0] = {maxStd, Text4(vendor), Text4(vendor + 8), Text4(vendor + 4)};
    cpu.leaves[1] = leaf1;
    // A highest extended leaf of 0 says that there are no extended leaves, so the name has to come
    // from somewhere other than a brand string.
    cpu.leaves[0x80000000] = {maxExt, 0, 0, 0};
    if (brand) {
        // Three leaves of 16 bytes hold the brand, zero-filled behind its end. A brand may have at
        // most 48 characters, and one of just 48 has no terminator.
        char text[48] = {};
        std::memcpy(text, brand, std::strlen(brand));
        // Leaf 0x80000002 + i carries bytes 16 * i to 16 * i + 15, so i = 1 puts characters 16 to
        // 31 into leaf 0x80000003.
        for (uint32_t i = 0; i < 3; ++i)
            cpu.leaves[0x80000002 + i] = {Text4(text + 16 * i), Text4(text + 16 * i + 4), Text4(text + 16 * i + 8),
                                          Text4(text + 16 * i + 12)};
    }
    return cpu;
}

// The signatures are read by hex digit from the right: stepping, model, family. 0x6B1 is family 6,
// model 0xB, stepping 1. In 0x00100F21 the family digit is 15, so the extended family 1 is added
// and gives 16. In 0x000906A5 the family is 6, and the extended model 9 stays out of Model, which
// is 0xA.
TEST(CpuInfo, NamesAndFieldsFollowTheVendorRules) {
    // These are the MMX, SSE and SSE2 bits of leaf 1's EDX. The first case also sets bit 0 of ECX,
    // which is SSE3, and the four together give the expected 0x0F.
    constexpr uint32_t kMmxSseSse2 = (1u << 23) | (1u << 25) | (1u << 26);
    struct Case {
        const char* what;
        FakeCpu cpu;
        const char* name;
        uint16_t family;
        uint8_t model;
        uint16_t brandIndex;
        uint32_t sets;
    } cases[] = {
        {"Intel brand string with blanks", MakeCpu("GenuineIntel", 0x20, 0x80000008, {0x000906A5, 0x03, 1, kMmxSseSse2},
                                                   "   Intel(R) Core(TM) i7   "),
         "Intel(R) Core(TM) i7", 6, 0xA, 3, 0x0F},
        {"family 15 adds the extended family", MakeCpu("GenuineIntel", 1, 0, {0x00100F21, 0x09, 0, 0}),
         "Genuine Intel(R) Pentium(R) 4 processor", 16, 2, 9, 0},
        {"index 3 Celeron", MakeCpu("GenuineIntel", 1, 0, {0x6B1, 3, 0, 0}), "Genuine Intel(R) Celeron(R) processor",
         6, 0xB, 3, 0},
        {"index 3 Xeon", MakeCpu("GenuineIntel", 1, 0, {0x6B2, 3, 0, 0}),
         "Genuine Intel(R) Pentium(R) III Xeon(TM) processor", 6, 0xB, 3, 0},
        {"index 8 below F13", MakeCpu("GenuineIntel", 1, 0, {0xF12, 8, 0, 0}), "Genuine Intel(R) Pentium(R) 4 processor",
         15, 1, 8, 0},
        {"index 8 from F13", MakeCpu("GenuineIntel", 1, 0, {0xF13, 8, 0, 0}), "Genuine Intel(R) Genuine processor", 15,
         1, 8, 0},
        {"index without a name", MakeCpu("GenuineIntel", 1, 0, {0x6B1, 13, 0, 0}), "GenuineIntel", 6, 0xB, 13, 0},
        {"index 24", MakeCpu("GenuineIntel", 1, 0, {0x6B1, 24, 0, 0}), "GenuineIntel", 6, 0xB, 24, 0},
        {"family 5", MakeCpu("GenuineIntel", 1, 0, {0x543, 0, 0, 0}), "Genuine Intel(R) Pentium(R) processor", 5, 4, 0,
         0},
        {"other vendor keeps its name and gets no SSE3", MakeCpu("CyrixInstead", 1, 0x80000004, {0x6B1, 7, 1, 0}, "Fast"),
         "CyrixInstead", 6, 0xB, 0, 0},
        {"AMD without extended leaves, family 4", MakeCpu("AuthenticAMD", 1, 0, {0x480, 0, 0, 0}),
         "AMD Am486 or Am5x86 processor", 4, 8, 0, 0},
        {"AMD K5", MakeCpu("AuthenticAMD", 1, 0, {0x501, 0, 0, 0}), "AMD-K5 processor", 5, 0, 0, 0},
    };
    // The cases are not const because Info hands its object to the callback as a plain void
    // pointer.
    for (Case& c : cases) {
        SCPUInfo info = c.cpu.Info();
        EXPECT_EQ(ToUtf8(info.Name), c.name) << c.what;
        EXPECT_EQ(info.Family, c.family) << c.what;
        EXPECT_EQ(info.Model, c.model) << c.what;
        EXPECT_EQ(info.BrandIndex, c.brandIndex) << c.what;
        EXPECT_EQ(info.InstructionSets, c.sets) << c.what;
        EXPECT_EQ(info.HasCPUID, 1) << c.what;
        EXPECT_EQ(info.ProcessorCount, 4u) << c.what;
    }
}

// There are two ways to have no signature: the query itself fails, or it works but the highest
// standard leaf is 0. The first leaves the vendor empty, the second still reports it.
TEST(CpuInfo, ProcessorsWithoutCpuidOrLeafOneGetTheirFixedNames) {
    FakeCpu none;
    none.hasCpuid = false;
    SCPUInfo info = none.Info();
    EXPECT_EQ(ToUtf8(info.Name), "386 or 486 processor (no CPUID)");
    EXPECT_EQ(info.HasCPUID, 0);
    EXPECT_EQ(info.Vendor[0], 0); // zeroed, not left as it was
    // The table does hold a leaf 1, but the highest leaf of 0 forbids asking for it. A Signature
    // of 0 instead of 0x6B1 shows that the limit was obeyed.
    info = MakeCpu("GenuineIntel", 0, 0, {0x6B1, 3, 0, 0}).Info();
    EXPECT_EQ(ToUtf8(info.Name), "Processor with no CPUID func 1.");
    EXPECT_STREQ(info.Vendor, "GenuineIntel");
    EXPECT_EQ(info.Signature, 0u);
}

TEST(CpuInfo, ExtendedFlagsFollowTheVendor) {
    // EDX bits 31, 30 and 22 stand for 3DNow!, its extension and AMD's MMX extension. The same
    // answer goes to three vendors, so a difference in the result comes from the vendor rule
    // alone.
    const platform::CpuidRegisters ext = {0, 0, 0, (1u << 31) | (1u << 30) | (1u << 22)};
    // Family digit 15 plus extended family 0xA gives 25, and extended model 2 in front of model 1
    // gives 0x21. ECX bit 0 is set as well, yet no SSE3 is expected for this vendor.
    FakeCpu amd = MakeCpu("AuthenticAMD", 1, 0x80000001, {0x00A20F10, 0, 1, 0});
    amd.leaves[0x80000001] = ext;
    amd.leaves[0x80000001].eax = 0x00A20F10;
    SCPUInfo info = amd.Info();
    EXPECT_EQ(info.InstructionSets, kCpuSet3DNow | kCpuSet3DNowExt | kCpuSetAmdMmxExt);
    EXPECT_EQ(info.Family, 15 + 0xA);
    EXPECT_EQ(info.Model, 0x21);
    FakeCpu other = MakeCpu("CentaurHauls", 1, 0x80000001, {0x6B1, 0, 1, 0});
    other.leaves[0x80000001] = ext;
    // Another vendor gets only the plain 3DNow! bit; the two extension bits are ignored, and so is
    // SSE3 from leaf 1.
    EXPECT_EQ(other.Info().InstructionSets, kCpuSet3DNow);
    FakeCpu intel = MakeCpu("GenuineIntel", 1, 0x80000001, {0x6B1, 0, 1, 0});
    intel.leaves[0x80000001] = ext;
    // For Intel the two AMD extension bits are dropped too, but ECX bit 0 of leaf 1 now counts as
    // SSE3.
    EXPECT_EQ(intel.Info().InstructionSets, kCpuSet3DNow | kCpuSetSse3);
}

// Family 6, model 5 was sold under several names, which the cache descriptor bytes of leaf 2 tell
// apart. In these rows 0x40 selects Celeron and 0x45 Xeon, the first of them found decides, and
// without either the name stays undecided between Pentium II and Xeon.
TEST(CpuInfo, CacheDescriptorsNameTheModelFiveProcessor) {
    struct Case {
        platform::CpuidRegisters leaf2;
        const char* name;
    } cases[] = {
        {{0x01, 0x40, 0x45, 0}, "Genuine Intel(R) Celeron(R) processor, model 5"}, // EBX before ECX
        {{0x01, 0x45, 0x40, 0}, "Genuine Intel(R) Pentium(R) II Xeon(TM) processor"},
        {{0x01, 0x43, 0x00, 0}, "Genuine Intel(R) Pentium(R) II or Xeon(TM) processor, model 5"},
        {{0x40000001, 0, 0, 0}, "Genuine Intel(R) Celeron(R) processor, model 5"}, // EAX byte 3 counts
        {{0x00000044, 0, 0, 0}, "Genuine Intel(R) Pentium(R) II or Xeon(TM) processor, model 5"}, // byte 0 skipped
    };
    for (const Case& c : cases) {
        // Signature 0x652 is family 6, model 5. Brand index 0 and no extended leaves rule out the
        // other sources of a name, and a highest leaf of 2 allows the descriptors to be asked for.
        FakeCpu cpu = MakeCpu("GenuineIntel", 2, 0, {0x652, 0, 0, 0});
        cpu.leaves[2] = c.leaf2;
        EXPECT_EQ(ToUtf8(cpu.Info().Name), c.name);
    }
    // The same signature with a highest leaf of 1 falls back to the vendor string.
    FakeCpu oneLeaf = MakeCpu("GenuineIntel", 1, 0, {0x652, 0, 0, 0});
    EXPECT_EQ(ToUtf8(oneLeaf.Info().Name), "GenuineIntel"); // no leaf 2 to ask
}

// A Windows system as GetVersionExW and its neighbours would describe it.
SWindowsVersionFacts Windows(uint32_t major, uint32_t minor, uint32_t build, uint8_t productType, bool is64,
                             const char16_t* servicePack = nullptr, uint16_t suite = 0) {
    // Value initialisation leaves the facts not set here at zero, among them the product info
    // flags and the starter metric, so a test turns on just what it needs.
    SWindowsVersionFacts facts{};
    facts.extended = true;
    facts.platformId = 2;
    facts.majorVersion = major;
    facts.minorVersion = minor;
    facts.buildNumber = build;
    facts.servicePack = servicePack;
    facts.suiteMask = suite;
    facts.productType = productType;
    facts.hasNativeSystemInfo = true;
    facts.nativeArchitecture = is64 ? 9 : 0;
    return facts;
}

// Works on its own copy of the facts. Both flags are needed for the product number to count;
// Windows alone leaves them off, and 6.1 is then named without an edition and with a ProductInfo
// of 0.
SWindowsVersionFacts WithProduct(SWindowsVersionFacts facts, uint32_t product) {
    facts.hasProductInfo = facts.productInfoOk = true;
    facts.productInfo = product;
    return facts;
}

TEST(WindowsVersion, TheNameIsComposedFromVersionEditionServicePackAndBuild) {
    // Product type 1 is given, but without the extended record it is not used, and the expected
    // name is that of the Server.
    SWindowsVersionFacts notExtended = Windows(5, 0, 2195, 1, false);
    notExtended.extended = false;
    // The build number carries the version in its upper half. Only the low 16 bits count: 0x0395
    // is 917, the build in the expected name.
    SWindowsVersionFacts win95 = Windows(4, 0, 0x04000395, 0, false);
    win95.platformId = 1;
    // The metric wins over the edition that the other facts would give: the same version and build
    // without it is Professional.
    SWindowsVersionFacts starter = Windows(5, 1, 2600, 1, false);
    starter.metricStarter = 1;
    // Neighbouring rows differ in few facts, so that a wrong name points to the rule that failed.
    // Version 5.2 with suite 0x2000 is Storage Server, while 0x2010 is plain Server 2003. The
    // bitness is appended from version 6 on. A version without a name of its own, such as 6.2 or
    // 10.0, shows its numbers.
    struct Case {
        SWindowsVersionFacts facts;
        const char* name;
        uint32_t productInfo;
    } cases[] = {
        {Windows(5, 1, 2600, 1, false, u"  Service Pack 3 "), "Microsoft Windows XP Professional Service Pack 3 (build 2600)", 0},
        {starter, "Microsoft Windows XP Starter Edition (build 2600)", 0},
        {Windows(5, 1, 2600, 1, false, nullptr, 0x0200), "Microsoft Windows XP Home Edition (build 2600)", 0},
        {WithProduct(Windows(6, 1, 7601, 1, true, u"Service Pack 1"), 1),
         "Microsoft Windows 7 Ultimate Edition Service Pack 1 (build 7601), 64-bit", 1},
        {WithProduct(Windows(6, 2, 9200, 1, false), 48), "Microsoft Windows 6.2 Professional Edition (build 9200), 32-bit", 48},
        {WithProduct(Windows(6, 0, 6002, 3, false), 5), "Microsoft Windows Server 2008 (build 6002), 32-bit", 5},
        {Windows(6, 1, 7601, 1, true), "Microsoft Windows 7 (build 7601), 64-bit", 0},
        {Windows(5, 2, 3790, 1, true), "Microsoft Windows XP Professional x64 Edition (build 3790)", 0},
        {Windows(5, 2, 3790, 3, false, nullptr, 0x2010), "Microsoft Windows Server 2003, Standard Edition (build 3790)", 0},
        {Windows(5, 2, 3790, 3, false, nullptr, 0x2000), "Microsoft Windows Storage Server 2003, Standard Edition (build 3790)", 0},
        {Windows(5, 2, 3790, 3, true, nullptr, 0x0080), "Microsoft Windows Server 2003, Datacenter x64 Edition (build 3790)", 0},
        {Windows(5, 2, 3790, 3, false, nullptr, 0x0021), "Microsoft Windows Server 2003 for Small Business Server (build 3790)", 0},
        {notExtended, "Microsoft Windows 2000 Server (build 2195)", 0},
        {win95, "Microsoft Windows platform id 1, version 4.0 (build 917)", 0},
        {Windows(10, 0, 19045, 1, true), "Microsoft Windows 10.0 (build 19045), 64-bit", 0},
    };
    for (const Case& c : cases) {
        SWindowsVersion version;
        // The filler also proves that the name is terminated by WindowsVersionCompose itself, as
        // no zero byte is there beforehand.
        std::memset(&version, 0xCC, sizeof version);
        WindowsVersionCompose(c.facts, &version);
        EXPECT_EQ(ToUtf8(version.Name), c.name);
        EXPECT_EQ(version.ProductInfo, c.productInfo) << c.name;
    }
}

TEST(WindowsVersion, TheRecordKeepsTheRulesForItsFields) {
    SWindowsVersionFacts win95 = Windows(4, 0, 0x04000395, 0, false);
    win95.platformId = 1;
    // One record, never cleared, serves the three calls below, so each call has to write the
    // checked fields itself and not rely on what was there.
    SWindowsVersion version;
    WindowsVersionCompose(win95, &version);
    EXPECT_EQ(version.MinorVersion, 0u);
    EXPECT_EQ(version.BuildNumber, 0x395u);
    SWindowsVersionFacts notExtended = Windows(5, 1, 2600, 1, false, u" SP2 ", 0x0200);
    notExtended.extended = false;
    // The number is given as 2 but must come out as 0, like the product type, because both belong
    // to the extended record. The text does not, and is kept with its blanks trimmed.
    notExtended.servicePackMajor = 2;
    WindowsVersionCompose(notExtended, &version);
    EXPECT_EQ(version.ServicePackMajor, 0);
    EXPECT_EQ(version.ProductType, 0);
    EXPECT_EQ(ToUtf8(version.ServicePackText), "SP2");
    // A name longer than the field is cut at 127 characters.
    std::u16string longPack(200, u'x');
    // The pack of 200 characters overflows both fields. The length is counted up to the first
    // zero, so 127 also shows that the cut text is still terminated.
    WindowsVersionCompose(Windows(5, 1, 2600, 1, false, longPack.c_str()), &version);
    EXPECT_EQ(std::char_traits<char16_t>::length(version.Name), 127u);
    EXPECT_EQ(std::char_traits<char16_t>::length(version.ServicePackText), 127u);
}

// --- this machine, side by side with /proc/cpuinfo, lscpu, os-release and uname ------------------

std::string Output(const std::string& command) {
    // Returns what the command printed, or nothing when it could not be started or failed. Callers
    // therefore test for an empty string to find a missing tool.
    std::string output;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, got);
        // The exit status is known only after the pipe is closed. A failed command loses even the
        // output it had already written, so half a report is never compared.
        if (pclose(pipe) != 0)
            return "";
    }
    return output;
}

// Removes blanks at both ends and the newline that a command prints last: "  6\n" becomes "6". A
// text of blanks alone has no start and gives an empty string.
std::string Trim(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t\n");
    return start == std::string::npos ? "" : text.substr(start, end - start + 1);
}

// "key: value" lines up to the first blank line.
std::map<std::string, std::string> Fields(const std::string& text) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    std::string line;
    // /proc/cpuinfo has a block for each processor with a blank line behind it, so only the first
    // processor is read. The split is at the first colon, a value may contain more of them, and
    // emplace keeps the first of two equal keys.
    while (std::getline(lines, line) && !line.empty()) {
        size_t colon = line.find(':');
        if (colon != std::string::npos)
            fields.emplace(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return fields;
}

// The brand string of leaves 0x80000002 to 0x80000004 as the cpuid tool decodes it, without the
// blanks around it; empty when the processor has none.
std::string CpuidToolBrand(const std::string& report) {
    const std::string key = "brand = \"";
    size_t start = report.find(key);
    if (start == std::string::npos)
        return "";
    start += key.size();
    // The closing quote is looked for together with the newline, so a quote inside the brand does
    // not end it early. Without such an end the result is empty, as if there were no brand.
    size_t end = report.find("\"\n", start);
    return end == std::string::npos ? "" : Trim(report.substr(start, end - start));
}

// The name is compared with the brand string that CPUID gives, as the cpuid tool reads it: the
// kernel's "model name" (which lscpu repeats) may be one the hypervisor handed the guest kernel.
// Family, model, stepping and flags come from the kernel, which decodes the same CPUID leaves.
TEST(CpuInfoOracle, AgreesWithCpuidProcCpuinfoAndLscpu) {
    std::ifstream file("/proc/cpuinfo");
    std::stringstream text;
    text << file.rdbuf();
    std::map<std::string, std::string> proc = Fields(text.str());
    // The C locale keeps lscpu's labels in English, since they are the keys looked up below.
    std::map<std::string, std::string> lscpu = Fields(Output("LC_ALL=C lscpu"));
    // One processor is enough, hence -1. Warnings are dropped so that an empty report means that
    // the tool failed.
    const std::string report = Output("cpuid -1 2>/dev/null");
    ASSERT_FALSE(proc.empty());
    ASSERT_FALSE(lscpu.empty()) << "lscpu is missing";
    ASSERT_FALSE(report.empty()) << "cpuid is missing (Debian package cpuid)";
    SCPUInfo info;
    sys::GetCPUInfo(&info);
    EXPECT_EQ(info.Vendor, proc["vendor_id"]);
    EXPECT_EQ(info.Vendor, lscpu["Vendor ID"]);

    // Intel and AMD processors are named by their brand string; those of other makers by the vendor.
    const std::string vendor = info.Vendor;
    const std::string brand = CpuidToolBrand(report);
    if (vendor != "GenuineIntel" && vendor != "AuthenticAMD")
        EXPECT_EQ(ToUtf8(info.Name), vendor);
    else if (!brand.empty())
        EXPECT_EQ(ToUtf8(info.Name), brand);
    else
        EXPECT_NE(info.Name[0], 0) << "a processor without brand string still gets a name";

    // The kernel widens the model by the extended model from family 6 up; the record only for base
    // family 15 (its model) or 6 and 15 (the processor revision). The base family is 15 from 15 up.
    const int family = std::stoi(proc["cpu family"]);
    const int model = std::stoi(proc["model"]);
    // The base family is a four-bit field, so a kernel family of 25 is base 15 plus 10.
    const int baseFamily = family >= 15 ? 15 : family;
    // For signature 0x000906A5 the kernel says model 0x9A. The revision keeps 0x9A in its high
    // byte, while the record's Model is only the low digit, 0xA.
    const int revisionModel = baseFamily == 6 || baseFamily == 15 ? model : model & 0xF;
    EXPECT_EQ(int(info.Family), family);
    EXPECT_EQ(int(info.ProcessorLevel), family);
    EXPECT_EQ(std::to_string(info.Family), lscpu["CPU family"]);
    EXPECT_EQ(int(info.Model), baseFamily == 15 ? model : model & 0xF);
    EXPECT_EQ(int(info.ProcessorRevision >> 8), revisionModel);
    EXPECT_EQ(std::to_string(model), lscpu["Model"]);
    EXPECT_EQ(std::to_string(info.SteppingID), proc["stepping"]);
    EXPECT_EQ(std::to_string(info.SteppingID), lscpu["Stepping"]);
    EXPECT_EQ(int(info.ProcessorRevision & 0xFF), int(info.SteppingID));
    // Every processor on line, as the system counts them; nproc would count only this thread's affinity.
    EXPECT_EQ(std::to_string(info.ProcessorCount), Trim(Output("getconf _NPROCESSORS_ONLN")));

    // Looking up a flag that is not in the map inserts it as false, so a flag the kernel does not
    // list simply reads as absent.
    std::istringstream flagList(proc["flags"]);
    std::map<std::string, bool> flags;
    for (std::string flag; flagList >> flag;)
        flags[flag] = true;
    bool intel = std::string(info.Vendor) == "GenuineIntel", amd = std::string(info.Vendor) == "AuthenticAMD";
    // The kernel calls SSE3 "pni". The vendor conditions repeat the rules that the table tests
    // above pin down.
    struct Flag {
        uint32_t bit;
        bool expected;
    } checks[] = {
        {kCpuSetMmx, flags["mmx"]},
        {kCpuSetSse, flags["sse"]},
        {kCpuSetSse2, flags["sse2"]},
        {kCpuSetSse3, intel && flags["pni"]},
        {kCpuSet3DNow, flags["3dnow"]},
        {kCpuSet3DNowExt, amd && flags["3dnowext"]},
        {kCpuSetAmdMmxExt, amd && flags["mmxext"]},
    };
    // Both directions are checked: a bit that is set without its flag fails just like a missing
    // one.
    for (const Flag& flag : checks)
        EXPECT_EQ((info.InstructionSets & flag.bit) != 0, flag.expected) << flag.bit;
}

TEST(WindowsVersionOracle, GivesTheSystemsNameAndKernelNumbers) {
    // os-release's own fallbacks: /usr/lib/os-release when /etc has none, "Linux" without PRETTY_NAME.
    std::string name = Output("sh -c 'f=/etc/os-release; [ -r $f ] || f=/usr/lib/os-release; "
                              ". $f && printf %s \"${PRETTY_NAME:-Linux}\"'");
    // A release such as "6.1.0-18-amd64" reads as 6, 1 and 0; sscanf stops at the first dash.
    std::string release = Trim(Output("uname -r"));
    ASSERT_FALSE(name.empty());
    ASSERT_FALSE(release.empty());
    unsigned major = 0, minor = 0, patch = 0;
    // A release may lack the patch level ("6.18-rc1"), which then reads as 0.
    ASSERT_GE(std::sscanf(release.c_str(), "%u.%u.%u", &major, &minor, &patch), 2) << release;
    SWindowsVersion version;
    sys::GetWindowsVersion(&version);
    EXPECT_EQ(ToUtf8(version.Name), name);
    EXPECT_EQ(version.MajorVersion, major);
    EXPECT_EQ(version.MinorVersion, minor);
    EXPECT_EQ(version.BuildNumber, patch);
    EXPECT_EQ(version.PlatformId, kPlatformIdNone);
    EXPECT_EQ(version.Is64Bit, Trim(Output("uname -m")) == "x86_64");
    EXPECT_EQ(version.ServicePackText[0], 0);
}

TEST(DirectXVersion, IsTheEnginesOwnLayer) {
    // The starting values all differ from the expected 9, 0 and 'c', so a value that is not
    // written is noticed.
    uint32_t major = 0, minor = 1;
    char16_t letter = 0;
    EXPECT_TRUE(sys::DXGetVersionViaDXDiag(&major, &minor, &letter));
    EXPECT_EQ(major, 9u);
    EXPECT_EQ(minor, 0u);
    EXPECT_EQ(letter, u'c');
}

} // namespace
