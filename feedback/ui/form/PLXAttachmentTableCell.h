/*
 * Declares a table row whose look follows from a gathering state and an attachment type. The owner
 * sets both numbers and a gather function; each setter of a number redraws the row at once, while
 * the function waits for a tap on the button. The accessory views live as long as the cell and are
 * exposed for reading.
 */
#pragma once

#include "feedback/core/attachments/PLXAttachment.h"
#include "platform/ui/TableViewCell.h"

#include <functional>
#include <memory>

namespace vyra {
class ActivityIndicatorView;
class Button;
class Label;
}

// An attachment row of the report form: its image by attachment type and its accessory by gathering state
// (the GATHER button, a spinner, the disclosure indicator, "REQUIRED" or "DONE").
class PLXAttachmentTableCell : public vyra::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "AttachmentCell";

    explicit PLXAttachmentTableCell(
        vyra::TableViewCellStyle style = vyra::TableViewCellStyle::Default, std::string reuseIdentifier = {});
    std::string className() const override { return "PLXAttachmentTableCell"; }

    int32_t gatherState() const { return m_gatherState; }
    void setGatherState(int32_t state);
    int32_t attachmentType() const { return m_attachmentType; }
    void setAttachmentType(int32_t type);
    const std::function<void()>& gatherFunction() const { return m_gatherFunction; }
    // The cell owns the function, so a closure holding a shared pointer to this same cell would
    // keep the cell alive.
    void setGatherFunction(std::function<void()> function) { m_gatherFunction = std::move(function); }

    const std::shared_ptr<vyra::ActivityIndicatorView>& spinner() const { return m_spinner; }
    const std::shared_ptr<vyra::Button>& gatherButton() const { return m_gatherButton; }
    const std::shared_ptr<vyra::Label>& gatherOnTolvexLabel() const { return m_gatherOnTolvexLabel; }
    const std::shared_ptr<vyra::Label>& doneLabel() const { return m_doneLabel; }

    void gather();
    // Reads both stored numbers and calls one of the show methods below, which change the views
    // but not the numbers.
    void updateCell();
    void showGatheringState();
    void showGatheredState();
    void showNotGatheredState();
    void showFailedToGatherState();
    void showButtonState();

private:
    void commonInit();

    int32_t m_gatherState = PLXGatherStateNotGathered;
    int32_t m_attachmentType = 0;
    std::function<void()> m_gatherFunction;
    // Created once in commonInit; state changes reuse these objects.
    std::shared_ptr<vyra::ActivityIndicatorView> m_spinner;
    std::shared_ptr<vyra::Button> m_gatherButton;
    std::shared_ptr<vyra::Label> m_gatherOnTolvexLabel;
    std::shared_ptr<vyra::Label> m_doneLabel;
};
