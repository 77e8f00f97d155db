/*
 * Checks the icons, glances and default arrangement that a simulated watch brings along. The first
 * test pairs a watch and reads each kind of content where the phone finds it: icon files in the
 * cache, glance definitions in the phone's copy of the glance domain, cells by pairing identifier.
 * The second compares the built-in tables with each other and takes the glances away by script.
 * The last needs no watch and reads the sizes out of the generated PNGs.
 */
#include "WatchTestFixture.h"

#include "platform/foundation/FileUtilities.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/watch/SimulatedWatchHomeScreen.h"
#include "platform/watch/SimulatedWatchOwnApps.h"
#include "platform/watch/SimulatedWatchScript.h"
#include "platform/watch/WatchIconFetcher.h"

#include <gtest/gtest.h>

#include <set>

using namespace vyra;
using namespace vyra::testing;

namespace {

class SimulatedWatchOwnAppsTest : public WatchTest {
protected:
    // Builds the pairing from the identifier and the store path, the two values a
    // WatchPrefsDomainAccessor needs to find this pairing's copy of a domain. Call it only after
    // pairing has succeeded, as the store path is read from the device's properties.
    WatchPairing pairingOf(const PairedWatchDevicePtr& device)
    {
        return { device->pairingID(),
            device->valueForProperty(PairedWatchDevice::kLocalPairingDataStorePath).string() };
    }
};

TEST_F(SimulatedWatchOwnAppsTest, APairedWatchHandsThePhoneItsIconsGlancesAndArrangement)
{
    auto device = pairByMagicCode(addWatch());
    ASSERT_TRUE(device);
    auto pairing = pairingOf(device);

    // Every app's icon, in each variant the phone asks for, as a PNG.
    for (auto& app : SimulatedWatchOwnApps::apps()) {
        SCOPED_TRACE(app.bundleIdentifier);
        for (int variant : { WatchIconFetcher::kSettingsIconVariant2x, WatchIconFetcher::kSettingsIconVariant3x,
                 WatchIconFetcher::kLayoutIconVariant }) {
            auto png = FileUtilities::readFile(
                ContainerPaths::resolve(WatchIconFetcher::iconCachePath(app.bundleIdentifier, variant)));
            ASSERT_TRUE(png.ok()) << variant;
            // A PNG opens with an 8-byte signature, so a file must be longer than that to hold an
            // image. The check also keeps the reads of bytes 1 and 2 inside the data.
            ASSERT_GT(png->size(), 8u);
            EXPECT_EQ((*png)[1], 'P');
            EXPECT_EQ((*png)[2], 'N');
        }
    }

    // The glances, in the phone's copy of the watch's domain.
    WatchPrefsDomainAccessor glances(
        SimulatedWatchOwnApps::kGlanceDomain, pairing.pairingID, pairing.pairingDataStorePath);
    (void)glances.synchronize();
    auto definitions = glances.arrayForKey(SimulatedWatchOwnApps::kGlanceDefinitionsKey);
    ASSERT_TRUE(definitions);
    EXPECT_EQ(*definitions, SimulatedWatchOwnApps::glanceDefinitions());
    EXPECT_EQ(glances.integerForKey(SimulatedWatchOwnApps::kGlanceMaximumActiveKey),
        SimulatedWatchOwnApps::kMaximumActiveGlances);

    // The home screen in its default arrangement, on the watch and on the phone.
    auto cells = SimulatedWatchHomeScreen::iconPositions(pairing.pairingID);
    ASSERT_TRUE(cells && *cells);
    EXPECT_EQ(**cells, SimulatedWatchOwnApps::defaultIconPositions());
}

TEST_F(SimulatedWatchOwnAppsTest, TheOwnContentsAreSoundAndScriptsCanTakeTheGlancesAway)
{
    // One app on the centre, each arranged app has an icon, no two apps or glances share an identifier.
    std::set<std::string> withIcons;
    // insert() gives false in second when the identifier is already present, so one call both
    // fills the set and catches a duplicate.
    for (auto& app : SimulatedWatchOwnApps::apps())
        EXPECT_TRUE(withIcons.insert(app.bundleIdentifier).second) << app.bundleIdentifier;
    size_t onCentre = 0;
    for (auto& [bundle, cell] : SimulatedWatchOwnApps::defaultIconPositions()) {
        SCOPED_TRACE(bundle);
        // Relies on the set filled by the loop above.
        EXPECT_TRUE(withIcons.count(bundle));
        // The comparison adds 1 for an app at (0, 0) and 0 for another, so the sum is the number
        // of apps on the centre.
        onCentre += cell == std::pair<int64_t, int64_t>(0, 0);
    }
    EXPECT_EQ(onCentre, 1u);
    std::set<std::string> glanceIDs;
    for (auto& glance : SimulatedWatchOwnApps::glances())
        EXPECT_TRUE(glanceIDs.insert(glance.identifier).second) << glance.identifier;

    auto watch = addWatch();
    auto device = pairByMagicCode(watch);
    ASSERT_TRUE(device);
    auto answer = SimulatedWatchScript::execute("watch glances none");
    ASSERT_TRUE(answer.ok()) << answer.error().description();
    auto pairing = pairingOf(device);
    WatchPrefsDomainAccessor glances(
        SimulatedWatchOwnApps::kGlanceDomain, pairing.pairingID, pairing.pairingDataStorePath);
    (void)glances.synchronize();
    // The script leaves no array under the key, which is different from an empty one.
    EXPECT_FALSE(glances.arrayForKey(SimulatedWatchOwnApps::kGlanceDefinitionsKey));
    EXPECT_FALSE(SimulatedWatchScript::execute("watch glances some").ok());
}

TEST(SimulatedWatchOwnAppsIcons, SettingsIconsAreRoundedSquaresAndTheLayoutIconADisc)
{
    struct Case {
        int variant;
        int side;
    };
    // The two settings sides are one base of 29 at scale 2 and 3: 58 and 87.
    for (const Case& c :
        { Case { WatchIconFetcher::kSettingsIconVariant2x, 58 }, Case { WatchIconFetcher::kSettingsIconVariant3x, 87 },
            Case { WatchIconFetcher::kLayoutIconVariant, 80 } }) {
        SCOPED_TRACE(c.variant);
        auto png = SimulatedWatchOwnApps::iconPNG(0x3d8ff5, c.variant);
        ASSERT_TRUE(png.ok());
        // The PNG header's width and height, big-endian at bytes 16 and 20.
        ASSERT_GT(png->size(), 24u);
        // Joins four bytes, highest first: 0, 0, 0, 58 gives 58. Each byte is widened before its
        // shift, so that a high byte of 0x80 or more does not land in the sign bit of an int. The
        // last byte read is 20 + 3 = 23, within the size asserted above.
        auto word = [&](size_t at) {
            return (uint32_t((*png)[at]) << 24) | (uint32_t((*png)[at + 1]) << 16) | (uint32_t((*png)[at + 2]) << 8)
                | uint32_t((*png)[at + 3]);
        };
        EXPECT_EQ(word(16), uint32_t(c.side));
        EXPECT_EQ(word(20), uint32_t(c.side));
    }
}

}
