// The application start through InitApplication.
#include "StartupBinding.h"

#include "EngineText.h"

#include "korvanel/foundation/Application.h"

#include <QString>

namespace velquist {

// Collects the program's fixed start settings and hands them to the engine. VelquistStartArgs
// takes only the callbacks and the colour depth from its caller; StartupInitApplication passes
// that depth on first, then calls InitApplication and returns its answer unchanged.
SStartArgs VelquistStartArgs(LanguageCallback chooseLanguage, ReportCallback beforeReport,
                             ReportCallback afterReport, int32_t screenBitsPerPixel) {
    // The values follow the field order of SStartArgs, so reordering its integer fields would
    // shift them without a compile error. Languages 3 sets bits 0 and 1, meaning ids 1 and 2.
    return SStartArgs{3,
                      0,
                      {0xCBEB9FD1, 0x27AC, 0x46BB, {0x95, 0x02, 0x55, 0x1C, 0x1D, 0x7A, 0x90, 0x4A}},
                      u"Zor5\\Applications\\Velquist",
                      26,
                      8,
                      2010,
                      chooseLanguage,
                      beforeReport,
                      afterReport,
                      u"TFormMain",
                      0x1A,
                      screenBitsPerPixel};
}

bool StartupInitApplication(const SStartArgs& a) {
    ScreenSetBitsPerPixel(a.screenBitsPerPixel);
    // Named locals keep both texts alive until InitApplication returns.
    const QString key = QString::fromUtf16(a.programKey);
    const QString windowClass = QString::fromUtf16(a.mainWindowClass);
    const StrW keyText = Borrow(key);
    const StrW classText = Borrow(windowClass);
    return InitApplication(a.languages, a.defaultLanguage, &a.guid, &keyText, a.releaseDay, a.releaseMonth,
                           a.releaseYear, 0, 0, 0, a.chooseLanguage, nullptr, a.beforeReport, a.afterReport,
                           &classText, a.flags);
}

void StartupWriteLanguage() { RegWriteLanguage(); }

} // namespace velquist
