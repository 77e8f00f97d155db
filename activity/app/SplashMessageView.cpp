/*
 * Builds a splash screen of an image, a title, a message and a line of text with a link, then
 * places them on each layout pass. The first three are stacked downward, each placed from the
 * bottom of the one above, while the link text is anchored to the bottom edge. Fonts and distances
 * come as pairs of a small and a big value, chosen through one helper.
 */
#include "activity/app/SplashMessageView.h"

#include "activity/util/FitnessStrings.h"
#include "activity/util/FitnessViewAdditions.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/ActivityRingsKit/ActivityFonts.h"
#include "platform/ui/Image.h"

#include <cmath>

using namespace vyra;
using FitnessStrings::localized;

namespace {

const Color kMessageGrey = Color::rgb(142.0 / 255, 142.0 / 255, 147.0 / 255);

std::string formatWith(const std::string& format, const std::string& argument)
{
    // Replaces the first placeholder and leaves later ones as they are: "See %@ now" with "this"
    // gives "See this now". A format without one comes back unchanged.
    auto at = format.find("%@");
    if (at == std::string::npos)
        return format;
    return format.substr(0, at) + argument + format.substr(at + 2);
}

}

std::shared_ptr<SplashMessageView> SplashMessageView::create(const Rect& frame)
{
    auto view = std::shared_ptr<SplashMessageView>(new SplashMessageView(frame));
    auto bundle = ResourceBundle::mainBundle();
    // Without a main bundle the image is null, and layout then gives the image view a size of
    // zero.
    auto image = bundle ? Image::named("fitness-splash-icon", bundle->bundlePath()) : nullptr;
    view->m_rings = std::make_shared<ImageView>(image);
    view->addSubview(view->m_rings);

    view->m_title = std::make_shared<Label>(Rect {});
    view->m_title->setText(localized("FITNESS"));
    view->m_title->setTextColor(Color::whiteColor());
    view->m_title->setFont(ActivityFonts::displayFont(std::round(view->scaled(31, 41))));
    view->addSubview(view->m_title);

    view->m_message = std::make_shared<Label>(Rect {});
    view->m_message->setText(localized("SPLASH_MSG"));
    view->m_message->setTextColor(kMessageGrey);
    view->m_message->setFont(ActivityFonts::displayFont(std::round(view->scaled(18, 23))));
    view->m_message->setNumberOfLines(0);
    view->addSubview(view->m_message);

    auto display = localized("WATCH_URL_DISPLAY");
    auto line = formatWith(localized("LEARN_MORE"), display);
    TextAttributes all;
    all.font = ActivityFonts::mediumFont(view->scaled(11, 13));
    all.foregroundColor = kMessageGrey;
    AttributedString text(line, all);
    // The link is laid over the base attributes just where the display text occurs. If a
    // translation leaves out the placeholder and the text is not found, the line stays plain.
    if (auto at = line.find(display); at != std::string::npos) {
        TextAttributes link;
        link.link = localized("WATCH_URL");
        link.underlineStyle = UnderlineStyle::Single;
        text.addAttributes(link, { at, display.size() });
    }
    view->m_learnMore = std::make_shared<TextView>(Rect {});
    view->m_learnMore->setEditable(false);
    view->m_learnMore->setBackgroundColor(Color::clear());
    view->m_learnMore->setAttributedText(text);
    // The view is its own delegate and has to be passed as a shared pointer, which exists here but
    // not yet in the constructor.
    view->m_learnMore->setDelegate(std::static_pointer_cast<TextViewDelegate>(view));
    view->addSubview(view->m_learnMore);
    return view;
}

double SplashMessageView::scaled(double small, double big) const
{
    return FitnessViewAdditions::scaledValueForSmallWidthBigWidth(*this, small, big);
}

void SplashMessageView::layoutSubviews()
{
    View::layoutSubviews();
    double w = bounds().width(), h = bounds().height();
    double left = scaled(36, 43);
    // Takes the right margin and the left edge off the width: with the small values, a width of
    // 320 leaves 320 - 30 - 36 = 254.
    double textWidth = w - scaled(30, 36) - left;
    Size ringSize = m_rings->image() ? m_rings->image()->size() : Size {};
    m_rings->setFrame({ scaled(30, 36), scaled(115, 142), ringSize.width, ringSize.height });
    double ringBottom = m_rings->frame().maxY();

    // A height of 1e6 is in effect no limit, so the measured height depends on the column's width.
    auto titleSize = m_title->sizeThatFits({ textWidth, 1e6 });
    m_title->setFrame({ left, ringBottom + scaled(20, 30), titleSize.width, titleSize.height });
    auto messageSize = m_message->sizeThatFits({ textWidth, 1e6 });
    // Needs the title's frame from the step above. The message takes the full column width, while
    // the title keeps its measured width.
    m_message->setFrame({ left, m_title->frame().maxY() + scaled(5, 10), textWidth, messageSize.height });
    auto learnSize = m_learnMore->sizeThatFits({ textWidth, 1e6 });
    // Measured up from the bottom, so taller text grows upward: with a height of 568, the small
    // margin of 33 and text 30 high, the top is at 505.
    m_learnMore->setFrame({ left, h - scaled(33, 32) - learnSize.height, textWidth, learnSize.height });
}
