/*
 * Takes the carrier name through its whole life under a scoped root: absent at first, kept in a
 * file once set, and absent again after nullopt is set in its place.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/system/CarrierInfo.h"

#include <gtest/gtest.h>

using vyra::CarrierInfo;

TEST(CarrierInfo, NoneUntilSetAndNoneAgainWhenRemoved)
{
    vyra::testing::ScopedRoot root;
    EXPECT_EQ(CarrierInfo::carrierName(), std::nullopt);
    ASSERT_TRUE(CarrierInfo::setCarrierName(std::string("Kestrel Mobile")).ok());
    EXPECT_EQ(CarrierInfo::carrierName(), std::optional<std::string>("Kestrel Mobile"));
    EXPECT_TRUE(std::filesystem::exists(vyra::ContainerPaths::resolve(CarrierInfo::kCarrierPath)));
    ASSERT_TRUE(CarrierInfo::setCarrierName(std::nullopt).ok());
    EXPECT_EQ(CarrierInfo::carrierName(), std::nullopt);
}
