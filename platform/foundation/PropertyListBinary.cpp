/*
 * Turns the bytes of a binary property list into a Value tree and back. Reading begins at the
 * trailer, which tells the field widths, the object count, the top object and where the offset
 * table lies; from the top object, references are followed recursively through that table. Writing
 * takes two passes, because the width of a reference depends on how many objects there are:
 * flatten numbers the objects and shares equal scalars, then run writes them, the table and the
 * trailer. In both directions the first error is kept in m_error while false travels up to run.
 */
#include "platform/foundation/PropertyListBinary.h"

#include "platform/foundation/CodecSupport.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <map>
#include <optional>

namespace vyra::PropertyListBinary {

namespace {

using CodecSupport::parseError;

constexpr size_t kHeaderSize = 8;
// Six bytes the reader ignores, one byte each for the offset and reference widths, then three
// 8-byte numbers: 6 + 2 + 24 = 32.
constexpr size_t kTrailerSize = 32;

// The high four bits of an object's first byte. The low four hold a size or a length: 0x53 starts
// an ASCII string of three bytes.
enum Marker : uint8_t {
    kMarkerSimple = 0x0,
    kMarkerInteger = 0x1,
    kMarkerReal = 0x2,
    kMarkerDate = 0x3,
    kMarkerData = 0x4,
    kMarkerAsciiString = 0x5,
    kMarkerUtf16String = 0x6,
    kMarkerUid = 0x8,
    kMarkerArray = 0xA,
    kMarkerSet = 0xC,
    kMarkerDictionary = 0xD,
};

// These are whole marker bytes, high and low half together, within the kMarkerSimple group.
constexpr uint8_t kNull = 0x00;
constexpr uint8_t kFalse = 0x08;
constexpr uint8_t kTrue = 0x09;

// Nodes decoded from the file are charged against a budget so objects shared many times over
// (an array holding the same array twice, nested forty deep) cannot expand without limit.
constexpr uint64_t kNodeCost = sizeof(Value) + 16;
// The floor of 32 MiB applies to inputs up to 128 KiB; above that, 256 units for each input byte
// is the larger figure.
constexpr uint64_t kMinimumBudget = 32ull << 20;
constexpr uint64_t kBudgetPerInputByte = 256;

// Good for one run: a failed read leaves its marks in m_active and its error in m_error. The input
// is borrowed, not copied, and must stay alive until run returns.
class Reader {
public:
    explicit Reader(const Data& bytes)
        : m_bytes(bytes.data())
        , m_size(bytes.size())
    {
    }

    Result<Value> run()
    {
        // Has to come first: the subtraction that sets m_limit would wrap around on a shorter
        // input.
        if (m_size < kHeaderSize + kTrailerSize)
            return parseError(m_size, "file too short for a binary property list");
        if (std::memcmp(m_bytes, kMagic, kHeaderSize) != 0)
            return parseError(0, "not a binary property list");

        // Objects and the offset table have to end before this position, so it is the bound for
        // the later checks.
        m_limit = m_size - kTrailerSize;
        size_t trailer = m_limit;
        m_offsetSize = m_bytes[trailer + 6];
        m_refSize = m_bytes[trailer + 7];
        m_count = bigEndian(trailer + 8, 8);
        uint64_t top = bigEndian(trailer + 16, 8);
        m_tableOffset = bigEndian(trailer + 24, 8);

        if (m_offsetSize < 1 || m_offsetSize > 8)
            return parseError(trailer + 6, "bad offset size in trailer");
        if (m_refSize < 1 || m_refSize > 8)
            return parseError(trailer + 7, "bad object reference size in trailer");
        if (m_tableOffset < kHeaderSize || m_tableOffset > m_limit)
            return parseError(trailer + 24, "offset table outside the file");
        // Dividing avoids a product that could overflow, and relies on the offset size having been
        // found non-zero and the table offset not beyond m_limit. With 100 bytes between table and
        // trailer and 2-byte offsets, at most 50 objects are accepted. This also bounds the
        // allocation of m_active below.
        if (m_count == 0 || m_count > (m_limit - m_tableOffset) / m_offsetSize)
            return parseError(trailer + 8, "object count larger than the offset table");
        if (top >= m_count)
            return parseError(trailer + 16, "top object out of range");

        m_active.assign(static_cast<size_t>(m_count), false);
        m_budget = std::max(kMinimumBudget, m_size * kBudgetPerInputByte);

        Value value;
        // The top object counts as depth 1, and the trailer field that names it serves as the
        // place to report if the reference is bad.
        if (!readObject(top, 1, trailer + 16, value))
            return *m_error;
        return value;
    }

private:
    // Does no bounds check: the caller must have shown that all the bytes lie inside the input.
    // The bytes 01 2C give 300.
    uint64_t bigEndian(size_t at, unsigned count) const
    {
        uint64_t value = 0;
        for (unsigned i = 0; i < count; ++i)
            value = (value << 8) | m_bytes[at + i];
        return value;
    }

