/*
 * Shows one switch whose value has to be fetched from the add-on installer. The switch starts off
 * and disabled; the answer or a timer, whichever comes first, enables it, and both do their work
 * on the main queue. A change made by the user goes straight to the installer and takes precedence
 * over an answer that arrives later.
 */
#include "companion/settings/BRVAutomaticDownloadsController.h"

#include "companion/settings/BRVPaneRegistration.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/watch/WatchAddOnInstaller.h"

using namespace vyra;

namespace {

BRVCreatedPaneRegistrar<BRVAutomaticDownloadsController> s_registrar("BRVAutomaticDownloadsController");

}

const MethodTable& BRVAutomaticDownloadsController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("BRVAutomaticDownloadsController", &ListController::classMethodTable());
        t.add("automaticDownloadsEnabled:", &BRVAutomaticDownloadsController::automaticDownloadsEnabled);
        t.add("setAutomaticDownloadsEnabled:specifier:",
            &BRVAutomaticDownloadsController::setAutomaticDownloadsEnabledSpecifier);
        return t;
    }();
    return table;
}

std::shared_ptr<BRVAutomaticDownloadsController> BRVAutomaticDownloadsController::create()
{
    // The callbacks need a weak pointer to the pane, which exists only once a shared pointer owns
    // it. That is why the query starts here and not in the constructor.
    auto pane = std::make_shared<BRVAutomaticDownloadsController>();
    std::weak_ptr<BRVAutomaticDownloadsController> weakPane = pane;
    // The answer comes on the installer's queue; the pane changes only on the main queue.
    WatchAddOnInstaller::sharedDeviceConnection()->fetchAlwaysInstall([weakPane](bool alwaysInstall) {
        TaskQueues::main()->async([weakPane, alwaysInstall] {
            if (auto self = weakPane.lock())
                self->handleAnswer(alwaysInstall);
        });
    });
    // The timer is not cancelled when the answer comes first; enabling the switch a second time
    // changes nothing.
    TaskQueues::main()->asyncAfter(kAnswerTimeout, [weakPane] {
        if (auto self = weakPane.lock())
            self->enableSwitch();
    });
    return pane;
}

BRVAutomaticDownloadsController::BRVAutomaticDownloadsController()
{
    setBundleResourcePath(ResourceBundle::mainBundle()->bundlePath());
}

SpecifierList BRVAutomaticDownloadsController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    SpecifierList rows = loadSpecifiersFromListFile("AutomaticDownloads");
    for (const auto& row : rows) {
        // The rows may load before or after the answer, so the row takes the current flag instead
        // of a fixed disabled state.
        if (row->identifier() == kSwitchID)
            row->setEnabled(m_switchEnabled);
    }
    return rows;
}

// Works after the time-out too: the switch is then enabled and off, and an answer of true turns it
// on unless the user has already changed it.
void BRVAutomaticDownloadsController::handleAnswer(bool alwaysInstall)
{
    // A late answer does not undo what the user chose meanwhile.
    if (!m_userChanged)
        m_alwaysInstall = alwaysInstall;
    enableSwitch();
}

void BRVAutomaticDownloadsController::enableSwitch()
{
    // The flag is set even when the row is not loaded yet; specifiers() applies it later.
    m_switchEnabled = true;
    if (auto row = specifierForID(kSwitchID)) {
        row->setEnabled(true);
        // Reloading also makes the switch read m_alwaysInstall again, so an answer just stored
        // becomes visible.
        reloadSpecifier(row);
    }
}

Value BRVAutomaticDownloadsController::automaticDownloadsEnabled(Specifier&)
{
    return Value(m_alwaysInstall);
}

void BRVAutomaticDownloadsController::setAutomaticDownloadsEnabledSpecifier(const Value& value, Specifier&)
{
    // From here on handleAnswer leaves the value alone.
    m_userChanged = true;
    m_alwaysInstall = value.toBool();
    WatchAddOnInstaller::sharedDeviceConnection()->setAlwaysInstall(m_alwaysInstall);
}
