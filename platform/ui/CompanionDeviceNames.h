#pragma once

#include <cstdint>
#include <string>

namespace vyra {

// Names the companion panes give a watch's hardware: its case material and case size.
class CompanionDeviceNames {
public:
    static std::string localizedMaterialName(int64_t material);
    // 2 for the small case ("<family>1,1" as a whole model field, e.g. "Watch1,1"), 1 for any other.
    static int64_t caseSizeCodeForProductType(const std::string& productType);
    static std::string localizedCaseSizeForProductType(const std::string& productType);
};

}
