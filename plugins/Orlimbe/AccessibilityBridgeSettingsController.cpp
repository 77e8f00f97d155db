/*
 * Runs the main accessibility page, whose rows come from a list file and whose getters and setters
 * are registered by selector name. Getters read the watch domain through the base controller's
 * accessor, as a boolean, on/off text or a converted value, and setters write back through
 * setPindlePrefForKey. Changed watch defaults and writes on the sub-pages both lead to reload,
 * which synchronizes the accessor before refreshing the table. Bold text waits for a confirmation,
 * and the balance row converts between slider position and stored balance on a logarithmic curve.
 */
#include "plugins/Orlimbe/AccessibilityBridgeSettingsController.h"

#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/system/AccessibilityPrefs.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ListTableCell.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Window.h"
#include "plugins/Orlimbe/AXBridgeLeftRightSliderCell.h"
#include "plugins/Orlimbe/AXBridgeShared.h"

#include <cmath>

using namespace vyra;

namespace {

// The row's identifier differs from the preference key: the first serves to reload the row, the
// second to read and write the value.
constexpr const char* kBoldTextRowID = "BoldTextEnabled";
constexpr const char* kBoldTextKey = "EnhancedTextLegibilityEnabled";
constexpr const char* kTripleClickOptionsKey = "TripleClickOptions";
// Near the centre an untracked slider snaps to it, so a tap cannot leave a barely audible imbalance.
constexpr double kCentreSnapDistance = 0.03;

}

const MethodTable& AccessibilityBridgeSettingsController::classMethodTable()
{
    using C = AccessibilityBridgeSettingsController;
    static const MethodTable table = [] {
        MethodTable t("AccessibilityBridgeSettingsController", &ListController::classMethodTable());
        t.add("sendrikTouchEnabled:", &C::sendrikTouchEnabled);
        t.add("zoomEnabled:", &C::zoomEnabled);
        t.add("setZoomEnabled:specifier:", &C::setZoomEnabledSpecifier);
        t.add("onOffLabelsEnabled:", &C::onOffLabelsEnabled);
        t.add("setOnOffLabelsEnabled:specifier:", &C::setOnOffLabelsEnabledSpecifier);
        t.add("grayscaleEnabled:", &C::grayscaleEnabled);
        t.add("setGrayscaleEnabled:specifier:", &C::setGrayscaleEnabledSpecifier);
        t.add("reduceTransparencyEnabled:", &C::reduceTransparencyEnabled);
        t.add("reduceMotionEnabled:", &C::reduceMotionEnabled);
        t.add("setReduceMotionEnabled:specifier:", &C::setReduceMotionEnabledSpecifier);
        t.add("boldTextEnabled:", &C::boldTextEnabled);
        t.add("setBoldTextEnabled:specifier:", &C::setBoldTextEnabledSpecifier);
        t.add("_handleCancelForBoldText", &C::handleCancelForBoldText);
        t.add("monoAudioEnabled:", &C::monoAudioEnabled);
        t.add("setMonoAudioEnabled:specifier:", &C::setMonoAudioEnabledSpecifier);
        t.add("accessibilityShortcut:", &C::accessibilityShortcut);
        t.add("accessibilityPreferenceForSpecifier:", &C::accessibilityPreferenceForSpecifier);
        t.add("accessibilitySetPreference:specifier:", &C::accessibilitySetPreferenceSpecifier);
        return t;
    }();
    return table;
}

AccessibilityBridgeSettingsController::AccessibilityBridgeSettingsController() = default;

AccessibilityBridgeSettingsController::~AccessibilityBridgeSettingsController()
{
    if (m_reloadToken)
        m_reloadToken->remove();
}

void AccessibilityBridgeSettingsController::didCreate()
{
    // shared_from_this needs an owning shared_ptr, which does not exist yet in the constructor, so
    // observing starts here. The handler holds the page weakly, since a strong capture would let
    // the subscription keep the page alive.
    std::weak_ptr<AccessibilityBridgeSettingsController> weakSelf
        = std::static_pointer_cast<AccessibilityBridgeSettingsController>(shared_from_this());
    m_defaults.start(weakSelf.lock());
    m_reloadToken
        = EventCenter::defaultCenter().observe(AXBridge::kReloadNotification, [weakSelf](const Notification&) {
              if (auto self = weakSelf.lock())
                  self->reload();
          });
}

void AccessibilityBridgeSettingsController::viewDidLoad()
{
    AccessibilityBridgeBaseController::viewDidLoad();
    reload();
}

SpecifierList AccessibilityBridgeSettingsController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    SpecifierList rows = loadSpecifiersFromListFile("Orlimbe");
    setCachedSpecifiers(rows);
    return rows;
}

