#pragma once

#include "platform/foundation/Result.h"
#include "platform/ui/AttributedString.h"

#include <string_view>

namespace vyra {

// Styled text from an RTF document, the subset legal and help texts use: bold (\b, \b0), italic (\i, \i0),
// size (\fsN, half points), the colour table with \cfN, paragraphs, lines and tabs, \uN with its \ucN
// replacement count, \'hh in the Windows Latin code page, the escaped symbols, and raw text as UTF-8 (a byte that
// starts no UTF-8 sequence reads as Latin). Font, style and information tables, pictures, "\*" destinations and
// other unknown groups are skipped. The document must be one group starting "{\rtf"; unbalanced braces, a
// truncated or non-hexadecimal \'hh, or nesting deeper than kMaxNesting is an error naming the byte offset.
// Reading is linear in the document's length.
//
//   auto text = RtfReader::read(document);   // text->string(), text->runs()
class RtfReader {
public:
    static constexpr int kMaxNesting = 256;
    // Text before any \fs: 12 points.
    static constexpr double kDefaultPointSize = 12;

    static Result<AttributedString> read(std::string_view document);
};

}
