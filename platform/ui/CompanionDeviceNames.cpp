/*
 * Turns material codes and product type strings into display text, with a fallback for every
 * unknown input, so callers need no error handling.
 */
#include "platform/ui/CompanionDeviceNames.h"

#include <cctype>

namespace vyra {

std::string CompanionDeviceNames::localizedMaterialName(int64_t material)
{
    switch (material) {
    case 1:
        return "Aluminium";
    case 2:
        return "Stainless Steel";
    case 3:
        return "Gold";
    case 4:
        return "Ceramic";
    default:
        return "Watch";
    }
}

int64_t CompanionDeviceNames::caseSizeCodeForProductType(const std::string& productType)
{
    // The model field is everything after the family name; "Watch11,1" and "Watch1,10" are other models.
    size_t start = 0;
    // The cast matters because std::isdigit is undefined for negative char values. "Watch1,1"
    // stops at index 5 and leaves "1,1"; a string without digits leaves an empty rest and yields
    // 1.
    while (start < productType.size() && !std::isdigit(static_cast<unsigned char>(productType[start])))
        ++start;
    return productType.compare(start, std::string::npos, "1,1") == 0 ? 2 : 1;
}

std::string CompanionDeviceNames::localizedCaseSizeForProductType(const std::string& productType)
{
    return caseSizeCodeForProductType(productType) == 2 ? "38 mm case" : "42 mm case";
}

}
