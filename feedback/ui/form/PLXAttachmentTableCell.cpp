/*
 * Draws an attachment row from two stored numbers, the gathering state and the attachment type.
 * Construction builds the spinner, the button and the two labels once, and later updates swap them
 * in and out as the row's accessory. Either setter stores its number and runs the full update,
 * which picks the accessory from the state and then the image from the type. A tap on the button
 * climbs the view tree to its cell and runs the function stored there.
 */
#include "feedback/ui/form/PLXAttachmentTableCell.h"

#include "feedback/core/model/PLXImport.h"
#include "feedback/core/settings/uPLXConstants.h"
#include "feedback/ui/form/PLXFormImages.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

VYRA_REGISTER_CLASS(PLXAttachmentTableCell);

PLXAttachmentTableCell::PLXAttachmentTableCell(vyra::TableViewCellStyle style, std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier))
{
    // The accessories have to exist before the first update, because the show methods dereference
    // the spinner. The constructor itself runs no update, so the first setter call gives the row
    // its image and accessory.
    commonInit();
}

void PLXAttachmentTableCell::commonInit()
{
    // Half the row height at construction: a row 44 high gets a spinner of 22 by 22.
    double side = frame().height() / 2;
    m_spinner = std::make_shared<vyra::ActivityIndicatorView>(vyra::ActivityIndicatorViewStyle::Gray);
    m_spinner->setFrame({ { 0, 0 }, { side, side } });
    m_gatherButton = vyra::Button::buttonWithType(vyra::ButtonType::System);
    m_gatherButton->setTitle(PLXImport::localized("GATHER"));
    m_gatherButton->sizeToFit();
    // The button finds its cell as its accessory, so it holds no reference back to it.
    m_gatherButton->addAction(
        [](vyra::Control& sender) {
            for (auto view = sender.superview(); view; view = view->superview()) {
                if (auto cell = std::dynamic_pointer_cast<PLXAttachmentTableCell>(view))
                    return cell->gather();
            }
        },
        vyra::ControlEvents::kTouchUpInside);
    m_gatherOnTolvexLabel = std::make_shared<vyra::Label>();
    m_gatherOnTolvexLabel->setText(PLXImport::localized("REQUIRED"));
    m_gatherOnTolvexLabel->setTextColor(vyra::Color::redColor());
    m_gatherOnTolvexLabel->sizeToFit();
    m_doneLabel = std::make_shared<vyra::Label>();
    m_doneLabel->setText(PLXImport::localized("DONE"));
    m_doneLabel->setTextColor(vyra::Color::gray());
    m_doneLabel->sizeToFit();
}

void PLXAttachmentTableCell::gather()
{
    // Calling an empty std::function throws, so a row without one ignores the tap. The gathering
    // state does not change here; that takes a call to setGatherState.
    if (m_gatherFunction)
        m_gatherFunction();
}

void PLXAttachmentTableCell::setGatherState(int32_t state)
{
    m_gatherState = state;
    updateCell();
}

void PLXAttachmentTableCell::setAttachmentType(int32_t type)
{
    m_attachmentType = type;
    updateCell();
}

void PLXAttachmentTableCell::updateCell()
{
    auto image = imageView();
    // Both colours are reset before the switch because the button state replaces them, and a row
    // leaving that state would otherwise keep its tinted text and grey image.
    image->setTintColor(uPLXConstants::tintColor());
    textLabel()->setTextColor(vyra::Color::black());
    switch (m_gatherState) {
    case PLXGatherStateGathering:
        showGatheringState();
        break;
    case PLXGatherStateGathered:
        showGatheredState();
        break;
    case PLXGatherStateFailed:
        showFailedToGatherState();
        break;
    case PLXGatherStateButton:
        showButtonState();
        image->setTintColor(vyra::Color::lightGray());
        break;
    default:
        showNotGatheredState();
        break;
    }
    const char* name = nullptr;
    switch (m_attachmentType) {
    case PLXAttachmentTypeRequirement:
    case PLXAttachmentTypeComputerRequirement:
        name = "vyra-drafts";
        break;
    case PLXAttachmentTypeScreenshot:
        name = "photoFile";
        break;
    case PLXAttachmentTypeVideo:
        name = "videoFile";
        break;
    case PLXAttachmentTypeAddButton:
        name = "paperclip";
        break;
    default:
        break;
    }
    // A type without an image name clears the image, so a reused row does not keep the previous
    // one.
    image->setImage(name ? PLXBundleImage(name, true) : nullptr);
}

void PLXAttachmentTableCell::showGatheringState()
{
    setAccessoryView(m_spinner);
    m_spinner->startAnimating();
}

void PLXAttachmentTableCell::showGatheredState()
{
    m_spinner->stopAnimating();
    // Takes away the spinner, button or label of an earlier state, leaving the disclosure
    // indicator as the accessory.
    setAccessoryView(nullptr);
    setAccessoryType(vyra::TableViewCellAccessoryType::DisclosureIndicator);
}

void PLXAttachmentTableCell::showNotGatheredState()
{
    m_spinner->stopAnimating();
    // A plain requirement can be gathered from this row, so it gets the button; a computer
    // requirement gets a label that takes no action.
    if (m_attachmentType == PLXAttachmentTypeRequirement)
        setAccessoryView(m_gatherButton);
    else if (m_attachmentType == PLXAttachmentTypeComputerRequirement)
        setAccessoryView(m_gatherOnTolvexLabel);
}

void PLXAttachmentTableCell::showFailedToGatherState()
{
    m_spinner->stopAnimating();
    setAccessoryView(m_doneLabel);
}

void PLXAttachmentTableCell::showButtonState()
{
    m_spinner->stopAnimating();
    setAccessoryView(nullptr);
    setAccessoryType(vyra::TableViewCellAccessoryType::None);
    textLabel()->setTextColor(uPLXConstants::tintColor());
}
