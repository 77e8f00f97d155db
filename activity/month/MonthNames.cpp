/*
 * Loads full and abbreviated month names once each and picks a name by the date's calendar month.
 */
#include "activity/month/MonthNames.h"

#include "platform/foundation/LocaleServices.h"
#include "platform/ui/Calendar.h"

using namespace vyra;

namespace MonthNames {

const std::vector<std::string>& sharedStandaloneNames(bool abbreviated)
{
    static const std::vector<std::string> full
        = LocaleServices::standaloneMonthSymbols(LocaleServices::currentLocaleIdentifier(), false);
    static const std::vector<std::string> short_
        = LocaleServices::standaloneMonthSymbols(LocaleServices::currentLocaleIdentifier(), true);
    return abbreviated ? short_ : full;
}

std::string nameForDate(Date date, const std::vector<std::string>& names)
{
    int month = Calendar::current().components(date).month;
    // Months count from 1 and the vector from 0, so March, month 3, reads element 2. The range
    // check also covers an empty list.
    if (month < 1 || static_cast<size_t>(month) > names.size())
        return {};
    return names[static_cast<size_t>(month - 1)];
}

}
