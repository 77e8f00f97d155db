#pragma once

#include "platform/ui/TableViewCell.h"

// One characteristic row of the health profile: title and value; while its picker (the input view) is open
// the value is drawn in the tint colour.
class HPRFWistoriaTableViewCell : public vyra::TableViewCell {
public:
    HPRFWistoriaTableViewCell(vyra::TableViewCellStyle style, std::string reuseIdentifier);
    std::string className() const override { return "HPRFWistoriaTableViewCell"; }

    std::shared_ptr<vyra::View> inputView() const { return m_inputView; }
    void setInputView(std::shared_ptr<vyra::View> view) { m_inputView = std::move(view); }

    bool canBecomeFirstResponder() const override { return true; }
    bool canResignFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isShowingInput() const { return m_showingInput; }

private:
    std::shared_ptr<vyra::View> m_inputView;
    bool m_showingInput = false;
};
