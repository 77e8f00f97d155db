// Strings tables in every form they come in (UTF-8 text, UTF-16 with its mark, a property list): a table or a
// parse error, never a read past the input.
#include "platform/foundation/CodecSupport.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/StringTables.h"
#include "platform/foundation/fuzz/FuzzTarget.h"

using namespace vyra;

// Parses the input as a strings table and checks either outcome. A failure must be the platform
// domain's parse error and no other; a table must hold valid UTF-8 in its keys and texts, whatever
// encoding came in. The seeds cover escapes, bare words, a key without a value, and both property
// list forms.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto table = StringTables::parse(Data(data, data + size));
    if (!table) {
        VYRA_FUZZ_CHECK(table.error().is(kPlatformErrorDomain, kErrorParse));
        return 0;
    }
    for (auto& [key, text] : *table) {
        VYRA_FUZZ_CHECK(CodecSupport::isValidUtf8(key));
        VYRA_FUZZ_CHECK(CodecSupport::isValidUtf8(text));
    }
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    std::vector<std::string> result = {
        "/* Pairing */\n\"TITLE\" = \"My Watch\";\n\"QUOTE\" = \"say \\\"hi\\\" \\\\ \\n\\t\\U00E9 \\UD83D\\UDE00 "
        "\\101\";\n"
        "BARE_KEY = bare.value;\n\"ALONE\";\n// end\n",
        "\xEF\xBB\xBF\"K\" = \"v\";",
        "k=v;",
    };
    std::u16string utf16 = u"\"HELLO\" = \"h\u00E9llo\";";
    std::string bytes = "\xFF\xFE";
    // Each unit goes out low byte first, to agree with the FF FE mark: U+00E9 becomes E9 00.
    for (char16_t unit : utf16) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    result.push_back(bytes);
    for (auto format : { PropertyListCodec::Format::Xml, PropertyListCodec::Format::Binary }) {
        auto plist = PropertyListCodec::serialize(Value(Dictionary { { "K", "v" }, { "EMPTY", "" } }), format);
        if (plist)
            result.push_back(fuzz::bytesText(*plist));
    }
    return result;
}
