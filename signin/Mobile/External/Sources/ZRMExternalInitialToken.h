#pragma once

#include "signin/Mobile/Common/Sources/ZRMInitialToken.h"

// The initial token of client apps: "external", and "s" = 0 at the end of the source.
class ZRMExternalInitialToken : public ZRMInitialToken {
public:
    static constexpr const char* kIdentifier = "external";

    std::optional<std::string> identifier() const override { return std::string(kIdentifier); }
    Entries parametersDictionary() override
    {
        auto entries = ZRMInitialToken::parametersDictionary();
        if (!entries.empty())
            entries.emplace_back("s", vyra::Value(int64_t(0)));
        return entries;
    }
};
