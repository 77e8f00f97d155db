#pragma once

#include "signin/Mobile/Common/Sources/ZRMBaseLocale.h"

#include <string>
#include <vector>

// A table of the library's own: "ZRMLocale_<identifier>", built from the constant data made of its ".strings"
// file when the object is made. initResources() makes every table kind known by its name.
class ZRMLocale : public ZRMBaseLocale {
public:
    explicit ZRMLocale(const std::string& identifier);

    static void initResources();
    // The kind names made known ("ZRMLocale_ar", ...), in identifier order.
    static std::vector<std::string> registeredKindNames();
    static bool isRegisteredKind(const std::string& kindName);

    const std::string& identifier() const { return m_identifier; }

private:
    std::string m_identifier;
};
