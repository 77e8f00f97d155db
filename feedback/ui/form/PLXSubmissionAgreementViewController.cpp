/*
 * Turns the three buttons of the terms screen into a stored preference followed by an unwind
 * segue. The method table links the storyboard's names to members, and the three handlers differ
 * just in the flag and segue they hand to answer(). On a pad, viewDidLoad also fits the screen's
 * size to the text.
 */
#include "feedback/ui/form/PLXSubmissionAgreementViewController.h"

#include "feedback/core/settings/PLXLog.h"
#include "feedback/core/settings/PLXSharedConstants.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Device.h"
#include "platform/ui/TextView.h"

VYRA_REGISTER_CLASS(PLXSubmissionAgreementViewController);

const vyra::MethodTable& PLXSubmissionAgreementViewController::classMethodTable()
{
    static const vyra::MethodTable table = [] {
        vyra::MethodTable t("PLXSubmissionAgreementViewController");
        t.addOutlet("legalTextView", &PLXSubmissionAgreementViewController::m_legalTextView);
        t.add("didPressAgreeButton:", &PLXSubmissionAgreementViewController::didPressAgreeButton);
        t.add("didPressAlwaysAgreeButton:", &PLXSubmissionAgreementViewController::didPressAlwaysAgreeButton);
        t.add("didPressDisagreeButton:", &PLXSubmissionAgreementViewController::didPressDisagreeButton);
        return t;
    }();
    return table;
}

void PLXSubmissionAgreementViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    // On other devices, or with no text view connected, the preferred size is left as it was.
    if (vyra::Device::currentDevice()->userInterfaceIdiom() != vyra::UserInterfaceIdiom::Pad || !m_legalTextView)
        return;
    // A pop-over or sheet as high as the whole text.
    m_legalTextView->setScrollEnabled(false);
    // A text view 500 wide is measured at 400; if the text then needs 600, the preferred size
    // becomes 400 by 612.
    double width = 0.8 * m_legalTextView->frame().width();
    double height = m_legalTextView->fittingHeightForWidth(width);
    setPreferredContentSize({ width, height + 12 });
}

void PLXSubmissionAgreementViewController::answer(
    bool suppressNotice, const char* segue, const std::shared_ptr<vyra::Object>& sender)
{
    // The flag is written for false as well, so agreeing once or disagreeing clears an earlier
    // "always agree". A failed write is logged and the segue still runs, so the user is not held
    // on this screen.
    auto saved = vyra::PrefsDomainStore::standard()->setBoolForKey(suppressNotice, PLXSuppressPrivacyNoticeKey);
    if (!saved.ok())
        PLX_LOG_ERROR("%s", saved.error().description().c_str());
    (void)performSegueWithIdentifierSender(segue, sender);
}

void PLXSubmissionAgreementViewController::didPressAgreeButton(const std::shared_ptr<vyra::Object>& sender)
{
    answer(false, kAcceptSegue, sender);
}

void PLXSubmissionAgreementViewController::didPressAlwaysAgreeButton(const std::shared_ptr<vyra::Object>& sender)
{
    answer(true, kAcceptSegue, sender);
}

void PLXSubmissionAgreementViewController::didPressDisagreeButton(const std::shared_ptr<vyra::Object>& sender)
{
    answer(false, kDeclineSegue, sender);
}
