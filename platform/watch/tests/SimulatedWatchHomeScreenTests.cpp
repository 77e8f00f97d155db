/*
 * Writes an icon arrangement with setIconPositions, reads it back by pairing identifier, then
 * reads it again from the phone's own domain copy, which has to be synchronized first. Both reads
 * are decoded to the same Cells map, so one literal is the expected value for both. The second
 * test feeds the two decoders input they must refuse.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchSideStore.h"
#include "platform/watch/SimulatedWatchHomeScreen.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

constexpr const char* kPairingID = "HOME-SCREEN-PAIRING";
constexpr const char* kStorePath = "/var/user/Library/PairedDeviceRegistry/HOME-SCREEN-PAIRING";

}

TEST(SimulatedWatchHomeScreen, AnArrangementGoesToTheWatchAndThePhone)
{
    vyra::testing::ScopedRoot root;
    WatchPairing pairing { kPairingID, kStorePath };
    SimulatedWatchHomeScreen::Cells cells { { "com.quelm.merrow.clock", { 0, 0 } },
        { "com.quelm.VeskMail", { 1, -1 } } };
    ASSERT_TRUE(SimulatedWatchHomeScreen::setIconPositions(pairing, cells).ok());
    auto read = SimulatedWatchHomeScreen::iconPositions(kPairingID);
    // The answer has two layers: the outer one tells that the read worked, the inner one that an
    // arrangement is set. With none set, the outer still holds and only the inner is empty, as the
    // end of this test checks.
    ASSERT_TRUE(read && *read);
    EXPECT_EQ(**read, cells);
    // The phone's copy holds the same archive.
    WatchPrefsDomainAccessor phone("com.quelm.Merrow", kPairingID, kStorePath);
    (void)phone.synchronize();
    auto copy = phone.dataForKey("IconPositions");
    ASSERT_TRUE(copy);
    auto phoneCells = SimulatedWatchHomeScreen::cellsOfArchive(*copy);
    ASSERT_TRUE(phoneCells);
    EXPECT_EQ(*phoneCells, cells);

    // Passing no cells takes the arrangement away instead of storing an empty one.
    ASSERT_TRUE(SimulatedWatchHomeScreen::setIconPositions(pairing, std::nullopt).ok());
    read = SimulatedWatchHomeScreen::iconPositions(kPairingID);
    ASSERT_TRUE(read);
    EXPECT_FALSE(*read);
}

TEST(SimulatedWatchHomeScreen, WhatIsNotTheFormatIsRefused)
{
    EXPECT_FALSE(SimulatedWatchHomeScreen::cellsOfArchive(Data { 1, 2, 3 }));
    EXPECT_FALSE(SimulatedWatchHomeScreen::cellsOfPropertyList(Value(Array {})));
    // A cell is two integers. The string in second place gets the list refused, while { 0, 0 }
    // below is accepted.
    EXPECT_FALSE(SimulatedWatchHomeScreen::cellsOfPropertyList(
        Value(Dictionary { { "a", Array { Value(int64_t(0)), Value("x") } } })));
    auto cells = SimulatedWatchHomeScreen::cellsOfPropertyList(
        Value(Dictionary { { "a", Array { Value(int64_t(0)), Value(int64_t(0)) } } }));
    ASSERT_TRUE(cells);
    EXPECT_EQ(cells->at("a"), (std::pair<int64_t, int64_t> { 0, 0 }));
}