    // Keeps the first error, and returns false so that callers can fail and return in one
    // statement.
    bool fail(uint64_t offset, std::string description)
    {
        if (!m_error)
            m_error = parseError(offset, std::move(description));
        return false;
    }

    bool spend(uint64_t cost, size_t at)
    {
        // Comparing before subtracting keeps the unsigned budget from wrapping around to a huge
        // value.
        if (cost > m_budget)
            return fail(at, "property list expands beyond the size limit");
        m_budget -= cost;
        return true;
    }

    // Reads the reference stored at `at` (inside an array or dictionary) and checks its range.
    bool referenceAt(size_t at, uint64_t& ref)
    {
        // The bytes are known to be in range, since fits() was called for the whole run of
        // references. The range check here is what allows readObject to index m_active with the
        // result.
        ref = bigEndian(at, m_refSize);
        if (ref >= m_count)
            return fail(at, "object reference out of range");
        return true;
    }

    // The length of a data, string or container object: the low nibble, or an integer object after the marker.
    bool readLength(size_t markerAt, size_t& start, uint64_t& length)
    {
        // Lengths up to 14 sit in the marker itself; 15 means an integer object follows. For 5F 10
        // 14 the length is 20 and start is three bytes after the marker's position.
        uint8_t nibble = m_bytes[markerAt] & 0x0F;
        if (nibble != 0x0F) {
            length = nibble;
            start = markerAt + 1;
            return true;
        }
        size_t at = markerAt + 1;
        if (at >= m_limit)
            return fail(at, "truncated length");
        uint8_t marker = m_bytes[at];
        if ((marker >> 4) != kMarkerInteger || (marker & 0x0F) > 3)
            return fail(at, "malformed length");
        unsigned size = 1u << (marker & 0x0F);
        // Since at is below m_limit, the subtraction cannot wrap.
        if (m_limit - at - 1 < size)
            return fail(at, "truncated length");
        length = bigEndian(at + 1, size);
        start = at + 1 + size;
        return true;
    }

    // Checks that `count` items of `unit` bytes fit between `start` and the trailer.
    bool fits(size_t start, uint64_t count, uint64_t unit, size_t markerAt)
    {
        // Start never lies beyond m_limit here, and dividing instead of multiplying keeps a huge
        // count from overflowing past the check.
        if (count > (m_limit - start) / unit)
            return fail(markerAt, "object runs past the end of the data");
        return true;
    }

