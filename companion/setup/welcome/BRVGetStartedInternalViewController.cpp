/*
 * Fills its view with the get-started view, starting the animation and the welcome text when it is
 * about to appear and stopping the animation when it has gone.
 */
#include "companion/setup/welcome/BRVGetStartedInternalViewController.h"

#include "platform/ui/View.h"

BRVGetStartedInternalViewController::BRVGetStartedInternalViewController(std::shared_ptr<BRVSetupFlowHost> host)
    : m_getStartedView(BRVGetStartedView::create(std::move(host)))
{
}

BRVGetStartedInternalViewController::~BRVGetStartedInternalViewController()
{
    // viewDidDisappear stops only the animation, so the welcome text's updates are ended here.
    m_getStartedView->stopUpdatingWelcomeText();
}

void BRVGetStartedInternalViewController::viewDidLoad()
{
    view()->addSubview(m_getStartedView);
}

void BRVGetStartedInternalViewController::viewDidLayoutSubviews()
{
    auto bounds = view()->bounds();
    m_getStartedView->setFrame(bounds);
    view()->setFrame(bounds);
}

void BRVGetStartedInternalViewController::viewWillAppear(bool)
{
    m_getStartedView->startAnimating();
    m_getStartedView->updateWelcomeText();
}

void BRVGetStartedInternalViewController::viewDidDisappear(bool)
{
    m_getStartedView->stopAnimating();
}
