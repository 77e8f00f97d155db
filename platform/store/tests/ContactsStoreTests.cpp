#include "platform/foundation/ContainerPaths.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/store/ContactsStore.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

class ContactsStoreTest : public ::testing::Test {
protected:
    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
};

TEST_F(ContactsStoreTest, BooksShareOneFileAndEachRegisteredCallbackRunsOnTheMainQueueUntilRemoved)
{
    auto writer = ContactsStore::create();
    auto reader = ContactsStore::create();
    ASSERT_TRUE(writer && reader);
    int calls = 0;
    bool onMain = true;
    int token = reader->registerExternalChangeCallback([&] {
        ++calls;
        onMain = onMain && TaskQueues::isMainThread();
    });
    auto added = writer->addPerson({ 0, "Grace", "Hopper", "Amazing" });
    ASSERT_TRUE(added.ok());
    environment.runUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
    auto people = reader->people();
    ASSERT_TRUE(people.ok());
    ASSERT_EQ(people->size(), 1u);
    EXPECT_EQ((*people)[0].identifier, added.value());
    EXPECT_EQ((*people)[0].nickname, "Amazing");

    reader->unregisterExternalChangeCallback(token);
    ASSERT_TRUE(writer->addPerson({ 0, "Alan", "Turing", "" }).ok());
    environment.runUntilIdle();
    EXPECT_EQ(calls, 1);
}

TEST_F(ContactsStoreTest, ABookFreedBeforeItsAnnouncementArrivesIsNotCalled)
{
    auto writer = ContactsStore::create();
    auto reader = ContactsStore::create();
    ASSERT_TRUE(writer && reader);
    int calls = 0;
    reader->registerExternalChangeCallback([&] { ++calls; });
    ASSERT_TRUE(writer->addPerson({ 0, "Ada", "Byron", "" }).ok());
    reader.reset();
    environment.runUntilIdle();
    EXPECT_EQ(calls, 0);
}

TEST_F(ContactsStoreTest, DisplaySettingsComeFromThePhonesOwnDomainWithItsDefaults)
{
    auto defaults = ContactsStore::phoneDisplaySettings();
    EXPECT_EQ(defaults.sortOrdering, 1);
    EXPECT_EQ(defaults.compositeNameFormat, 0);
    EXPECT_EQ(defaults.shortNameFormatEnabled, 1);
    EXPECT_EQ(defaults.shortNameFormat, 2);
    EXPECT_EQ(defaults.shortNameFormatPrefersNicknames, 1);

    auto phone = PrefsDomainStore::forDomain(ContactsStore::kSettingsDomain);
    ASSERT_TRUE(phone->setIntegerForKey(0, ContactsStore::kSortOrderKey).ok());
    ASSERT_TRUE(phone->setBoolForKey(false, ContactsStore::kShortNameFormatEnabledKey).ok());
    ASSERT_TRUE(phone->setIntegerForKey(3, ContactsStore::kShortNameFormatKey).ok());
    ASSERT_TRUE(phone->synchronize().ok());
    auto stored = ContactsStore::phoneDisplaySettings();
    EXPECT_EQ(stored.sortOrdering, 0);
    EXPECT_EQ(stored.shortNameFormatEnabled, 0);
    EXPECT_EQ(stored.shortNameFormat, 3);
}

}
