/*
 * Looks up a weekday's short name in a fixed table by language code and index. The returned
 * pointers refer to string literals, so callers must not free them.
 */
#include "platform/daynames/DayNames.h"

#include <cstring>

namespace {

struct Language {
    const char* code;
    const char* names[7];
};

// English has to stay first, because the lookup falls back to entry 0. Names run from Sunday,
// matching the index.
constexpr Language kLanguages[] = {
    { "en", { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" } },
    { "ja", { "日", "月", "火", "水", "木", "金", "土" } },
    { "de", { "So", "Mo", "Di", "Mi", "Do", "Fr", "Sa" } },
    { "fr", { "dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam." } },
    { "es", { "dom", "lun", "mar", "mié", "jue", "vie", "sáb" } },
};

}

extern "C" const char* DayNamesWeekdayAbbreviation(int weekdayIndex, const char* languageCode)
{
    if (weekdayIndex < 0 || weekdayIndex > 6)
        return nullptr;
    for (const auto& language : kLanguages) {
        // Codes must match exactly: "de-AT" finds nothing and gets English, as does a null code,
        // which the test keeps away from strcmp.
        if (languageCode && std::strcmp(language.code, languageCode) == 0)
            return language.names[weekdayIndex];
    }
    return kLanguages[0].names[weekdayIndex];
}