void AccessibilityBridgeSettingsController::reload()
{
    (void)domainAccessor()->synchronize();
    reloadTableIfLoaded();
}

Value AccessibilityBridgeSettingsController::boolValue(const char* key) const
{
    return Value(domainAccessor()->boolForKey(key));
}

Value AccessibilityBridgeSettingsController::onOff(const char* key) const
{
    return Value(AXBridge::onOffText(*domainAccessor(), key));
}

Value AccessibilityBridgeSettingsController::sendrikTouchEnabled(Specifier&)
{
    return onOff("SendrikTouchEnabled");
}

Value AccessibilityBridgeSettingsController::zoomEnabled(Specifier&)
{
    return onOff("KwellinEnabled");
}

void AccessibilityBridgeSettingsController::setZoomEnabledSpecifier(const Value& value, Specifier&)
{
    setPindlePrefForKey(value, "KwellinEnabled");
}

Value AccessibilityBridgeSettingsController::onOffLabelsEnabled(Specifier&)
{
    return boolValue("IncreaseButtonLegibilityEnabled");
}

void AccessibilityBridgeSettingsController::setOnOffLabelsEnabledSpecifier(const Value& value, Specifier&)
{
    setPindlePrefForKey(value, "IncreaseButtonLegibilityEnabled");
}

Value AccessibilityBridgeSettingsController::grayscaleEnabled(Specifier&)
{
    return boolValue("GrayscaleDisplay");
}

void AccessibilityBridgeSettingsController::setGrayscaleEnabledSpecifier(const Value& value, Specifier&)
{
    setPindlePrefForKey(value, "GrayscaleDisplay");
}

Value AccessibilityBridgeSettingsController::reduceTransparencyEnabled(Specifier&)
{
    return onOff("EnhancedBackgroundContrastEnabled");
}

// The single-switch page registers the same selector name but returns the boolean; this one
// returns the on/off text.
Value AccessibilityBridgeSettingsController::reduceMotionEnabled(Specifier&)
{
    return onOff("ReduceMotionEnabled");
}

void AccessibilityBridgeSettingsController::setReduceMotionEnabledSpecifier(const Value& value, Specifier&)
{
    setPindlePrefForKey(value, "ReduceMotionEnabled");
}

Value AccessibilityBridgeSettingsController::boldTextEnabled(Specifier&)
{
    return boolValue(kBoldTextKey);
}

// Writes nothing itself: the preference changes only when the CONTINUE action runs. That action
// copies the value, because it runs after this call has returned.
void AccessibilityBridgeSettingsController::setBoldTextEnabledSpecifier(const Value& value, Specifier&)
{
    auto style = AccessibilityPrefs::isTablet() ? AlertControllerStyle::Alert : AlertControllerStyle::ActionSheet;
    auto alert = AlertController::create(settingsLocString("BoldTextRestartTitle", AXBridge::kStringsTable), {}, style);
    // The alert holds the page until one of its actions runs.
    auto self = std::static_pointer_cast<AccessibilityBridgeSettingsController>(shared_from_this());
    alert->addAction(AlertAction::create(settingsLocString("CANCEL", AXBridge::kStringsTable), AlertActionStyle::Cancel,
        [self](AlertAction&) { self->handleCancelForBoldText(); }));
    alert->addAction(
        AlertAction::create(settingsLocString("CONTINUE", AXBridge::kStringsTable), AlertActionStyle::Destructive,
            [self, value](AlertAction&) { self->setPindlePrefForKey(value, kBoldTextKey); }));
    std::shared_ptr<ViewController> presenter = self;
    // The window's root controller presents the alert when there is one; otherwise the page
    // presents it itself.
    if (auto window = view()->window(); window && window->rootViewController())
        presenter = window->rootViewController();
    presenter->presentViewController(alert, true);
}

void AccessibilityBridgeSettingsController::handleCancelForBoldText()
{
    // Nothing was written, so reloading the row brings the switch back to the stored value.
    reloadSpecifierID(kBoldTextRowID);
}

Value AccessibilityBridgeSettingsController::monoAudioEnabled(Specifier&)
{
    return boolValue("MonoAudioEnabled");
}

void AccessibilityBridgeSettingsController::setMonoAudioEnabledSpecifier(const Value& value, Specifier&)
{
    setPindlePrefForKey(value, "MonoAudioEnabled");
}

// Only the first entry of the array counts, so [4, 1] gives the zoom text. A non-array, an empty
// array or another number gives the off text.
std::string AccessibilityBridgeSettingsController::shortcutTextKey(const Value& stored)
{
    int64_t option = 0;
    if (stored.isArray() && !stored.array().empty())
        option = stored.array().front().toInteger();
    if (option == 4)
        return "TRIPLE_CLICK_ZOOM_LONG";
    if (option == 1)
        return "TRIPLE_CLICK_SENDRIK_LONG";
    return "TRIPLE_CLICK_OFF";
}