    // Decodes one object into out, which is set only on success. The caller guarantees that ref is
    // below m_count. An object referenced from several places is decoded again for each of them.
    // Errors about the reference itself are reported at referencedFrom, those about the contents
    // at the object.
    bool readObject(uint64_t ref, int depth, size_t referencedFrom, Value& out)
    {
        if (depth > CodecSupport::kMaxNesting)
            return fail(referencedFrom, "property list nested too deeply");
        // Only containers still being read are marked, so this catches a cycle. An array used
        // twice side by side passes, because its mark is cleared when it is complete.
        if (m_active[ref])
            return fail(referencedFrom, "object references itself");
        uint64_t offset = bigEndian(static_cast<size_t>(m_tableOffset + ref * m_offsetSize), m_offsetSize);
        // Besides guarding the read of the marker, this keeps the later "m_limit - at - 1" from
        // wrapping.
        if (offset < kHeaderSize || offset >= m_limit)
            return fail(m_tableOffset + ref * m_offsetSize, "object offset out of range");
        size_t at = static_cast<size_t>(offset);
        if (!spend(kNodeCost, at))
            return false;

        uint8_t marker = m_bytes[at];
        uint8_t nibble = marker & 0x0F;
        switch (marker >> 4) {
        case kMarkerSimple:
            if (marker == kNull) {
                out = Value();
                return true;
            }
            if (marker == kFalse || marker == kTrue) {
                out = marker == kTrue;
                return true;
            }
            return fail(at, "unknown object marker");
        case kMarkerInteger:
            return readInteger(at, nibble, out);
        case kMarkerReal:
            if (nibble == 2) {
                if (m_limit - at - 1 < 4)
                    return fail(at, "truncated real");
                // Widening a float to a double loses nothing; the writer puts out reals in eight
                // bytes only.
                out = static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(bigEndian(at + 1, 4))));
                return true;
            }
            if (nibble == 3) {
                if (m_limit - at - 1 < 8)
                    return fail(at, "truncated real");
                out = std::bit_cast<double>(bigEndian(at + 1, 8));
                return true;
            }
            return fail(at, "unsupported real size");
        case kMarkerDate:
            if (nibble != 3)
                return fail(at, "unsupported date size");
            if (m_limit - at - 1 < 8)
                return fail(at, "truncated date");
            // The seconds are taken over unchanged, as writeEntry stores them.
            out = Date { std::bit_cast<double>(bigEndian(at + 1, 8)) };
            return true;
        case kMarkerData: {
            size_t start;
            uint64_t length;
            // The order matters: fits() proves the length against the input before it is charged,
            // and both come before anything is allocated for it.
            if (!readLength(at, start, length) || !fits(start, length, 1, at) || !spend(length, at))
                return false;
            out = Data(m_bytes + start, m_bytes + start + length);
            return true;
        }
        case kMarkerAsciiString: {
            size_t start;
            uint64_t length;
            // A byte above 0x7F takes two bytes in UTF-8, hence the doubled charge.
            if (!readLength(at, start, length) || !fits(start, length, 1, at) || !spend(length * 2, at))
                return false;
            std::string text;
            text.reserve(static_cast<size_t>(length));
            // Bytes above 0x7F are taken as Latin-1 so the result is always valid UTF-8.
            for (size_t i = 0; i < length; ++i)
                CodecSupport::appendUtf8(text, m_bytes[start + i]);
            out = std::move(text);
            return true;
        }
        case kMarkerUtf16String: {
            size_t start;
            uint64_t length;
            // Here the length counts 16-bit units. One unit needs at most three UTF-8 bytes, and a
            // surrogate pair needs four for its two units.
            if (!readLength(at, start, length) || !fits(start, length, 2, at) || !spend(length * 3, at))
                return false;
            std::u16string units(static_cast<size_t>(length), u'\0');
            for (size_t i = 0; i < length; ++i)
                units[i] = static_cast<char16_t>(bigEndian(start + 2 * i, 2));
            out = CodecSupport::utf16ToUtf8(units.data(), units.size());
            return true;
        }
        case kMarkerUid:
            return fail(at, "object identifiers have no value form");
        case kMarkerArray:
        case kMarkerSet: {
            // A set reads as an array: values have no set type.
            size_t start;
            uint64_t length;
            // The slots are charged up front because reserve() allocates them before a single
            // child is read; each child then pays its own kNodeCost as well.
            if (!readLength(at, start, length) || !fits(start, length, m_refSize, at)
                || !spend(length * sizeof(Value), at))
                return false;
            Array array;
            array.reserve(static_cast<size_t>(length));
            // A return on failure leaves the mark set, which does no harm because the whole read
            // ends there.
            m_active[ref] = true;
            for (size_t i = 0; i < length; ++i) {
                size_t refAt = start + i * m_refSize;
                uint64_t child;
                Value item;
                if (!referenceAt(refAt, child) || !readObject(child, depth + 1, refAt, item))
                    return false;
                array.push_back(std::move(item));
            }
            m_active[ref] = false;
            out = std::move(array);
            return true;
        }
        case kMarkerDictionary: {
            size_t start;
            uint64_t length;
            if (!readLength(at, start, length) || !fits(start, length, 2ull * m_refSize, at))
                return false;
            Dictionary dictionary;
            m_active[ref] = true;
            for (size_t i = 0; i < length; ++i) {
                size_t keyAt = start + i * m_refSize;
                // All key references come first, then all value references. With three entries and
                // 2-byte references, the second key is at start + 2 and its value at start + 8.
                size_t valueAt = start + (length + i) * m_refSize;
                uint64_t keyRef, valueRef;
                Value key, item;
                if (!referenceAt(keyAt, keyRef) || !readObject(keyRef, depth + 1, keyAt, key))
                    return false;
                if (!key.isString())
                    return fail(keyAt, "dictionary key is not a string");
                if (!referenceAt(valueAt, valueRef) || !readObject(valueRef, depth + 1, valueAt, item))
                    return false;
                // Pays for the dictionary's own entry, beyond what key and value were charged when
                // they were read.
                if (!spend(kNodeCost, at))
                    return false;
                // When a key occurs twice, the later value replaces the earlier one.
                dictionary.insert_or_assign(key.string(), std::move(item));
            }
            m_active[ref] = false;
            out = std::move(dictionary);
            return true;
        }
        default:
            return fail(at, "unknown object marker");
        }
    }

