/*
 * Checks contacts kept under a temporary root, mostly by opening two books and writing through one
 * while watching the other. A write leaves a change announcement pending, and the tests run the
 * task environment to deliver it, so a callback count means something only after that run. Display
 * settings take another path: they are read through a static call from a preferences domain that
 * the test fills and synchronizes first. The value tests need no task environment, because they
 * look only at direct return values: lookups, composite names and emoji detection.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/store/ContactsStore.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// The environment is declared first, so it is built before the root and destroyed after it.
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
    // Starts true and is only ever and-ed, so it would also hold with no call at all; the count of
    // 1 is what gives it meaning.
    bool onMain = true;
    int token = reader->registerExternalChangeCallback([&] {
        ++calls;
        onMain = onMain && TaskQueues::isMainThread();
    });
    // The 0 is a placeholder identifier. The store's own one comes back in the result and is
    // compared with what the reader sees.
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

    // Removal comes before the second write, so the count staying at 1 shows that the token ended
    // delivery.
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
    // The order matters: the write has already happened and its announcement is still pending when
    // the reader goes away. Running the queue before this line would deliver the call and test
    // nothing.
    reader.reset();
    environment.runUntilIdle();
    EXPECT_EQ(calls, 0);
}

TEST_F(ContactsStoreTest, DisplaySettingsComeFromThePhonesOwnDomainWithItsDefaults)
{
    // Nothing has been stored under the fresh root yet, so these are the fallback values.
    auto defaults = ContactsStore::phoneDisplaySettings();
    EXPECT_EQ(defaults.sortOrdering, 1);
    EXPECT_EQ(defaults.compositeNameFormat, 0);
    EXPECT_EQ(defaults.shortNameFormatEnabled, 1);
    EXPECT_EQ(defaults.shortNameFormat, 2);
    EXPECT_EQ(defaults.shortNameFormatPrefersNicknames, 1);

    auto phone = PrefsDomainStore::forDomain(ContactsStore::kSettingsDomain);
    // Zero differs from the default of 1, so a stored zero must be told apart from a missing key.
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

namespace {

TEST(ContactsStoreValues, NumbersAndAddressesAreFoundInAnySpellingWithTheirLabel)
{
    // Declared before the book so that the directory outlives it.
    vyra::testing::ScopedRoot root;
    auto book = vyra::ContactsStore::create();
    ASSERT_TRUE(book);
    auto ada = book->addPerson({ 0, "Ada", "", "" });
    ASSERT_TRUE(ada.ok());
    using P = vyra::ContactsStore::Property;
    ASSERT_TRUE(book->addValue(ada.value(), { P::PhoneNumber, "work", "(555) 123-4567" }).ok());
    ASSERT_TRUE(book->addValue(ada.value(), { P::EmailAddress, "home", "Ada@Example.com" }).ok());
    struct Case {
        const char* name;
        P property;
        const char* value;
        // Null means that no match is expected.
        const char* label;
    };
    const Case cases[] = {
        { "another spelling of the number", P::PhoneNumber, "+1 555 123 4567", "work" },
        { "the address in other case", P::EmailAddress, "ada@example.COM", "home" },
        { "a number as an address finds nothing", P::EmailAddress, "(555) 123-4567", nullptr },
        { "an unknown number", P::PhoneNumber, "555 000 0000", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto match = book->personForValue(c.property, c.value);
        // Stops the test on a mismatch, so the label compared below cannot be null when there is a
        // match.
        ASSERT_EQ(match.has_value(), c.label != nullptr);
        if (match) {
            EXPECT_EQ(match->person.identifier, ada.value());
            EXPECT_EQ(match->label, c.label);
            EXPECT_EQ(vyra::ContactsStore::compositeName(match->person), "Ada");
        }
    }
    // Still two values, so the lookups, including the misses, stored nothing.
    auto values = book->values(ada.value());
    ASSERT_TRUE(values.ok());
    EXPECT_EQ(values.value().size(), 2u);
}

TEST(ContactsStoreEmojiTest, EmojiCharactersAnywhereInTheText)
{
    struct Case {
        const char* text;
        bool emoji;
    };
    // The keycap row begins with the same digit 1 that is plain text in the third row, so a digit
    // alone cannot decide the answer; what follows it does.
    const Case cases[] = {
        { "", false }, { "AB", false }, { "\xC3\x89T\xC3\x89 #1", false }, // accents, digits and '#' are plain text
        { "\xF0\x9F\x98\x80", true }, // grinning face
        { "A\xF0\x9F\x8D\x95", true }, // after a letter
        { "\xE2\x9D\xA4\xEF\xB8\x8F", true }, // heart with emoji presentation
        { "1\xEF\xB8\x8F\xE2\x83\xA3", true }, // keycap one
        { "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", true }, // a flag
        { "\xE6\x97\xA5\xE6\x9C\xAC", false }, // ideographs
    };
    for (const auto& entry : cases) {
        // Printing adds quotes, which keeps the empty text visible in a failure message.
        SCOPED_TRACE(::testing::PrintToString(std::string(entry.text)));
        EXPECT_EQ(vyra::ContactsStore::containsEmoji(entry.text), entry.emoji);
    }
}

}
