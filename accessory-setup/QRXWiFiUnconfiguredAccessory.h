#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/PredicateFilter.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace qrx {

// One Wi-Fi accessory that still needs to be set up, made from a device dictionary of the configuration
// extension. Immutable. Records are equal by their texts (a missing text never equals) and property bits, and
// hash what they compare, so a set holds one record per accessory.
class QRXWiFiUnconfiguredAccessory : public vyra::Object, public vyra::PredicateSubject {
public:
    enum Property : uint32_t {
        kPropertySupportsJoskey = 1u << 0,
        kPropertySupportsHollick = 1u << 2,
    };

    // initWithBrellingAssistantQRXDevice:
    explicit QRXWiFiUnconfiguredAccessory(const vyra::Dictionary& device);
    static std::shared_ptr<QRXWiFiUnconfiguredAccessory> create(const vyra::Dictionary& device)
    {
        return std::make_shared<QRXWiFiUnconfiguredAccessory>(device);
    }

    std::string className() const override { return "QRXWiFiUnconfiguredAccessory"; }

    const std::optional<std::string>& name() const { return m_name; }
    const std::optional<std::string>& ssid() const { return m_ssid; }
    const std::optional<std::string>& manufacturer() const { return m_manufacturer; }
    const std::optional<std::string>& model() const { return m_model; }
    const std::optional<std::string>& macAddress() const { return m_macAddress; }
    uint32_t properties() const { return m_properties; }

    std::string description() const;
    bool isEqual(const QRXWiFiUnconfiguredAccessory& other) const;
    size_t hash() const;

    // Keys "name", "ssid", "manufacturer", "model", "macAddress", "properties" for search predicates.
    vyra::PredicateOperand operandForKey(const std::string& key) const override;

private:
    std::optional<std::string> m_name;
    std::optional<std::string> m_ssid;
    std::optional<std::string> m_manufacturer;
    std::optional<std::string> m_model;
    std::optional<std::string> m_macAddress;
    uint32_t m_properties = 0;
};

using QRXAccessoryPtr = std::shared_ptr<QRXWiFiUnconfiguredAccessory>;

// A set of accessory records: a record is held once, whether as the same object or an equal one.
class QRXAccessorySet : public vyra::Object {
public:
    QRXAccessorySet() = default;
    explicit QRXAccessorySet(const std::vector<QRXAccessoryPtr>& records);
    static std::shared_ptr<QRXAccessorySet> create(const std::vector<QRXAccessoryPtr>& records = {})
    {
        return std::make_shared<QRXAccessorySet>(records);
    }

    std::string className() const override { return "QRXAccessorySet"; }

    size_t count() const { return m_records.size(); }
    bool empty() const { return m_records.empty(); }
    bool containsObject(const QRXAccessoryPtr& record) const { return m_records.count(record) != 0; }
    // The held record that stands for `record` (itself or an equal one), or null.
    QRXAccessoryPtr member(const QRXAccessoryPtr& record) const;
    // False when an equal record is held already (it stays).
    bool addObject(const QRXAccessoryPtr& record);
    void addObjectsFromSet(const QRXAccessorySet& other);
    bool removeObject(const QRXAccessoryPtr& record);
    void minusSet(const QRXAccessorySet& other);
    // Members in an order of their own; sortedObjects() by description for repeatable output.
    std::vector<QRXAccessoryPtr> allObjects() const { return { m_records.begin(), m_records.end() }; }
    std::vector<QRXAccessoryPtr> sortedObjects() const;
    // The members the predicate keeps.
    std::shared_ptr<QRXAccessorySet> filteredSetUsingPredicate(const vyra::PredicateFilter& predicate) const;
    std::shared_ptr<QRXAccessorySet> copy() const;
    std::string description() const;

private:
    struct Hash {
        size_t operator()(const QRXAccessoryPtr& record) const { return record ? record->hash() : 0; }
    };
    struct Same {
        bool operator()(const QRXAccessoryPtr& a, const QRXAccessoryPtr& b) const
        {
            return a == b || (a && b && a->isEqual(*b));
        }
    };
    std::unordered_set<QRXAccessoryPtr, Hash, Same> m_records;
};

using QRXAccessorySetPtr = std::shared_ptr<QRXAccessorySet>;

}
