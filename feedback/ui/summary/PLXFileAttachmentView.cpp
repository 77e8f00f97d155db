/*
 * Builds a row with an icon beside a file name, the name wrapping over as many lines as it needs.
 * The constructor only fills the label and keeps the name, requirement and font. A later call of
 * build picks the icon, adds both subviews and sizes the icon from the kept font. Each call of
 * build adds its constraints anew, so it is meant to run once per row.
 */
#include "feedback/ui/summary/PLXFileAttachmentView.h"

#include "feedback/core/model/PLXFileRequirement.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"

PLXFileAttachmentView::PLXFileAttachmentView(const std::optional<std::string>& fileName,
    const std::shared_ptr<PLXFileRequirement>& requirement, const vyra::Font& font, vyra::Color textColor)
    : m_answerLabel(std::make_shared<vyra::Label>())
    , m_icon(std::make_shared<vyra::ImageView>())
    , m_fileName(fileName)
    , m_requirement(requirement)
    , m_font(font)
{
    setTranslatesAutoresizingMaskIntoConstraints(false);
    m_answerLabel->setNumberOfLines(0);
    m_answerLabel->setFont(font);
    m_answerLabel->setTextColor(textColor);
    m_answerLabel->setText(fileName.value_or(""));
}

vyra::ImagePtr PLXFileAttachmentView::appImage(const std::string& name)
{
    auto bundle = vyra::ResourceBundle::mainBundle();
    return bundle ? vyra::Image::named(name, bundle->bundlePath()) : nullptr;
}

void PLXFileAttachmentView::build()
{
    std::optional<std::string> iconName;
    // A file name decides the icon even when a requirement was given too. With neither, or when no
    // image is found, the icon view stays empty.
    if (m_fileName)
        iconName = PLXFileRequirement::iconForFileName(*m_fileName);
    else if (m_requirement)
        iconName = PLXFileRequirement::iconForRequirement();
    auto image = iconName ? appImage(*iconName) : nullptr;
    // Template rendering draws the image's shape in the view's tint colour instead of its own
    // colours.
    if (image)
        m_icon->setImage(image->imageWithRenderingMode(vyra::Image::RenderingMode::AlwaysTemplate));
    for (auto& view : std::initializer_list<std::shared_ptr<vyra::View>> { m_answerLabel, m_icon }) {
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        addSubview(view);
    }
    std::map<std::string, std::shared_ptr<vyra::View>> views { { "answerLabel", m_answerLabel }, { "icon", m_icon } };
    // Only the label is tied to both top and bottom, so its text sets the row's height; the icon
    // is centred separately below.
    for (auto format : { "H:|[icon]-(8)-[answerLabel]|", "V:|[answerLabel]|" }) {
        if (auto made = vyra::LayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views))
            addConstraints(*made);
    }
    auto self = sharedAs<vyra::View>();
    addConstraint(vyra::LayoutConstraint::constraintWithItem(self, vyra::LayoutAttribute::CenterY,
        vyra::LayoutRelation::Equal, m_icon, vyra::LayoutAttribute::CenterY, 1, 0));
    // The icon follows the text size and keeps the image's proportions: a 20 point font gives a
    // height of 22, and a 30 by 60 image then a width of 11. Without an image, or with one of zero
    // height, the width is 0 and the division is skipped.
    double height = 1.1 * m_font.pointSize();
    double width = image && image->size().height > 0 ? height * image->size().width / image->size().height : 0;
    addConstraint(vyra::LayoutConstraint::constraintWithItem(m_icon, vyra::LayoutAttribute::Height,
        vyra::LayoutRelation::Equal, nullptr, vyra::LayoutAttribute::NotAnAttribute, 1, height));
    addConstraint(vyra::LayoutConstraint::constraintWithItem(m_icon, vyra::LayoutAttribute::Width,
        vyra::LayoutRelation::Equal, nullptr, vyra::LayoutAttribute::NotAnAttribute, 1, width));
}
