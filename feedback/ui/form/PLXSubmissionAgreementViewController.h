#pragma once

#include "platform/ui/MethodTable.h"
#include "platform/ui/ViewController.h"

namespace vyra {
class TextView;
}

// The privacy terms of a submission as a screen: agree once, agree for good, or disagree; it returns to the
// report form through the unwind segues "didAcceptPrivacyNotice" and "didDeclinePrivacyNotice".
class PLXSubmissionAgreementViewController : public vyra::ViewController, public vyra::MethodTarget {
public:
    static constexpr const char* kAcceptSegue = "didAcceptPrivacyNotice";
    static constexpr const char* kDeclineSegue = "didDeclinePrivacyNotice";

    std::string className() const override { return "PLXSubmissionAgreementViewController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    const std::shared_ptr<vyra::TextView>& legalTextView() const { return m_legalTextView; }
    void didPressAgreeButton(const std::shared_ptr<vyra::Object>& sender);
    void didPressAlwaysAgreeButton(const std::shared_ptr<vyra::Object>& sender);
    void didPressDisagreeButton(const std::shared_ptr<vyra::Object>& sender);

protected:
    void viewDidLoad() override;

private:
    void answer(bool suppressNotice, const char* segue, const std::shared_ptr<vyra::Object>& sender);

    std::shared_ptr<vyra::TextView> m_legalTextView;
};
