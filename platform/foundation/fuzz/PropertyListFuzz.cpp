// Property lists in both forms: reading any bytes gives a value or an error, and every value that can be written
// reads back as itself (parse(write(v)) == v), in each form.
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/fuzz/FuzzTarget.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

using namespace vyra;
using Format = PropertyListCodec::Format;

namespace {

// The texts of the <date> elements of an XML document.
std::vector<std::string_view> datesOf(std::string_view text)
{
    std::vector<std::string_view> dates;
    for (size_t at = text.find("<date>"); at != std::string_view::npos; at = text.find("<date>", at + 6)) {
        size_t end = text.find("</date>", at);
        if (end == std::string_view::npos)
            break;
        dates.push_back(text.substr(at + 6, end - at - 6));
    }
    return dates;
}

// The XML form writes reals as their shortest text (a NaN loses its payload) and dates to the second.
bool sameValue(const Value& a, const Value& b, Format format)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Value::Type::Real:
        if (format == Format::Xml && std::isnan(*a.ifReal()))
            return std::isnan(*b.ifReal());
        return std::bit_cast<uint64_t>(*a.ifReal()) == std::bit_cast<uint64_t>(*b.ifReal());
    case Value::Type::Date:
        if (format == Format::Xml)
            return std::floor(a.ifDate()->seconds) == b.ifDate()->seconds;
        return std::bit_cast<uint64_t>(a.ifDate()->seconds) == std::bit_cast<uint64_t>(b.ifDate()->seconds);
    case Value::Type::Array: {
        auto& x = a.array();
        auto& y = b.array();
        if (x.size() != y.size())
            return false;
        for (size_t i = 0; i < x.size(); ++i) {
            if (!sameValue(x[i], y[i], format))
                return false;
        }
        return true;
    }
    case Value::Type::Dictionary: {
        auto& x = a.dictionary();
        auto& y = b.dictionary();
        if (x.size() != y.size())
            return false;
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
            if (i->first != j->first || !sameValue(i->second, j->second, format))
                return false;
        }
        return true;
    }
    default:
        return a == b;
    }
}

// What every XML reader accepts: character references only to characters XML holds, no U+FFFE or U+FFFF, and
// dates in the one form "YYYY-MM-DDTHH:MM:SSZ".
bool isPortableXml(std::string_view text)
{
    if (text.find("\xEF\xBF\xBE") != std::string_view::npos || text.find("\xEF\xBF\xBF") != std::string_view::npos)
        return false;
    for (size_t at = text.find("&#"); at != std::string_view::npos; at = text.find("&#", at + 2)) {
        size_t end = text.find(';', at);
        if (end == std::string_view::npos)
            return false;
        std::string_view digits = text.substr(at + 2, end - at - 2);
        int base = 10;
        if (digits.starts_with('x')) {
            base = 16;
            digits.remove_prefix(1);
        }
        uint32_t c = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), c, base);
        if (!(c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
                || (c >= 0x10000 && c <= 0x10FFFF)))
            return false;
    }
    for (auto date : datesOf(text)) {
        if (date.size() != 20 || date[4] != '-' || date[7] != '-' || date[10] != 'T' || date[13] != ':'
            || date[16] != ':' || date[19] != 'Z')
            return false;
    }
    return true;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A date read in the full form is that very date: no rolling over of days or seconds, nothing after it.
    for (auto text : datesOf(fuzz::textOf(data, size))) {
        Date date;
        if (!Date::parseIso8601(text, date))
            continue;
        VYRA_FUZZ_CHECK(text.size() == 10 || text.size() == 17 || text.size() == 20);
        if (text.size() == 20)
            VYRA_FUZZ_CHECK(date.iso8601() == text);
    }
    auto parsed = PropertyListCodec::parse(Data(data, data + size));
    if (!parsed)
        return 0;
    for (Format format : { Format::Xml, Format::Binary }) {
        auto written = PropertyListCodec::serialize(*parsed, format);
        if (!written)
            continue;
        if (format == Format::Xml)
            VYRA_FUZZ_CHECK(isPortableXml(fuzz::bytesText(*written)));
        Format detected {};
        auto reread = PropertyListCodec::parse(*written, &detected);
        VYRA_FUZZ_CHECK(reread.ok());
        VYRA_FUZZ_CHECK(detected == format);
        VYRA_FUZZ_CHECK(sameValue(*parsed, *reread, format));
    }
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Value> values = {
        Dictionary { { "BundleIdentifier", "com.vyra.Bridge" }, { "Count", 3 }, { "Ratio", 0.25 }, { "Enabled", true },
            { "When", Date { 86400.5 } }, { "Blob", Data { 0, 1, 2, 0xFF } },
            { "Items", Array { "a", 1, -1.5, false, Dictionary {} } } },
        Array { 0, 255, 65536, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), nan, -0.0,
            std::numeric_limits<double>::infinity(), Date { -62135596800.0 - Date::kUnixOffset } },
        Value("h\xC3\xA9llo & <tags> \r\n\t"),
        Array { Array { Array { Dictionary { { "deep", Array {} } } } } },
        Dictionary { { "", "" }, { "same", "shared" }, { "other", "shared" } },
    };
    std::vector<std::string> result;
    for (const auto& value : values) {
        for (Format format : { Format::Xml, Format::Binary }) {
            auto bytes = PropertyListCodec::serialize(value, format);
            if (bytes)
                result.push_back(fuzz::bytesText(*bytes));
        }
    }
    // What other tools write by hand: blank containers, a short date, character references.
    result.push_back("<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>a</key>\n\t<array>\n\t</array>\n"
                     "\t<key>d</key><date>2001-02-03</date>\n\t<key>s</key><string>&#65;&#x263A;</string>\n</dict>\n"
                     "</plist>\n");
    return result;
}
