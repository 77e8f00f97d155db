/*
 * Turns device dictionaries into accessory records and keeps those records in sets that compare
 * them by content. A record is filled once by its constructor. Its equality and hash then work as
 * a pair, through the set's hash and comparison functors, so that lookup, insertion and removal
 * accept a different object with the same content. Predicates read a record through its key
 * lookup, which is how filtering builds a smaller set. Sets share record pointers and do not clone
 * records.
 */
#include "accessory-setup/QRXWiFiUnconfiguredAccessory.h"

#include "accessory-setup/QRXConstants.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace qrx {

namespace {

// A key that is absent and a key that holds something other than a string both give no text, so
// callers cannot tell the two apart.
std::optional<std::string> textOf(const vyra::Dictionary& device, const char* key)
{
    auto found = device.find(key);
    if (found == device.end() || !found->second.isString())
        return std::nullopt;
    return found->second.string();
}

bool flagOf(const vyra::Dictionary& device, const char* key)
{
    auto found = device.find(key);
    return found != device.end() && found->second.toBool();
}

bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    return a && b && *a == *b;
}

void combine(size_t& seed, size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

// Gives printf-style formatting a valid C string for a missing text. The pointer belongs to the
// optional passed in, so it is good only while that lives.
const char* shown(const std::optional<std::string>& text)
{
    return text ? text->c_str() : "(null)";
}

}

QRXWiFiUnconfiguredAccessory::QRXWiFiUnconfiguredAccessory(const vyra::Dictionary& device)
    : m_name(textOf(device, kBrellingAssistantQRXDeviceFriendlyNameKey))
    , m_ssid(textOf(device, kBrellingAssistantQRXDeviceSSIDKey))
    , m_manufacturer(textOf(device, kBrellingAssistantQRXDeviceManufacturerNameKey))
    , m_model(textOf(device, kBrellingAssistantQRXDeviceModelNameKey))
    , m_macAddress(textOf(device, kBrellingAssistantQRXDeviceMACAddressKey))
{
    // Each flag sets its own bit: a device with both flags ends with 1 | 4 = 5, one with only the
    // second with 4.
    if (flagOf(device, kBrellingAssistantQRXDeviceSupportsJoskeyKey))
        m_properties |= kPropertySupportsJoskey;
    if (flagOf(device, kBrellingAssistantQRXDeviceSupportsHollick))
        m_properties |= kPropertySupportsHollick;
}

std::string QRXWiFiUnconfiguredAccessory::description() const
{
    char line[1024];
    // Output is cut to 1023 characters plus the terminator, so very long texts lose their tail
    // here.
    std::snprintf(line, sizeof line,
        "QRXWiFiUnconfiguredAccessory: Name=%s Manufacturer=%s Model=%s MAC=%s SSID=%s Properties=%d", shown(m_name),
        shown(m_manufacturer), shown(m_model), shown(m_macAddress), shown(m_ssid), static_cast<int>(m_properties));
    return line;
}

// A record that lacks any text is unequal even to itself here. Sets still find such a record
// because their comparison checks for the same pointer first.
bool QRXWiFiUnconfiguredAccessory::isEqual(const QRXWiFiUnconfiguredAccessory& other) const
{
    return sameText(m_name, other.m_name) && sameText(m_ssid, other.m_ssid)
        && sameText(m_manufacturer, other.m_manufacturer) && sameText(m_model, other.m_model)
        && sameText(m_macAddress, other.m_macAddress) && m_properties == other.m_properties;
}

size_t QRXWiFiUnconfiguredAccessory::hash() const
{
    size_t seed = m_properties;
    // Covers the same fields as isEqual, as equal records must hash alike; a field added to one
    // belongs in the other. A missing text mixes in 0, so the later fields keep their place in the
    // sequence.
    for (const auto* text : { &m_name, &m_ssid, &m_manufacturer, &m_model, &m_macAddress })
        combine(seed, *text ? std::hash<std::string> {}(**text) : 0);
    return seed;
}

vyra::PredicateOperand QRXWiFiUnconfiguredAccessory::operandForKey(const std::string& key) const
{
    auto text = [](const std::optional<std::string>& value) {
        return vyra::PredicateOperand::ofValue(value ? vyra::Value(*value) : vyra::Value());
    };
    if (key == "name")
        return text(m_name);
    if (key == "ssid")
        return text(m_ssid);
    if (key == "manufacturer")
        return text(m_manufacturer);
    if (key == "model")
        return text(m_model);
    if (key == "macAddress")
        return text(m_macAddress);
    if (key == "properties")
        return vyra::PredicateOperand::ofValue(vyra::Value(static_cast<int64_t>(m_properties)));
    // An unknown key gives the same empty value as a known key whose text is missing.
    return vyra::PredicateOperand::ofValue(vyra::Value());
}

// MARK: - Sets

QRXAccessorySet::QRXAccessorySet(const std::vector<QRXAccessoryPtr>& records)
{
    for (const auto& record : records)
        addObject(record);
}

QRXAccessoryPtr QRXAccessorySet::member(const QRXAccessoryPtr& record) const
{
    // The result can be a different object from the argument, since an equal record matches too.
    auto found = m_records.find(record);
    return found == m_records.end() ? nullptr : *found;
}

bool QRXAccessorySet::addObject(const QRXAccessoryPtr& record)
{
    // Null is refused here, which keeps null out of the set and lets the sorting and filtering
    // code dereference members unchecked.
    if (!record)
        return false;
    return m_records.insert(record).second;
}

void QRXAccessorySet::addObjectsFromSet(const QRXAccessorySet& other)
{
    for (const auto& record : other.m_records)
        addObject(record);
}

bool QRXAccessorySet::removeObject(const QRXAccessoryPtr& record)
{
    return m_records.erase(record) != 0;
}

void QRXAccessorySet::minusSet(const QRXAccessorySet& other)
{
    for (const auto& record : other.m_records)
        removeObject(record);
}

std::vector<QRXAccessoryPtr> QRXAccessorySet::sortedObjects() const
{
    // Sorts a copied list of pointers; the set itself has no order to change.
    auto records = allObjects();
    std::sort(records.begin(), records.end(),
        [](const QRXAccessoryPtr& a, const QRXAccessoryPtr& b) { return a->description() < b->description(); });
    return records;
}

std::shared_ptr<QRXAccessorySet> QRXAccessorySet::filteredSetUsingPredicate(
    const vyra::PredicateFilter& predicate) const
{
    auto kept = create();
    for (const auto& record : m_records) {
        if (predicate.evaluateWithObject(*record))
            kept->addObject(record);
    }
    return kept;
}

std::shared_ptr<QRXAccessorySet> QRXAccessorySet::copy() const
{
    auto copied = create();
    // Copies the pointers only. Both sets then refer to the same records, but adding or removing
    // in one leaves the other alone.
    copied->m_records = m_records;
    return copied;
}

std::string QRXAccessorySet::description() const
{
    // Two members print as "{(", one indented line each with a comma after the first, then ")}".
    // An empty set gives just "{(" and ")}" on two lines.
    std::string text = "{(";
    bool first = true;
    for (const auto& record : sortedObjects()) {
        text += first ? "\n    " : ",\n    ";
        text += record->description();
        first = false;
    }
    return text + "\n)}";
}

}
