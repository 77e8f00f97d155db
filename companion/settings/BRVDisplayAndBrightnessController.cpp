/*
 * Connects the brightness, text size and bold text rows to preferences of the active watch.
 * Getters read the stored value afresh and replace a missing or unsuitable one with something the
 * control can show. Setters store a value and push its single key to the watch: brightness and
 * text size at once after limiting the range, bold text only after the user confirms an alert.
 * Change notifications, registered on first use and cancelled in the destructor, reload rows so
 * that the getters run again.
 */
#include "companion/settings/BRVDisplayAndBrightnessController.h"

#include "companion/app/BRVStyle.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSyncManager.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/ContentSizeCategory.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

using namespace vyra;

namespace {

ClassRegistry::Registrar<BRVDisplayAndBrightnessController> s_registrar("BRVDisplayAndBrightnessController");

constexpr const char* kStringsTable = "DisplayAndBrightness";
// Must stay the position of kSmall in the list that contentSizeCategories() builds.
constexpr size_t kSmallCategoryIndex = 1;

// Set, synchronize, push exactly the one key: one accessor per call, dropped at its end.
void writeWatchPref(const char* domain, const char* key, const Value& value)
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(domain);
    (void)accessor->setObjectForKey(value, key);
    (void)accessor->synchronize();
    (void)WatchPrefsSyncManager::create()->synchronizeVeskDomain(domain, { key });
}

Value readWatchPref(const char* domain, const char* key)
{
    // The accessor is made anew for each read, so it belongs to the watch that is active at that
    // moment, and it is synchronized before the value is fetched.
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(domain);
    (void)accessor->synchronize();
    return accessor->objectForKey(key);
}

}

const MethodTable& BRVDisplayAndBrightnessController::classMethodTable()
{
    using C = BRVDisplayAndBrightnessController;
    static const MethodTable table = [] {
        MethodTable t("BRVDisplayAndBrightnessController", &ListController::classMethodTable());
        t.add("brightnessLevel:", &C::brightnessLevel);
        t.add("setBrightnessLevel:specifier:", &C::setBrightnessLevelSpecifier);
        t.add("textSize:", &C::textSize);
        t.add("setTextSize:specifier:", &C::setTextSizeSpecifier);
        t.add("boldTextEnabled:", &C::boldTextEnabled);
        t.add("setBoldTextEnabled:specifier:", &C::setBoldTextEnabledSpecifier);
        t.add("_handleCancelForBoldText", &C::handleCancelForBoldText);
        return t;
    }();
    return table;
}

BRVDisplayAndBrightnessController::BRVDisplayAndBrightnessController()
{
    setBundleResourcePath(ResourceBundle::mainBundle()->bundlePath());
}

BRVDisplayAndBrightnessController::~BRVDisplayAndBrightnessController()
{
    // Only successful registrations are in this list. A callback already queued does no harm,
    // since it finds the weak pointer expired.
    for (int token : m_tokens)
        CrossProcessNotify::cancel(token);
}

void BRVDisplayAndBrightnessController::viewDidLoad()
{
    ListController::viewDidLoad();
    // The rows may have been requested earlier, in which case observation has already begun and
    // this call returns at once.
    startObserving();
}

// Runs once, as soon as the pane is shared (the observers hold it weakly).
void BRVDisplayAndBrightnessController::startObserving()
{
    if (m_observing)
        return;
    m_observing = true;
    std::weak_ptr<BRVDisplayAndBrightnessController> weakSelf
        = std::static_pointer_cast<BRVDisplayAndBrightnessController>(shared_from_this());
    // This helper captures the raw pointer but is used only during this call. The effects that
    // outlive it hold the pane weakly.
    auto observe = [this](const char* name, std::function<void()> effect) {
        auto token = CrossProcessNotify::registerDispatch(
            name, TaskQueues::main(), [effect = std::move(effect)](int) { effect(); });
        // A failed registration is passed over: the pane still works but does not follow that one
        // notification.
        if (token.ok())
            m_tokens.push_back(token.value());
    };
    observe(kBrightnessCurveChangedNotification, [weakSelf] {
        // The slider row is null until the rows have been loaded, and then there is nothing to
        // reload.
        if (auto self = weakSelf.lock(); self && self->m_brightnessSlider)
            self->reloadSpecifier(self->m_brightnessSlider);
    });
    observe(kAccessibilityDefaultsChangedNotification, [weakSelf] {
        if (auto self = weakSelf.lock())
            self->reloadSpecifierID(kBoldTextRowID);
    });
    observe(kContentSizeChangedNotification, [weakSelf] {
        if (auto self = weakSelf.lock())
            self->reloadSpecifiers();
    });
}

