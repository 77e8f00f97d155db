// The watch face's texts: the custom monogram and the world-city abbreviations, each stored in the faces domain,
// pushed to the watch key by key and announced on EventCenter.
#include "WatchTestFixture.h"

#include "platform/prefs/WatchPrefsSync.h"
#include "platform/watch/WatchFaceSettings.h"

using namespace vyra;

namespace {

// Pairs a watch before each test, because the settings are pushed to a paired watch and the tests
// look at what was pushed.
class WatchFaceSettingsTest : public vyra::testing::WatchTest {
protected:
    void SetUp() override
    {
        WatchTest::SetUp();
        pairByMagicCode(addWatch());
        // Drops what was logged up to the end of pairing, so the pushes a test finds are those of
        // its own setters.
        WatchPrefsSync::clearPushLog();
    }

    // Expects the log to hold a single push, in the faces domain and with this key alone. The
    // fatal check on the size leaves this helper before pushes[0] is read, but does not end the
    // calling test.
    static void expectOnePushOf(const char* key)
    {
        auto pushes = WatchPrefsSync::pushLog();
        ASSERT_EQ(pushes.size(), 1u);
        EXPECT_EQ(pushes[0].domain, WatchFaceSettings::kDomain);
        EXPECT_EQ(pushes[0].keys, (std::set<std::string> { key }));
    }
};

TEST_F(WatchFaceSettingsTest, MonogramIsStoredPushedAndAnnounced)
{
    auto& settings = WatchFaceSettings::shared();
    // An unset monogram reads as an empty string, whereas an unset city abbreviation reads as no
    // value.
    EXPECT_EQ(settings.customMonogram(), "") << "none set";
    vyra::testing::EventRecorder changes(WatchFaceSettings::kCustomMonogramDidChangeNotification);
    ASSERT_TRUE(settings.setCustomMonogram("AB").ok());
    EXPECT_EQ(settings.customMonogram(), "AB");
    expectOnePushOf(WatchFaceSettings::kCustomMonogramKey);
    EXPECT_EQ(changes.count(), 1u);
}

TEST_F(WatchFaceSettingsTest, CityAbbreviationsByIdentifierWithinTheLimits)
{
    auto& settings = WatchFaceSettings::shared();
    EXPECT_FALSE(settings.customAbbreviationForCityIdentifier("44"));
    vyra::testing::EventRecorder changes(WatchFaceSettings::kCustomWorldCityAbbreviationsDidChangeNotification);
    ASSERT_TRUE(settings.setCustomAbbreviationForCityIdentifier("PAR", "44").ok());
    ASSERT_TRUE(settings.setCustomAbbreviationForCityIdentifier("L", "7").ok());
    EXPECT_EQ(settings.customAbbreviationForCityIdentifier("44"), "PAR");
    EXPECT_EQ(settings.customAbbreviationForCityIdentifier("7"), "L") << "each city keeps its own";
    // One announcement for each accepted abbreviation. The count is taken again at the end, where
    // it must not have grown.
    EXPECT_EQ(changes.count(), 2u);

    struct Case {
        const char* name;
        const char* abbreviation;
        const char* city;
    };
    // One to three letters are accepted: L and PAR were stored above, while the empty text and the
    // four letters of PARI are refused. The city identifier may not be empty either.
    const Case refused[] = {
        { "empty", "", "44" },
        { "too long", "PARI", "44" },
        { "no city", "NY", "" },
    };
    for (const auto& entry : refused) {
        SCOPED_TRACE(entry.name);
        // The accepted setters have filled the log, so it is emptied before each case; a push
        // found afterwards would come from the refused call.
        WatchPrefsSync::clearPushLog();
        EXPECT_FALSE(settings.setCustomAbbreviationForCityIdentifier(entry.abbreviation, entry.city).ok());
        EXPECT_TRUE(WatchPrefsSync::pushLog().empty());
    }
    // The refused calls for city 44 have not replaced or removed its earlier abbreviation.
    EXPECT_EQ(settings.customAbbreviationForCityIdentifier("44"), "PAR");
    EXPECT_EQ(changes.count(), 2u);
}

}
