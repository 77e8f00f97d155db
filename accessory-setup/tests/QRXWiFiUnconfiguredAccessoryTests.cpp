/*
 * Checks how a record is built from a device dictionary and when two records count as the same
 * accessory. Each case starts from one complete sample and changes a single key, so a failure
 * points at that key. The set checks build on equality and hash: equal records must collapse into
 * one entry, while a record without texts can be found only as the very same object.
 */
#include "accessory-setup/QRXConstants.h"
#include "accessory-setup/QRXWiFiUnconfiguredAccessory.h"

#include <gtest/gtest.h>

using namespace qrx;
using vyra::Dictionary;
using vyra::Value;

namespace {

Dictionary lamp()
{
    return Dictionary {
        { kBrellingAssistantQRXDeviceFriendlyNameKey, Value("Lamp") },
        { kBrellingAssistantQRXDeviceSSIDKey, Value("QRX-Lamp") },
        { kBrellingAssistantQRXDeviceManufacturerNameKey, Value("Quelm") },
        { kBrellingAssistantQRXDeviceModelNameKey, Value("L1") },
        { kBrellingAssistantQRXDeviceMACAddressKey, Value("00:11:22:33:44:55") },
    };
}

// Takes the dictionary by value and returns the changed copy, so calls can be nested and the
// sample is not affected. An existing key is overwritten and a missing one added.
Dictionary with(Dictionary device, const char* key, Value value)
{
    device[key] = std::move(value);
    return device;
}

TEST(QRXWiFiUnconfiguredAccessoryTest, ReadsTheDeviceDictionary)
{
    auto record = QRXWiFiUnconfiguredAccessory::create(
        with(with(lamp(), kBrellingAssistantQRXDeviceSupportsJoskeyKey, Value(true)),
            kBrellingAssistantQRXDeviceSupportsHollick, Value(true)));
    // Both flags are set, so the bits add up: 1 for the first and 4 for the second make 5.
    EXPECT_EQ(record->description(),
        "QRXWiFiUnconfiguredAccessory: Name=Lamp Manufacturer=Quelm Model=L1 MAC=00:11:22:33:44:55 SSID=QRX-Lamp "
        "Properties=5");
    // An empty dictionary is accepted: missing texts print as "(null)" and missing flags count as
    // 0.
    EXPECT_EQ(QRXWiFiUnconfiguredAccessory::create({})->description(),
        "QRXWiFiUnconfiguredAccessory: Name=(null) Manufacturer=(null) Model=(null) MAC=(null) SSID=(null) "
        "Properties=0");
}

TEST(QRXWiFiUnconfiguredAccessoryTest, PropertyBits)
{
    struct Case {
        const char* name;
        Dictionary device;
        uint32_t properties;
    };
    // The last case shows that the value counts and not the presence of the key: a flag stored as
    // false leaves the bits at 0.
    const Case cases[] = {
        { "neither", lamp(), 0 },
        { "joskey", with(lamp(), kBrellingAssistantQRXDeviceSupportsJoskeyKey, Value(true)), 1 },
        { "hollick", with(lamp(), kBrellingAssistantQRXDeviceSupportsHollick, Value(true)), 4 },
        { "false flags set nothing", with(lamp(), kBrellingAssistantQRXDeviceSupportsJoskeyKey, Value(false)), 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QRXWiFiUnconfiguredAccessory(c.device).properties(), c.properties);
    }
}

TEST(QRXWiFiUnconfiguredAccessoryTest, EqualityAndSets)
{
    struct Case {
        const char* name;
        Dictionary other;
        bool equal;
    };
    const Case cases[] = {
        { "same fields", lamp(), true },
        { "another SSID", with(lamp(), kBrellingAssistantQRXDeviceSSIDKey, Value("QRX-Other")), false },
        { "another address", with(lamp(), kBrellingAssistantQRXDeviceMACAddressKey, Value("00:00")), false },
        { "other bits", with(lamp(), kBrellingAssistantQRXDeviceSupportsHollick, Value(true)), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = QRXWiFiUnconfiguredAccessory::create(lamp());
        auto b = QRXWiFiUnconfiguredAccessory::create(c.other);
        EXPECT_EQ(a->isEqual(*b), c.equal);
        // Hashes are compared only for equal records, as unequal ones are allowed to collide.
        if (c.equal) {
            EXPECT_EQ(a->hash(), b->hash());
        }
        // A set holds one record per accessory, and the first one stays.
        QRXAccessorySet set({ a, b });
        EXPECT_EQ(set.count(), c.equal ? 1u : 2u);
        // For equal records, looking up b gives back a, because a was put in first and b was not
        // added.
        EXPECT_EQ(set.member(b), c.equal ? a : b);
    }
    // A missing text never equals, yet a record stays itself.
    auto unnamed = QRXWiFiUnconfiguredAccessory::create({});
    // Two empty records are unequal, so the set calls below can succeed only by comparing the
    // objects' identity.
    EXPECT_FALSE(unnamed->isEqual(*QRXWiFiUnconfiguredAccessory::create({})));
    QRXAccessorySet set({ unnamed, unnamed });
    EXPECT_EQ(set.count(), 1u);
    EXPECT_TRUE(set.removeObject(unnamed));
}

}
