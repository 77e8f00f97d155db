/*
 * Ties a list to the text-size setting: once the view has loaded, each change calls the virtual
 * reloadView, which the concrete list answers.
 */
#include "feedback/ui/PLXTableViewControler.h"

#include "feedback/core/settings/PLXLog.h"
#include "platform/ui/ContentSizeCategory.h"

void PLXTableViewControler::viewDidLoad()
{
    TableViewController::viewDidLoad();
    // Weak, so that the observation does not keep a closed list alive.
    auto weakSelf = weakAs<PLXTableViewControler>();
    m_textSizeObserver = vyra::EventCenter::defaultCenter().observe(
        vyra::kContentSizeCategoryDidChangeNotification, [weakSelf](const vyra::Notification&) {
            if (auto self = weakSelf.lock())
                self->reloadView();
        });
}

void PLXTableViewControler::reloadView()
{
    PLX_LOG_ERROR("Subclasses must override %s", "reloadView");
}