    bool readInteger(size_t at, uint8_t nibble, Value& out)
    {
        if (nibble > 4)
            return fail(at, "unsupported integer size");
        unsigned size = 1u << nibble;
        if (m_limit - at - 1 < size)
            return fail(at, "truncated integer");
        // So 10 FF is 255, not -1, and the largest 4-byte value still fits in a signed 64-bit
        // integer.
        if (size < 8) {
            // One, two and four byte integers are unsigned.
            out = static_cast<int64_t>(bigEndian(at + 1, size));
            return true;
        }
        if (size == 8) {
            // Eight bytes are two's complement, which is why appendInteger gives negative numbers
            // this size.
            out = static_cast<int64_t>(bigEndian(at + 1, 8));
            return true;
        }
        uint64_t high = bigEndian(at + 1, 8);
        uint64_t low = bigEndian(at + 9, 8);
        // A 16-byte integer fits if its upper half merely extends the sign of the lower one. An
        // upper half of 0 with a lower half of 2^63 is refused, being one more than INT64_MAX.
        bool fitsPositive = high == 0 && low <= uint64_t(INT64_MAX);
        bool fitsNegative = high == UINT64_MAX && low > uint64_t(INT64_MAX);
        if (!fitsPositive && !fitsNegative)
            return fail(at, "integer does not fit in 64 signed bits");
        out = static_cast<int64_t>(low);
        return true;
    }

    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_limit = 0;
    unsigned m_offsetSize = 0;
    unsigned m_refSize = 0;
    uint64_t m_count = 0;
    uint64_t m_tableOffset = 0;
    std::vector<bool> m_active;
    uint64_t m_budget = 0;
    std::optional<Error> m_error;
};

// Reals and dates are shared only when their bits agree: Value's order holds every NaN equal and -0 equal to
// 0, and sharing those would merge values that differ.
struct ValuePointerLess {
    static std::optional<uint64_t> bitsOf(const Value& value)
    {
        if (auto real = value.ifReal())
            return std::bit_cast<uint64_t>(*real);
        if (auto date = value.ifDate())
            return std::bit_cast<uint64_t>(date->seconds);
        return std::nullopt;
    }
    bool operator()(const Value* a, const Value* b) const
    {
        // The bit patterns give an order fit for a map key, not a numeric one. Both values have
        // the same type here, so bitsOf(*b) holds a value whenever bitsOf(*a) does.
        if (a->type() == b->type()) {
            if (auto bitsA = bitsOf(*a))
                return *bitsA < *bitsOf(*b);
        }
        return Value::compare(*a, *b) < 0;
    }
};

// The smallest of the widths 1, 2, 4 and 8 that holds the value: 255 takes one byte, 256 two and
// 65536 four. Three is left out because integer markers can express only powers of two.
unsigned bytesFor(uint64_t value)
{
    if (value <= 0xFF)
        return 1;
    if (value <= 0xFFFF)
        return 2;
    if (value <= 0xFFFFFFFF)
        return 4;
    return 8;
}

