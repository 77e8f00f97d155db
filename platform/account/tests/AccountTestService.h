/*
 * Turns an HTTPS test server into the account service and offers a helper that writes
 * property-list bodies as text. The server must already be able to give its URLs when
 * serveAccountConfiguration is called, since they go into both the served configuration and the
 * setting.
 */
#pragma once

#include "platform/account/UserAccountCenter.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/net/testing/HttpsTestServer.h"
#include "platform/prefs/PrefsDomainStore.h"

namespace vyra::testing {

// The test server set up as the account service: its URL configuration served, the setting pointing at it.
inline void serveAccountConfiguration(HttpsTestServer& server)
{
    // One address is absolute and two are bare paths, so tests can see both forms resolved.
    Dictionary configuration { { "genericTermsURL", Value(server.url("/terms")) },
        { "passwordResetURL", Value("/password-reset") }, { "accountRepairURL", Value("/repair") } };
    auto body = PropertyListCodec::serialize(Value(configuration), PropertyListCodec::Format::Xml).value();
    // The handler runs after this function has returned, so it holds its own copy of the body.
    server.on("GET", "/configuration", [body](auto&) {
        return HttpsTestServer::Reply(200, "application/x-plist", std::string(body.begin(), body.end()));
    });
    UserAccountCenter::resetForTesting();
    (void)PrefsDomainStore::forDomain(UserAccountCenter::kSettingsDomain)
        ->setObjectForKey(Value(server.baseUrl()), UserAccountCenter::kServiceUrlKey);
}

inline std::string plistText(const Dictionary& values)
{
    auto data = PropertyListCodec::serialize(Value(values), PropertyListCodec::Format::Xml).value();
    return std::string(data.begin(), data.end());
}

}
