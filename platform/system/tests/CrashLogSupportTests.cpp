#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/system/CrashLogSupport.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

using namespace vyra;

TEST(CrashLogSupport, SystemVersionTextFollowsTheDevice)
{
    vyra::testing::ScopedRoot root;
    EXPECT_EQ(CrashLogSupport::systemVersionText(), "Vyra 1.0 (1A001a)");
    ASSERT_TRUE(DeviceInfo::setProductVersion("2.3").ok());
    ASSERT_TRUE(DeviceInfo::setBuildVersion("2C77").ok());
    EXPECT_EQ(CrashLogSupport::systemVersionText(), "Vyra 2.3 (2C77)");
}

TEST(CrashLogSupport, KernelFactsAreTheKernelsOwn)
{
    utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    auto facts = CrashLogSupport::kernelFacts();
    EXPECT_EQ(facts.machine, names.machine);
    EXPECT_EQ(facts.version, std::string(names.release) + " " + names.version);
}
