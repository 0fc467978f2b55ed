/* The public headers compile as C, and a C caller can drive the library through them. */
#include "korvanel/Korvanel.h"

int CHostRoundTrip(void) {
    static const char16_t text[] = {'h', 'o', 's', 't'};
    MvLibInitialize(0, "Korvanel.dll");
    StrW* s = StrWCreate(text, 4);
    int ok = s && s->length == 4 && s->chars[4] == 0 && s->chars[0] == 'h' && !IsDebugBuild();
    StrWDelete(s);
    MvLibFinalize();
    return ok;
}
