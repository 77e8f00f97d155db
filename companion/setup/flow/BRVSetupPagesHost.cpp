/*
 * Gives setup pages their host: the one installed for testing if there is one, otherwise the
 * current application host, looked up anew on each call.
 */
#include "companion/setup/flow/BRVSetupPagesHost.h"

#include "companion/app/BRVApplicationSetupFlowHost.h"

#include <mutex>

namespace {

std::mutex& hostMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<BRVSetupFlowHost>& testingHost()
{
    static std::shared_ptr<BRVSetupFlowHost> host;
    return host;
}

}

std::shared_ptr<BRVSetupFlowHost> BRVSetupPagesHost()
{
    {
        // The returned pointer is copied while the lock is held; the lock is released before the
        // application host is asked for.
        std::lock_guard lock(hostMutex());
        if (testingHost())
            return testingHost();
    }
    return BRVApplicationSetupFlowHost::current();
}

void BRVSetSetupPagesHostForTesting(std::shared_ptr<BRVSetupFlowHost> host)
{
    std::lock_guard lock(hostMutex());
    testingHost() = std::move(host);
}