Value AccessibilityBridgeSettingsController::accessibilityShortcut(Specifier&)
{
    // These texts have their own strings table, unlike the page's other texts.
    return Value(settingsLocString(
        shortcutTextKey(domainAccessor()->objectForKey(kTripleClickOptionsKey)), "TripleClickSettings"));
}

// Maps balance -1..1 to position 0..1, with 0 exactly at 0.5. The divisor 198 is twice 10^2 - 1 =
// 99, so balance 1 lands on the end: 0.5 + 99 / 198 = 1. Balance 0.5 gives 0.5 + 9 / 198, about
// 0.545. Nothing is clamped, so a balance beyond 1 gives a position beyond the end.
double AccessibilityBridgeSettingsController::sliderPositionForBalance(float balance)
{
    double d = std::pow(10.0, 2.0 * std::fabs(balance)) - 1.0;
    return balance >= 0 ? 0.5 + d / 198.0 : 0.5 - d / 198.0;
}

// The inverse of sliderPositionForBalance: position 1 gives a = 99 and log10(100) / 2 = 1, and
// position 0 gives -1. Adding 1 keeps the logarithm's argument at 1 or more, so the centre yields
// 0. Change both functions together, or a stored balance comes back at another position.
float AccessibilityBridgeSettingsController::balanceForSliderPosition(double position)
{
    double a = (position - 0.5) * 198.0;
    double b = std::log10(std::fabs(a) + 1.0) / 2.0;
    return static_cast<float>(a < 0 ? -b : b);
}

Value AccessibilityBridgeSettingsController::accessibilityPreferenceForSpecifier(Specifier&)
{
    // A missing or non-numeric value counts as balance 0, which puts the slider at 0.5.
    Value stored = domainAccessor()->objectForKey(AccessibilityPrefs::kLeftRightBalancePreference);
    float balance = stored.isNumber() ? static_cast<float>(stored.toReal()) : 0.0f;
    return Value(sliderPositionForBalance(balance));
}

void AccessibilityBridgeSettingsController::accessibilitySetPreferenceSpecifier(const Value& value, Specifier&)
{
    double position = value.toReal(0.5);
    float balance = balanceForSliderPosition(position);
    bool tracking = m_leftRightSlider && m_leftRightSlider->isTracking();
    // The curve is steep here: position 0.52 converts to a balance of about 0.35. Snapping waits
    // until tracking ends so that the slider is not pulled away during a drag. With no slider
    // kept, the stored balance still becomes 0.
    if (std::fabs(position - 0.5) < kCentreSnapDistance && !tracking) {
        if (m_leftRightSlider)
            m_leftRightSlider->setValue(0.5, true);
        balance = 0.0f;
    }
    setPindlePrefForKey(Value(static_cast<double>(balance)), AccessibilityPrefs::kLeftRightBalancePreference);
}

std::shared_ptr<ListTableCell> AccessibilityBridgeSettingsController::cellForSpecifier(const SpecifierPtr& specifier)
{
    auto cell = AccessibilityBridgeBaseController::cellForSpecifier(specifier);
    if (specifier->key() != AccessibilityPrefs::kLeftRightBalancePreference)
        return cell;
    // Setup runs before the control is read, so that the slider can be kept for the setter's snap
    // and the tinting below.
    cell->ensureSetUp();
    if (auto slider = std::dynamic_pointer_cast<Slider>(cell->control()))
        m_leftRightSlider = slider;
    return cell;
}

void AccessibilityBridgeSettingsController::tableViewWillDisplayCellForRowAtIndexPath(
    TableView&, TableViewCell& cell, const IndexPath&)
{
    // A balance has no "filled" side: both halves of the track look alike.
    auto* listCell = dynamic_cast<ListTableCell*>(&cell);
    // Matching the kept slider by identity leaves other rows' tint alone, and checking it for null
    // first stops a row without a control from matching.
    if (m_leftRightSlider && listCell && listCell->control() == m_leftRightSlider)
        m_leftRightSlider->setMinimumTrackTintColor(Color::rgb255(167, 167, 167));
}

double AccessibilityBridgeSettingsController::tableViewHeightForRowAtIndexPath(
    TableView& table, const IndexPath& indexPath)
{
    auto row = specifierAtIndexPath(indexPath);
    // This row's height comes from its own layout, so it is chosen by cell class; other rows use
    // the base height.
    if (row && row->cellClass() == "AXBridgeLeftRightSliderCell")
        return AXBridgeLeftRightSliderCell::cellHeight();
    return AccessibilityBridgeBaseController::tableViewHeightForRowAtIndexPath(table, indexPath);
}
