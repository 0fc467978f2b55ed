// The application start: the library that this build links has no application start yet, so the
// program offers its languages itself and keeps English.
#include "StartupBinding.h"

#include "korvanel/foundation/Languages.h"

namespace velquist {

bool StartupInitApplication(const SStartArgs& args) {
    SetAvailableLanguages(args.languages);
    return true;
}

void StartupWriteLanguage() {}

} // namespace velquist
