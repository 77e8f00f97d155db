#pragma once

// A data manager on a scoped root with the test portal standing for every configured host, the network up,
// the activity counter at rest and fixed OS version texts ("Vyra 9.0 (Build 13A340)" in the User-Agent).
#include "feedback/core/net/PLXNetworkActivityIndicator.h"
#include "feedback/core/net/PLXSeedPortalAPI.h"
#include "feedback/core/tests/FeedbackStoreFixture.h"
#include "feedback/core/tests/TestPortal.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/net/HostReachability.h"

class FeedbackPortalTest : public FeedbackStoreTest {
public:
    FeedbackPortalTest()
    {
        vyra::HostReachability::shared().resetForTesting();
        PLXNetworkActivityIndicator::resetForTesting();
        EXPECT_TRUE(vyra::DeviceInfo::setBuildVersion("13A340").ok());
        EXPECT_TRUE(vyra::DeviceInfo::setProductVersion("9.0").ok());
        PLXSharedConstants::resetCachedValues();
    }
    ~FeedbackPortalTest() override
    {
        m_environment.runUntilIdle();
        PLXNetworkActivityIndicator::resetForTesting();
    }
    // A portal client for the environment the user defaults name, on the store's private-queue context.
    static std::shared_ptr<PLXSeedPortalAPI> makeAPI()
    {
        return std::make_shared<PLXSeedPortalAPI>(
            PLXSharedConstants::environment(), PLXData::sharedInstance()->privateQueueContext());
    }

    TestPortal m_portal;
};
