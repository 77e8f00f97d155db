#pragma once

#include <memory>

class PLXBugForm;
class PLXFormResponse;

// Where the mailbox list and the summary screen open the report form: through the application delegate, unless
// a stand-in was set (the screens' tests watch what would open).
class PLXReportFormOpener {
public:
    virtual ~PLXReportFormOpener() = default;
    virtual void beginFeedbackWithBugForm(const std::shared_ptr<PLXBugForm>& form) = 0;
    virtual void beginFeedbackWithFormResponse(const std::shared_ptr<PLXFormResponse>& response) = 0;

    // The stand-in when one is set, else the shared application's delegate; none without either.
    static std::shared_ptr<PLXReportFormOpener> current();
    static void setStandIn(std::shared_ptr<PLXReportFormOpener> opener);
};
