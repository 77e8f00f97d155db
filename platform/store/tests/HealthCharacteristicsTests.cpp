/*
 * Exercises the single-valued health characteristics: sex, date of birth, height and body mass.
 * Values written through one store object are read through another, which works because both use a
 * shared engine that the fixture resets around every test. Reads return a result that may hold an
 * empty value, so "nothing stored" stays distinct from "the call failed". The last test arms a
 * failure hook and checks that it is used up by one call.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/store/HealthRecordStore.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

class HealthCharacteristicsTest : public ::testing::Test {
protected:
    // The members already exist when this body runs, and they still exist when the destructor body
    // runs. Both resets therefore happen while the temporary root is in place, and no engine
    // carries over from one test to the next.
    HealthCharacteristicsTest() { HealthRecordStore::resetSharedEngine(); }
    ~HealthCharacteristicsTest() override { HealthRecordStore::resetSharedEngine(); }

    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
};

TEST_F(HealthCharacteristicsTest, AnEmptyStoreAnswersNothingStored)
{
    auto store = HealthRecordStore::create();
    auto sex = store->biologicalSexCharacteristic();
    ASSERT_TRUE(sex.ok());
    // Sex has no empty state: unset reads as 0, while the other three give an empty optional
    // inside a successful result.
    EXPECT_EQ(sex.value(), 0);
    auto birth = store->dateOfBirthCharacteristic();
    ASSERT_TRUE(birth.ok());
    EXPECT_FALSE(birth.value());
    auto height = store->heightCharacteristic();
    ASSERT_TRUE(height.ok());
    EXPECT_FALSE(height.value());
    auto mass = store->bodyMassCharacteristic();
    ASSERT_TRUE(mass.ok());
    EXPECT_FALSE(mass.value());
}

TEST_F(HealthCharacteristicsTest, WritesAreReadBackInAnyUnitAndShowInTheProfile)
{
    auto store = HealthRecordStore::create();
    ASSERT_TRUE(store->setBiologicalSexCharacteristic(3).ok());
    DateComponents day;
    day.year = 1990;
    day.month = 1;
    day.day = 5;
    ASSERT_TRUE(store->setDateOfBirthCharacteristic(day).ok());
    // 69 in x 2.54 = 175.26 cm, and 159 lb x 0.45359237 = 72.12118683 kg, which are the figures
    // expected below.
    ASSERT_TRUE(store->setHeightCharacteristic(LengthQuantity(69, LengthUnit::Inch)).ok());
    ASSERT_TRUE(store->setBodyMassCharacteristic(MassQuantity(159, MassUnit::Pound)).ok());

    // A second object with no reset in between, so the values must come from shared state and not
    // from fields of the first store.
    auto other = HealthRecordStore::create();
    EXPECT_EQ(other->biologicalSexCharacteristic().value(), 3);
    auto birth = other->dateOfBirthCharacteristic();
    ASSERT_TRUE(birth.ok() && birth.value());
    EXPECT_EQ(birth.value()->year, 1990);
    EXPECT_EQ(birth.value()->day, 5);
    auto height = other->heightCharacteristic();
    ASSERT_TRUE(height.ok() && height.value());
    EXPECT_NEAR(height.value()->valueInUnit(LengthUnit::Centimetre), 175.26, 1e-9);
    auto mass = other->bodyMassCharacteristic();
    ASSERT_TRUE(mass.ok() && mass.value());
    EXPECT_NEAR(mass.value()->valueInUnit(MassUnit::Kilogram), 72.12118683, 1e-6);
    // The profile is filled from the same stored height, already converted to centimetres.
    EXPECT_NEAR(other->profile().heightCentimetres, 175.26, 1e-9);
}

TEST_F(HealthCharacteristicsTest, TheHookFailsTheNextCallOfOneCharacteristicOnly)
{
    auto store = HealthRecordStore::create();
    ASSERT_TRUE(store->setHeightCharacteristic(LengthQuantity(162, LengthUnit::Centimetre)).ok());
    struct Case {
        const char* type;
        // Reduces each call to success or failure, so getters and the body mass setter fit one
        // table. The hook thus covers writes as well as reads.
        std::function<bool()> call;
    };
    const Case cases[] = {
        { HealthRecordStore::kBiologicalSexType, [&] { return store->biologicalSexCharacteristic().ok(); } },
        { HealthRecordStore::kDateOfBirthType, [&] { return store->dateOfBirthCharacteristic().ok(); } },
        { HealthRecordStore::kHeightType, [&] { return store->heightCharacteristic().ok(); } },
        { HealthRecordStore::kBodyMassType,
            [&] { return store->setBodyMassCharacteristic(MassQuantity(70, MassUnit::Kilogram)).ok(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Armed with a count of 1: the first call uses it up and the second goes through.
        store->failNextQueries(c.type, 1);
        EXPECT_FALSE(c.call());
        EXPECT_TRUE(c.call()) << "only the next call fails";
    }
    // Runs at once and keeps the whole result, because the table above drops the error that is
    // checked here.
    auto failed = [&] {
        store->failNextQueries(HealthRecordStore::kBiologicalSexType, 1);
        return store->biologicalSexCharacteristic();
    }();
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().is(HealthRecordStore::kErrorDomain, HealthRecordStore::kErrorInjected));
}

}