std::string BRVDisplayAndBrightnessController::displayString(const std::string& key) const
{
    return localizedString(key, kStringsTable);
}

// A category's position here is its slider stop: 0 is extra small, 1 small, 2 large, up to 5 for
// the largest. Reordering the list would change what each stop stores. The list is filled on the
// first call and is never returned empty, which the upper limit in setTextSizeSpecifier relies on.
const std::vector<std::string>& BRVDisplayAndBrightnessController::contentSizeCategories()
{
    if (m_contentSizeCategories.empty()) {
        using namespace ContentSizeCategoryName;
        m_contentSizeCategories = { kExtraSmall, kSmall, kLarge, kExtraLarge, kExtraExtraLarge, kExtraExtraExtraLarge };
    }
    return m_contentSizeCategories;
}

SpecifierList BRVDisplayAndBrightnessController::specifiers()
{
    startObserving();
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    SpecifierList rows = loadSpecifiersFromListFile("DisplayAndBrightness");
    Color highlight = CompanionPalette::accessoryHighlightColor();
    for (const auto& row : rows) {
        if (row->identifier() == kBrightnessRowID) {
            // Kept for the brightness observer, which reloads this row directly.
            m_brightnessSlider = row;
            // The images are optional; if one cannot be loaded, the slider simply goes without it.
            if (auto image = Image::named("LessBright", bundleResourcePath(), Screen::mainScreen().scale()))
                row->setObjectProperty("leftImage", image->imageWithTintColor(highlight));
            if (auto image = Image::named("MoreBright", bundleResourcePath(), Screen::mainScreen().scale()))
                row->setObjectProperty("rightImage", image->imageWithTintColor(highlight));
        }
        if (row->identifier() == kTextSizeRowID) {
            // The same sample text is drawn at two sizes, small on the left and large on the
            // right, to mark the slider's ends.
            row->setObjectProperty("leftImage", sliderTextImageWithSize(14));
            row->setObjectProperty("rightImage", sliderTextImageWithSize(24));
        }
    }
    // Caching the list makes later calls return the same row objects, among them the one
    // m_brightnessSlider points to.
    setCachedSpecifiers(rows);
    return rows;
}

// Draws the localized sample text in white into an image sized to fit it.
ImagePtr BRVDisplayAndBrightnessController::sliderTextImageWithSize(double pointSize) const
{
    TextAttributes attributes;
    attributes.font = BRVAlternateMediumFont(pointSize);
    attributes.foregroundColor = Color::white(1);
    AttributedString text(displayString("TextSizeSample"), attributes);
    // Empty text is not laid out. The size below is then 3 by 20, so the image still has an area.
    Size measured = text.empty() ? Size { 0, 0 } : TextLayout::layout(text).size();
    // The extra width of 3 makes room for the drawing offset below. Text measuring 11 by 17 gives
    // an image of 14 by 20, while a height of 29 is kept.
    Size size { measured.width + 3, std::max(measured.height, 20.0) };
    auto context = GraphicsContext::createImageContext(size, false, Screen::mainScreen().scale());
    context->drawText(text, Point { 3, 0 });
    return context->makeImage();
}

Value BRVDisplayAndBrightnessController::brightnessLevel(Specifier&)
{
    Value stored = readWatchPref(kBrightnessDomain, kBrightnessKey);
    // A stored 1.4 is shown as 1, and anything that is not a number as the default.
    return Value(stored.isNumber() ? std::clamp(stored.toReal(), 0.0, 1.0) : kDefaultBrightness);
}

