#include "platform/foundation/Collation.h"

#include "platform/foundation/LocaleServices.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vyra {

namespace {

// One collator per locale, made once: making one loads the locale's rules. A collator's compare is safe to
// call from several threads at once.
const icu::Collator* collatorForLocale(const std::string& identifier)
{
    static std::mutex mutex;
    static auto* collators = new std::map<std::string, std::unique_ptr<icu::Collator>>;
    std::lock_guard lock(mutex);
    auto it = collators->find(identifier);
    if (it != collators->end())
        return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale(identifier.c_str()), status));
    if (U_FAILURE(status) || !collator) {
        // No rules for the locale (or no ICU data): the root collation still orders accents and case sensibly.
        status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            collator.reset();
    }
    if (collator) {
        // Secondary strength: letters and accents count, case does not.
        collator->setStrength(icu::Collator::SECONDARY);
    }
    return collators->emplace(identifier, std::move(collator)).first->second.get();
}

int byteOrder(std::string_view a, std::string_view b)
{
    int order = a.compare(b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

}

int Collation::compare(std::string_view a, std::string_view b)
{
    if (const auto* collator = collatorForLocale(LocaleServices::currentLocaleIdentifier())) {
        UErrorCode status = U_ZERO_ERROR;
        auto order = collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
            icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
        if (U_SUCCESS(status) && order != UCOL_EQUAL)
            return order == UCOL_LESS ? -1 : 1;
    }
    return byteOrder(a, b);
}

}
