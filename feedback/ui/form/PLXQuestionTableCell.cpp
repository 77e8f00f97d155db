/*
 * Puts an arrow in front of the question label while the row is marked as an error. setShowError
 * stores the flag, and updateErrorArrow then adds the arrow with its constraints to the content
 * view or takes it out. awakeFromNib applies the flag as well, for the labels that the constraints
 * refer to are outlets.
 */
#include "feedback/ui/form/PLXQuestionTableCell.h"

#include "feedback/core/model/PLXQuestion.h"
#include "feedback/ui/form/PLXFormImages.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"

VYRA_REGISTER_CLASS(PLXQuestionTableCell);

PLXQuestionTableCell::PLXQuestionTableCell(vyra::TableViewCellStyle style, std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier))
{
    commonInit();
}

const vyra::MethodTable& PLXQuestionTableCell::classMethodTable()
{
    static const vyra::MethodTable table = [] {
        vyra::MethodTable t("PLXQuestionTableCell");
        t.addOutlet("questionLabel", &PLXQuestionTableCell::m_questionLabel);
        t.addOutlet("answerLabel", &PLXQuestionTableCell::m_answerLabel);
        t.addOutlet("fauxAccessoryView", &PLXQuestionTableCell::m_fauxAccessoryView);
        return t;
    }();
    return table;
}

void PLXQuestionTableCell::commonInit()
{
    m_showError = false;
    // A missing image gives an image view without a picture, not a null m_errorArrow.
    m_errorArrow = std::make_shared<vyra::ImageView>(PLXBundleImage(kErrorArrowImage));
    // Otherwise constraints made from the autoresizing mask would compete with those added in
    // showErrorArrow.
    m_errorArrow->setTranslatesAutoresizingMaskIntoConstraints(false);
}

void PLXQuestionTableCell::awakeFromNib()
{
    updateErrorArrow();
    if (auto accessory = fauxAccessoryView())
        accessory->setTintColor(vyra::Color::rgb(199 / 255.0, 199 / 255.0, 0.8, 1));
}

void PLXQuestionTableCell::setShowError(bool showError)
{
    m_showError = showError;
    updateErrorArrow();
}

void PLXQuestionTableCell::updateErrorArrow()
{
    if (m_showError)
        showErrorArrow();
    else
        hideErrorArrow();
}

void PLXQuestionTableCell::showErrorArrow()
{
    auto question = questionLabel();
    // An arrow that already has a superview is left alone, so repeated calls do not add the
    // constraints twice. Without a question label there is nothing to place it against, and only
    // the flag is kept.
    if (!m_errorArrow || m_errorArrow->superview() || !question)
        return;
    auto content = contentView();
    content->addSubview(m_errorArrow);
    std::map<std::string, std::shared_ptr<vyra::View>> views { { "arrow", m_errorArrow }, { "q", question } };
    if (auto answer = answerLabel())
        views["a"] = answer;
    // With a left inset of 15 the arrow runs from 15 to 33 and the question starts at 33 + 8 = 41.
    // The inset is read only when the arrow is added.
    std::map<std::string, double> metrics { { "margin", separatorInset().left } };
    std::vector<std::string> formats { "|-margin-[arrow(18)]-8-[q]" };
    // A format may name only views in the map, so the answer's is left out when the cell has no
    // answer label.
    if (views.count("a"))
        formats.push_back("[arrow]-8-[a]");
    for (auto& format : formats) {
        auto made = vyra::LayoutConstraint::constraintsWithVisualFormat(format, 0, metrics, views);
        if (made)
            content->addConstraints(*made);
    }
    // The format fixes the arrow's width but not its height or vertical place, which these two
    // constraints supply.
    content->addConstraint(vyra::LayoutConstraint::constraintWithItem(m_errorArrow, vyra::LayoutAttribute::Height,
        vyra::LayoutRelation::Equal, nullptr, vyra::LayoutAttribute::NotAnAttribute, 1, kArrowSize));
    content->addConstraint(vyra::LayoutConstraint::constraintWithItem(m_errorArrow, vyra::LayoutAttribute::CenterY,
        vyra::LayoutRelation::Equal, content, vyra::LayoutAttribute::CenterY, 1, 0));
}

void PLXQuestionTableCell::hideErrorArrow()
{
    // m_errorArrow keeps the view alive after removal, so that showErrorArrow can add the same one
    // again.
    if (m_errorArrow && m_errorArrow->superview())
        m_errorArrow->removeFromSuperview();
}