void BRVDisplayAndBrightnessController::setBrightnessLevelSpecifier(const Value& value, Specifier&)
{
    double level = value.toReal(kDefaultBrightness);
    // Clamping would not catch NaN, because comparisons with it are false and it would pass
    // through to the preference. Infinite values are dropped here too.
    if (!std::isfinite(level))
        return;
    writeWatchPref(kBrightnessDomain, kBrightnessKey, Value(std::clamp(level, 0.0, 1.0)));
}

// Turns a category name into its slider stop: the large category gives 2, an unlisted name 1.
size_t BRVDisplayAndBrightnessController::indexOfCategory(const std::string& name)
{
    const auto& categories = contentSizeCategories();
    auto it = std::find(categories.begin(), categories.end(), name);
    // The watch may hold a category this slider cannot show (the medium one): the small one stands for it.
    if (it == categories.end())
        return kSmallCategoryIndex;
    return static_cast<size_t>(it - categories.begin());
}

Value BRVDisplayAndBrightnessController::textSize(Specifier&)
{
    Value stored = readWatchPref(kTextSizeDomain, kTextSizeKey);
    // A value that is missing or not a string is treated as the small category, so the slider
    // rests on stop 1.
    return Value(int64_t(indexOfCategory(stored.isString() ? stored.toString() : ContentSizeCategoryName::kSmall)));
}

void BRVDisplayAndBrightnessController::setTextSizeSpecifier(const Value& value, Specifier&)
{
    const auto& categories = contentSizeCategories();
    // A slider outside its stops (or a bad value) must not pick a category past the list.
    double position = value.toReal(double(kSmallCategoryIndex));
    // Converting NaN to an integer is undefined, so this check has to come before the cast.
    if (!std::isfinite(position))
        return;
    // The cast drops the fraction, so 3.7 selects stop 3. With six categories, 9 is limited to 5
    // and -1 to 0.
    auto index = static_cast<int64_t>(std::clamp(position, 0.0, double(categories.size() - 1)));
    writeWatchPref(kTextSizeDomain, kTextSizeKey, Value(categories[static_cast<size_t>(index)]));
}

Value BRVDisplayAndBrightnessController::boldTextEnabled(Specifier&)
{
    // Without a stored value, bold text counts as off.
    return Value(readWatchPref(kAccessibilityDomain, kBoldTextKey).toBool(false));
}

// Nothing is stored here. The setter only shows an alert, and the write happens in its continue
// action.
void BRVDisplayAndBrightnessController::setBoldTextEnabledSpecifier(const Value& value, Specifier&)
{
    auto alert = AlertController::create(displayString("BOLD_TEXT_ALERT_RESTART_TITLE"), {});
    // The alert holds the pane until one of its actions runs.
    auto self = std::static_pointer_cast<BRVDisplayAndBrightnessController>(shared_from_this());
    alert->addAction(AlertAction::create(
        displayString("CANCEL"), AlertActionStyle::Cancel, [self](AlertAction&) { self->handleCancelForBoldText(); }));
    // The requested value is copied into the action, which can therefore write it without the
    // pane.
    alert->addAction(AlertAction::create(displayString("CONTINUE"), AlertActionStyle::Destructive,
        [value](AlertAction&) { writeWatchPref(kAccessibilityDomain, kBoldTextKey, Value(value.toBool())); }));
    std::shared_ptr<ViewController> presenter = self;
    // The window's root controller presents the alert when there is one; otherwise the pane does
    // so itself.
    if (auto window = view()->window(); window && window->rootViewController())
        presenter = window->rootViewController();
    presenter->presentViewController(alert, true);
}

void BRVDisplayAndBrightnessController::handleCancelForBoldText()
{
    // The switch has already moved on screen while the preference kept its old value. Reloading
    // makes the row read boldTextEnabled again and move back.
    reloadSpecifierID(kBoldTextRowID);
}
