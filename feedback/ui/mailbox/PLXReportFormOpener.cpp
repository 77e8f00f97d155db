/*
 * Decides who opens the report form and forwards the two ways of starting it, with a new bug form
 * or an existing response, to the application delegate.
 */
#include "feedback/ui/mailbox/PLXReportFormOpener.h"

#include "feedback/ui/AppDelegate.h"
#include "platform/ui/Application.h"

namespace {

// Returned by reference, so setStandIn() can replace it; it starts out null.
std::shared_ptr<PLXReportFormOpener>& standIn()
{
    static std::shared_ptr<PLXReportFormOpener> opener;
    return opener;
}

class AppDelegateOpener : public PLXReportFormOpener {
public:
    explicit AppDelegateOpener(std::shared_ptr<AppDelegate> delegate)
        : m_delegate(std::move(delegate))
    {
    }
    void beginFeedbackWithBugForm(const std::shared_ptr<PLXBugForm>& form) override
    {
        m_delegate->beginFeedbackWithBugForm(form);
    }
    void beginFeedbackWithFormResponse(const std::shared_ptr<PLXFormResponse>& response) override
    {
        m_delegate->beginFeedbackWithFormResponse(response);
    }

private:
    std::shared_ptr<AppDelegate> m_delegate;
};

}

std::shared_ptr<PLXReportFormOpener> PLXReportFormOpener::current()
{
    if (standIn())
        return standIn();
    auto application = vyra::Application::shared();
    auto delegate = application ? std::dynamic_pointer_cast<AppDelegate>(application->delegate()) : nullptr;
    return delegate ? std::make_shared<AppDelegateOpener>(delegate) : nullptr;
}

void PLXReportFormOpener::setStandIn(std::shared_ptr<PLXReportFormOpener> opener)
{
    standIn() = std::move(opener);
}
