// The program's binding of libKorvanel: each operation a few calls of the library's exports.
#include "Engine.h"
#include "EngineText.h"
#include "Texts.h"

#include "korvanel/foundation/Directories.h"
#include "korvanel/foundation/Languages.h"
#include "korvanel/foundation/ProgramInfo.h"
#include "korvanel/foundation/SystemInfo.h"
#include "korvanel/foundation/Text.h"
#include "korvanel/Q3D.h"

#include "ProgInfoView.h"
#include "Q3DBinding.h"
#include "StartupBinding.h"

#include <stdexcept>

namespace velquist {

QString CopyEngineText(const char16_t* chars, int32_t count, bool toZero) {
    if (chars == nullptr || count <= 0)
        return {};
    int32_t length = 0;
    while (length < count && (!toZero || chars[length] != 0))
        ++length;
    return QString::fromUtf16(chars, length);
}

EngineString::EngineString() : record(StrWCreate(u"", 0)) {
    if (record == nullptr)
        throw std::bad_alloc();
}

EngineString::~EngineString() { StrWDelete(record); }

QString EngineString::text() const { return CopyEngineText(record->chars, record->length); }

namespace {

class KorvanelEngine final : public IEngine {
public:
    int CurrentLanguage() override { return GetCurrentLanguage(); }
    void SetCurrentLanguage(int language) override { ::SetCurrentLanguage(language); }
    void WriteLanguage() override { StartupWriteLanguage(); }
    uint32_t AvailableLanguages() override { return GetAvailableLanguages(); }
    bool InLanguages(int language, uint32_t set) override { return ::InLanguages(language, set); }
    QString LanguageToStrLocal(int language) override {
        const char16_t* name = ::LanguageToStrLocal(language);
        return name ? QString::fromUtf16(name) : QString();
    }

    QString SizeToStr3(int64_t bytes) override {
        EngineString text;
        _SizeToStr3(text.get(), bytes, 0);
        return text.text();
    }
    QString ShaderModelToStr(int32_t id) override {
        EngineString text;
        Q3DShaderModelToStr(id, text.get());
        return text.text();
    }
    QString ProgramName() override {
        const StrW* name = ProgInfoName(GetProgInfo());
        if (name == nullptr || name->length <= 0)
            return QString::fromUtf8(texts::kProgramTitle);
        return CopyEngineText(name->chars, name->length);
    }

    QString ProcessorName() override {
        KvCPUInfo info{};
        GetCPUInfo(&info);
        return CopyEngineText(info.Name, 64, true);
    }
    TOS WindowsVersion() override {
        KvWindowsVersion v{};
        GetWindowsVersion(&v);
        TOS os;
        os.name = CopyEngineText(v.Name, 128, true).toStdString();
        os.major = v.MajorVersion;
        os.minor = v.MinorVersion;
        os.servicePackMajor = v.ServicePackMajor;
        os.servicePackMinor = v.ServicePackMinor;
        return os;
    }
    bool DirectXVersion(uint32_t& major, uint32_t& minor, char16_t& letter) override {
        return DXGetVersionViaDXDiag(&major, &minor, &letter);
    }
    bool DiskFreeToCaller(const QString& root, uint64_t& bytes) override {
        const StrW path = Borrow(root);
        int32_t error = 0;
        bytes = 0;
        const bool ok = DiskGetFreeSpace(&path, &bytes, nullptr, nullptr, &error);
        return ok && error == 0;
    }
    std::vector<SAdapterFacts> ListAdapters() override { return Q3DListAdapters(); }
};

} // namespace

std::unique_ptr<IEngine> CreateKorvanelEngine() { return std::make_unique<KorvanelEngine>(); }

} // namespace velquist
