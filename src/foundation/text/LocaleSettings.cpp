// Locale settings records: the fixed one and the one read from the user's locale at library start.
#include "foundation/text/LocaleSettings.h"

#include "foundation/core/Exception.h"
#include "foundation/core/LibInit.h"
#include "platform/LocaleInfo.h"

#include <cassert>
#include <cstring>

namespace {

// Builds two records of separators and calendar names at library start and hands them out by kind.
// CreateLocaleSettings registers the cleanup, then publishes the user record before
// ReadUserSettings overlays the system's values on its English defaults. Lookups go through
// GetLocaleSettings, so they need a started library and end with DestroyLocaleSettings. The two
// pointers are plain globals without a lock.
LocaleSettings* fixedSettings = nullptr;
LocaleSettings* userSettings = nullptr;

constexpr const char16_t* kShortMonths[12] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                              u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
constexpr const char16_t* kLongMonths[12] = {u"January", u"February", u"March",     u"April",
                                             u"May",     u"June",     u"July",      u"August",
                                             u"September", u"October", u"November", u"December"};
constexpr const char16_t* kShortDays[7] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
constexpr const char16_t* kLongDays[7] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                          u"Thursday", u"Friday", u"Saturday"};

// Locale tags of language ids 1 to 8 (the Windows languages 1033, 1043, 1031, 1036, 1034, 1040,
// 1030 and 1053).
constexpr const char* kLanguageTags[kLocaleLanguageCount] = {"en-US", "nl-NL", "de-DE", "fr-FR",
                                                             "es-ES", "it-IT", "da-DK", "sv-SE"};

// Also works after a start that failed part-way, since deleting a null pointer does nothing.
// Clearing the pointers lets the assertion in GetLocaleSettings catch a late lookup.
void DestroyLocaleSettings() {
    delete userSettings;
    delete fixedSettings;
    userSettings = nullptr;
    fixedSettings = nullptr;
}

// A name the locale does not deliver is empty; the English one already in its place stays.
void SetDeliveredName(StrW& name, const char16_t* delivered) {
    if (delivered[0])
        name = delivered;
}

// Fills a record that the finalizer already owns, so that a failure part-way leaks nothing. The record
// starts with the English names everywhere.
void ReadUserSettings(LocaleSettings& settings) {
    // A failed query or an empty separator keeps the "." or "," from the constructor. The copies
    // take the whole source array, so it must not be larger than the record's four units.
    platform::NumberSeparators separators;
    if (platform::UserNumberSeparators(separators)) {
        if (separators.decimal[0])
            std::memcpy(settings.decimalSeparator, separators.decimal, sizeof separators.decimal);
        if (separators.list[0])
            std::memcpy(settings.listSeparator, separators.list, sizeof separators.list);
    }
    // 12 KB of names: too large for the stack.
    auto* names = static_cast<platform::CalendarNames*>(MemMgrHeapAllocOrThrow(sizeof(platform::CalendarNames)));
    // Assigning a name may throw, and this raw block has no owner to release it, so it is freed on
    // both ways out.
    try {
        for (int32_t language = 1; language <= kLocaleLanguageCount; ++language) {
            // A language the system does not know keeps its English column, and the loop goes on
            // with the next one.
            if (!platform::LocaleCalendarNames(kLanguageTags[language - 1], *names))
                continue;
            for (int i = 0; i < 12; ++i) {
                // Delivered names count from 0 and the tables from 1, so shortMonth[0] lands in
                // row 1, January.
                SetDeliveredName(settings.shortMonthNames[i + 1][language], names->shortMonth[i]);
                SetDeliveredName(settings.longMonthNames[i + 1][language], names->longMonth[i]);
            }
            for (int i = 0; i < 7; ++i) {
                SetDeliveredName(settings.shortDayNames[i + 1][language], names->shortDay[i]);
                SetDeliveredName(settings.longDayNames[i + 1][language], names->longDay[i]);
            }
        }
    } catch (...) {
        MemMgrHeapFree(names);
        throw;
    }
    MemMgrHeapFree(names);
}

// Out-of-range ids do not go to the nearest valid one: 9 gives 1 (English), not 8.
int32_t ClampLanguage(int32_t language) {
    return language >= 1 && language <= kLocaleLanguageCount ? language : 1;
}

// A name of the user record: row 1 to Rows - 1 of one of its tables, an empty text for other rows.
template <size_t Rows>
StrW UserName(const StrW (LocaleSettings::*table)[Rows][kLocaleLanguageCount + 1], int32_t row,
              int32_t language) {
    // Rows is deduced from the table, 13 for months and 8 for weekdays, so one check serves both.
    // It comes before the record is touched.
    if (row < 1 || row >= int32_t(Rows))
        return StrW();
    return (GetLocaleSettings(kLocaleUser).*table)[row][ClampLanguage(language)];
}

} // namespace

LocaleSettings::LocaleSettings() {
    // Two units are the character and its terminator; readers stop there, and the rest of the
    // array is left unset.
    std::memcpy(decimalSeparator, u".", 2 * sizeof(char16_t));
    std::memcpy(listSeparator, u",", 2 * sizeof(char16_t));
    for (int32_t language = 1; language <= kLocaleLanguageCount; ++language) {
        for (int i = 0; i < 12; ++i) {
            shortMonthNames[i + 1][language] = kShortMonths[i];
            longMonthNames[i + 1][language] = kLongMonths[i];
        }
        for (int i = 0; i < 7; ++i) {
            shortDayNames[i + 1][language] = kShortDays[i];
            longDayNames[i + 1][language] = kLongDays[i];
        }
    }
}

void CreateLocaleSettings() {
    // Registered before anything is allocated, so an exception in a later step still leaves the
    // finalizer to free what exists.
    LibFinalizerAdd(DestroyLocaleSettings);
    userSettings = new LocaleSettings();
    ReadUserSettings(*userSettings);
    fixedSettings = new LocaleSettings();
}

const LocaleSettings& GetLocaleSettings(int32_t kind) {
    // A valid kind with a null pointer means the call came before CreateLocaleSettings or after
    // DestroyLocaleSettings; an unknown kind throws instead.
    LocaleSettings* settings = kind == kLocaleFixed ? fixedSettings : kind == kLocaleUser ? userSettings : nullptr;
    if (kind != kLocaleFixed && kind != kLocaleUser)
        throw CException(u"GetLocaleSettings: unhandled case");
    assert(settings && "locale settings used outside the started library");
    return *settings;
}

// The pointer leads into the record itself, so callers must not free it or keep it beyond the
// library's shutdown.
const char16_t* LocaleDecimalSeparator(int32_t kind) { return GetLocaleSettings(kind).decimalSeparator; }

// Names come from the user record even when the caller formats its numbers with the fixed locale.
StrW DayToStr(int32_t weekday, int32_t language, bool shortName) {
    return UserName(shortName ? &LocaleSettings::shortDayNames : &LocaleSettings::longDayNames, weekday,
                    language);
}

// Month 13 gives an empty text, while month 5 with language 0 gives the English name.
StrW MonthToStr(int32_t month, int32_t language, bool shortName) {
    return UserName(shortName ? &LocaleSettings::shortMonthNames : &LocaleSettings::longMonthNames, month,
                    language);
}