// Good for one run. The entries point into the caller's value, which must stay alive and unchanged
// until run returns.
class Writer {
public:
    Result<Data> run(const Value& value)
    {
        uint64_t top;
        if (!flatten(value, 0, top))
            return *m_error;

        // The highest index decides the width, not the count: 256 entries are numbered 0 to 255
        // and still use one byte. A successful flatten leaves at least one entry, so the
        // subtraction cannot wrap.
        m_refSize = bytesFor(m_entries.size() - 1);
        m_out.assign(kMagic, kMagic + kHeaderSize);
        std::vector<uint64_t> offsets;
        offsets.reserve(m_entries.size());
        for (auto& entry : m_entries) {
            offsets.push_back(m_out.size());
            writeEntry(entry);
        }

        uint64_t tableOffset = m_out.size();
        // The table starts behind the last object, so a width that holds its position holds each
        // object's offset too.
        unsigned offsetSize = bytesFor(tableOffset);
        for (uint64_t offset : offsets)
            appendBigEndian(offset, offsetSize);

        // From here on the order of the fields must match the positions at which Reader::run reads
        // them.
        m_out.insert(m_out.end(), 6, 0);
        m_out.push_back(static_cast<uint8_t>(offsetSize));
        m_out.push_back(static_cast<uint8_t>(m_refSize));
        appendBigEndian(m_entries.size(), 8);
        appendBigEndian(top, 8);
        appendBigEndian(tableOffset, 8);
        return std::move(m_out);
    }

private:
    // refs stays empty for scalars. For a dictionary it holds the key indexes followed by the
    // value indexes, in the layout of the file.
    struct Entry {
        const Value* value;
        std::vector<uint64_t> refs;
    };

    bool fail(std::string description)
    {
        if (!m_error)
            m_error = CodecSupport::unencodableError(std::move(description));
        return false;
    }

    // Equal scalars (strings, numbers, dates, data) are written once and shared.
    uint64_t intern(const Value* value)
    {
        // The next free index is offered; if an equal value is already there, the map keeps the
        // old index and no entry is added.
        auto [it, inserted] = m_unique.try_emplace(value, m_entries.size());
        if (inserted)
            m_entries.push_back({ value, {} });
        return it->second;
    }

    // Gives the value an index and appends entries for what it contains. A container takes its
    // index before its children, so the top value ends up as index 0.
    bool flatten(const Value& value, int depth, uint64_t& index)
    {
        // Depth starts at 0 here and at 1 in the reader, so this test and the reader's "depth >
        // kMaxNesting" allow the same number of levels.
        if (depth >= CodecSupport::kMaxNesting)
            return fail("property list nested too deeply");
        switch (value.type()) {
        case Value::Type::Null:
            return fail("null has no property-list form");
        case Value::Type::String:
            // Checked now because writeEntry has no way to report an error when it converts the
            // text to UTF-16.
            if (!CodecSupport::isValidUtf8(value.string()))
                return fail("string is not valid UTF-8");
            index = intern(&value);
            return true;
        case Value::Type::Array: {
            index = m_entries.size();
            m_entries.push_back({ &value, {} });
            std::vector<uint64_t> refs;
            refs.reserve(value.array().size());
            for (auto& item : value.array()) {
                uint64_t child;
                if (!flatten(item, depth + 1, child))
                    return false;
                refs.push_back(child);
            }
            // The entry is looked up again by index, as the children's push_back calls may have
            // moved the vector's contents; a reference taken before the loop could dangle.
            m_entries[index].refs = std::move(refs);
            return true;
        }
        case Value::Type::Dictionary: {
            index = m_entries.size();
            m_entries.push_back({ &value, {} });
            auto& dictionary = value.dictionary();
            std::vector<uint64_t> refs(dictionary.size() * 2);
            size_t i = 0;
            for (auto& [key, item] : dictionary) {
                // A dictionary key needs a Value of its own to be interned like any other string.
                // The deque is essential: its emplace_back leaves existing elements where they
                // are, while the entries and the map hold pointers to them.
                Value& keyValue = m_keys.emplace_back(key);
                if (!flatten(keyValue, depth + 1, refs[i]) || !flatten(item, depth + 1, refs[dictionary.size() + i]))
                    return false;
                ++i;
            }
            m_entries[index].refs = std::move(refs);
            return true;
        }
        default:
            index = intern(&value);
            return true;
        }
    }

