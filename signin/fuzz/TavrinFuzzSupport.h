#pragma once

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "signin/Framework/SubProjects/Core/Sources/ZRFLog.h"
#include "signin/tests/TestFactory.h"

#include <string>

// The library's services for the fuzz targets: a root of their own, the log silent.
inline std::shared_ptr<TestFactory> fuzzServices()
{
    static vyra::testing::ScopedRoot root;
    static auto made = [] {
        ZRFLogSettingsSetLevel(0);
        return TestFactory::registered();
    }();
    return made;
}

// A reply body of the service: {"Response": response} as an XML property list.
inline std::string replyBody(vyra::Dictionary response)
{
    auto bytes = vyra::PropertyListCodec::serialize(
        vyra::Value(vyra::Dictionary { { "Response", vyra::Value(std::move(response)) } }),
        vyra::PropertyListCodec::Format::Xml);
    return std::string(bytes->begin(), bytes->end());
}
