/*
 * Shows a legal agreement and records the user's acceptance of it. When the view loads, the
 * agreement is read from the bundle, turned into styled text and placed in the text view, and the
 * two buttons get their localized titles. Accepting writes the current agreement version to the
 * preferences and closes the screen, while declining only raises an alert, so the choice is
 * offered again. Failures along the way are logged and not shown to the user.
 */
#include "feedback/ui/uPLXLegalViewController.h"

#include "feedback/core/model/PLXImport.h"
#include "feedback/core/settings/PLXLog.h"
#include "feedback/core/settings/PLXSharedConstants.h"
#include "feedback/core/settings/uPLXConstants.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/RtfReader.h"
#include "platform/ui/TextView.h"

VYRA_REGISTER_CLASS(uPLXLegalViewController);

const vyra::MethodTable& uPLXLegalViewController::classMethodTable()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const vyra::MethodTable table = [] {
        vyra::MethodTable t("uPLXLegalViewController");
        t.addOutlet("textView", &uPLXLegalViewController::m_textView);
        t.addOutlet("acceptButton", &uPLXLegalViewController::m_acceptButton);
        t.addOutlet("declineButton", &uPLXLegalViewController::m_declineButton);
        t.add("accept:", &uPLXLegalViewController::accept);
        t.add("decline:", &uPLXLegalViewController::decline);
        return t;
    }();
    return table;
}

void uPLXLegalViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    // The outlets are weak pointers, so each is locked and checked by itself; one that is not
    // connected skips its own step and no other.
    if (auto text = textView())
        text->setAttributedText(legalText());
    if (auto decline = declineButton())
        decline->setTitle(PLXImport::localized("DECLINE"));
    if (auto accept = acceptButton())
        accept->setTitle(PLXImport::localized("ACCEPT"));
}

std::optional<vyra::AttributedString> uPLXLegalViewController::legalText()
{
    auto path = uPLXConstants::currentVyraLegalDoc();
    if (!path) {
        PLX_LOG_ERROR("The legal agreement is missing from the bundle");
        return std::nullopt;
    }
    auto document = vyra::FileUtilities::readTextFile(*path);
    if (!document) {
        PLX_LOG_ERROR("Reading the legal agreement failed: %s", document.error().description().c_str());
        return std::nullopt;
    }
    auto text = vyra::RtfReader::read(*document);
    if (!text) {
        // A damaged agreement shows nothing rather than its markup.
        PLX_LOG_ERROR("The legal agreement cannot be read: %s", text.error().description().c_str());
        return std::nullopt;
    }
    // Moves the styled text out of the reader's result instead of copying it.
    return std::move(*text);
}

void uPLXLegalViewController::accept(const std::shared_ptr<vyra::Object>&)
{
    auto defaults = vyra::PrefsDomainStore::standard();
    auto stored = defaults->setIntegerForKey(uPLXConstants::currentVyraLegalVersion(), PLXAgreedLegalVersionKey);
    // Synchronizing is tried only after the value was set, so the one status holds the first
    // failure of either step.
    if (stored.ok())
        stored = defaults->synchronize();
    // A failure is logged and the screen closes all the same.
    if (!stored.ok())
        PLX_LOG_ERROR("Storing the agreed legal version failed: %s", stored.error().description().c_str());
    dismissViewController(true);
}

void uPLXLegalViewController::decline(const std::shared_ptr<vyra::Object>&)
{
    auto alert = vyra::AlertController::create("", PLXImport::localized("AGREEMENT_REQUIREMENT"));
    alert->addAction(vyra::AlertAction::create(PLXImport::localized("OK"), vyra::AlertActionStyle::Cancel));
    presentViewController(alert, true);
}