    void appendBigEndian(uint64_t value, unsigned size)
    {
        // Decrementing inside the condition lets the unsigned counter reach 0 and stop there.
        for (unsigned i = size; i-- > 0;)
            m_out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }

    void appendInteger(int64_t value)
    {
        // Negative numbers take the full eight bytes because the reader treats shorter integers as
        // unsigned.
        if (value < 0) {
            m_out.push_back(0x13);
            appendBigEndian(static_cast<uint64_t>(value), 8);
            return;
        }
        unsigned size = bytesFor(static_cast<uint64_t>(value));
        // The low four bits hold the exponent of the size: 1, 2, 4 and 8 become 0, 1, 2 and 3. So
        // 300 is written as 11 01 2C.
        m_out.push_back(static_cast<uint8_t>(0x10 | std::countr_zero(size)));
        appendBigEndian(static_cast<uint64_t>(value), size);
    }

    void appendMarker(uint8_t type, uint64_t length)
    {
        // 15 in the low bits announces a separate length, so 14 is the longest that fits in the
        // marker. A length of 20 for an ASCII string gives 5F 10 14.
        if (length < 15) {
            m_out.push_back(static_cast<uint8_t>(type << 4 | length));
            return;
        }
        m_out.push_back(static_cast<uint8_t>(type << 4 | 0x0F));
        appendInteger(static_cast<int64_t>(length));
    }

    void writeEntry(const Entry& entry)
    {
        const Value& value = *entry.value;
        switch (value.type()) {
        // Not reached after a successful flatten, which refuses null.
        case Value::Type::Null:
            break;
        case Value::Type::Bool:
            m_out.push_back(*value.ifBool() ? kTrue : kFalse);
            break;
        case Value::Type::Integer:
            appendInteger(*value.ifInteger());
            break;
        case Value::Type::Real:
            m_out.push_back(0x23);
            appendBigEndian(std::bit_cast<uint64_t>(*value.ifReal()), 8);
            break;
        case Value::Type::Date:
            m_out.push_back(0x33);
            appendBigEndian(std::bit_cast<uint64_t>(value.ifDate()->seconds), 8);
            break;
        case Value::Type::Data:
            appendMarker(kMarkerData, value.data().size());
            m_out.insert(m_out.end(), value.data().begin(), value.data().end());
            break;
        case Value::Type::String: {
            const std::string& text = value.string();
            // Text with any byte from 0x80 up goes out as UTF-16; an empty string counts as ASCII.
            bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
            if (ascii) {
                appendMarker(kMarkerAsciiString, text.size());
                m_out.insert(m_out.end(), text.begin(), text.end());
                break;
            }
            std::u16string units;
            CodecSupport::utf8ToUtf16(text, units);
            // The length is in 16-bit units, not bytes: the single character U+00E9 is written as
            // 61 00 E9.
            appendMarker(kMarkerUtf16String, units.size());
            for (char16_t unit : units)
                appendBigEndian(unit, 2);
            break;
        }
        case Value::Type::Array:
            appendMarker(kMarkerArray, entry.refs.size());
            for (uint64_t ref : entry.refs)
                appendBigEndian(ref, m_refSize);
            break;
        case Value::Type::Dictionary:
            appendMarker(kMarkerDictionary, entry.refs.size() / 2);
            for (uint64_t ref : entry.refs)
                appendBigEndian(ref, m_refSize);
            break;
        }
    }

    std::vector<Entry> m_entries;
    // Keyed by address but ordered by the value behind it, so the values pointed to must not
    // change while the map is in use.
    std::map<const Value*, uint64_t, ValuePointerLess> m_unique;
    std::deque<Value> m_keys;
    unsigned m_refSize = 1;
    Data m_out;
    std::optional<Error> m_error;
};

}

Result<Value> parse(const Data& bytes)
{
    return Reader(bytes).run();
}

Result<Data> serialize(const Value& value)
{
    return Writer().run(value);
}

}
