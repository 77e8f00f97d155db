/*
 * Draws a person's initials centred on a grey disc and returns the result as an image. Font size
 * and text position follow from the diameter, so the proportions hold at any size, while the style
 * changes only the shades. The initials are worked out separately from the drawing and need no
 * renderer.
 */
#include "platform/store/ContactMonogramRenderer.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextLayout.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vyra {

namespace {

// Skips white space and malformed UTF-8, for which U8_NEXT yields a negative value while still
// moving on, so the loop ends. The first other character counts even if it is no letter: " élan"
// gives "É", "42" gives "4".
std::string firstLetterUpper(const std::string& text)
{
    int32_t offset = 0;
    const auto length = static_cast<int32_t>(text.size());
    while (offset < length) {
        UChar32 character = 0;
        U8_NEXT(text.data(), offset, length, character);
        if (character < 0 || u_isspace(character))
            continue;
        character = u_toupper(character);
        char buffer[U8_MAX_LENGTH];
        int32_t written = 0;
        UBool failed = false;
        U8_APPEND(buffer, written, U8_MAX_LENGTH, character, failed);
        return failed ? std::string() : std::string(buffer, size_t(written));
    }
    return {};
}

}

// Zero, negative and NaN diameters all fail the comparison and become 1, so the image never has an
// empty size.
ContactMonogramRenderer::ContactMonogramRenderer(int style, double diameter)
    : m_style(style)
    , m_diameter(diameter > 0 ? diameter : 1)
{
}

std::string ContactMonogramRenderer::initialsForPerson(const ContactsStore::Person& person)
{
    std::string initials = firstLetterUpper(person.firstName) + firstLetterUpper(person.lastName);
    // Names made only of spaces count as empty here, so the nickname steps in for them too.
    return initials.empty() ? firstLetterUpper(person.nickname) : initials;
}

std::shared_ptr<Image> ContactMonogramRenderer::monogramForPerson(const ContactsStore::Person& person) const
{
    // The style is a plain int, and any value other than kStyleFilled is drawn as light.
    bool filled = m_style == kStyleFilled;
    auto context
        = GraphicsContext::createImageContext(Size { m_diameter, m_diameter }, false, Screen::mainScreen().scale());
    context->setFillColor(filled ? Color::white(0.6) : Color::white(0.9));
    context->fillEllipseInRect(Rect(0, 0, m_diameter, m_diameter));
    std::string initials = initialsForPerson(person);
    if (!initials.empty()) {
        TextAttributes attributes;
        attributes.font = Font::systemFont(m_diameter * 0.42, Font::Weight::Medium);
        attributes.foregroundColor = filled ? Color::white(1) : Color::white(0.3);
        AttributedString text(initials, attributes);
        Size measured = TextLayout::layout(text).size();
        // Half of the space left over goes on each side: text 20 wide on a 32 disc starts at 6.
        context->drawText(text, Point { (m_diameter - measured.width) / 2, (m_diameter - measured.height) / 2 });
    }
    return context->makeImage();
}

}
