/*
 * Asks the watch once for its storage and battery figures and shows them as a list. The first call
 * of specifiers() sends the request and shows a spinner and dashes; the reply fills the members,
 * starts the icon loading and reloads the rows from those members. Icons arrive one by one and are
 * stored by bundle identifier, so they reach a row whether it is built before or after them. The
 * battery texts are made by getters when a row asks for its value. Later rebuilds reuse the stored
 * reply and send no new request.
 */
#include "companion/settings/BRVUsageController.h"

#include "companion/settings/BRVSettingsIcons.h"
#include "companion/settings/BRVUsageTotalUsedHeader.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/foundation/UnitFormatters.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CompanionPaneController.h"
#include "platform/ui/IconRenderer.h"
#include "platform/ui/ListTableCell.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/watch/WatchIconFetcher.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace vyra;

namespace {

ClassRegistry::Registrar<BRVUsageController> s_registrar("BRVUsageController");

// Keys of the reply whose sizes count as 0 when absent, unlike the photo keys below.
constexpr const char* kMediaSizeKeys[] = { "moviesUsage", "movieRentalsUsage", "tvShowsUsage", "audioCoursesUsage",
    "videoCoursesUsage", "musicVideosUsage", "audioPodcastsUsage", "videoPodcastsUsage", "songsUsage",
    "audiobooksUsage", "homeVideosUsage" };
// A photo key absent from the reply stays absent in m_media, so that "not reported" can be told
// from a size of 0.
constexpr const char* kPhotoSizeKeys[] = { "cameralRollUsage", "photoLibraryUsage", "photoStreamUsage" };

// A format of the strings table with its one object placeholder filled.
std::string fillFormat(const std::string& format, const std::string& text)
{
    // Only the first placeholder is filled, and a format without one comes back unchanged.
    std::string result = format;
    if (auto at = result.find("%@"); at != std::string::npos)
        result.replace(at, 2, text);
    return result;
}

// Does without a pane, because the static prettyUsageString() has no instance whose localized() it
// could call.
std::string usageString(const std::string& key)
{
    return ResourceBundle::mainBundle()->localizedStringForKey(key, "", "Usage");
}

// The largest span the duration texts take: a battery time is seconds as a 32-bit count.
constexpr double kLongestTime = std::numeric_limits<int32_t>::max();

// Drops the fraction, so 90.7 gives 90. NaN, infinity, negative values and anything above
// 2147483647 give no value; the test has to come before the cast, since converting a double
// outside the range of int32_t is undefined.
std::optional<int32_t> wholeSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0 || seconds > kLongestTime)
        return std::nullopt;
    return static_cast<int32_t>(seconds);
}

std::string durationText(int32_t seconds, DurationFormatter::UnitsStyle style)
{
    DurationFormatter formatter;
    formatter.setUnitsStyle(style);
    // Seconds are not among the units: 93780 seconds are shown as 1 day, 2 hours and 3 minutes.
    formatter.setAllowedUnits(DurationFormatter::kDay | DurationFormatter::kHour | DurationFormatter::kMinute);
    // A formatter that yields no text leads to the dash, so the row is not left blank.
    return formatter.stringFromTimeInterval(seconds).value_or(BRVUsageController::dash());
}

}

const MethodTable& BRVUsageController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("BRVUsageController", &ListController::classMethodTable());
        // Rows name their getter by these texts; sizeRow() and specifiers() have to use exactly
        // the same ones.
        t.add("appUsage:", &BRVUsageController::appUsage);
        t.add("usageTime:", &BRVUsageController::usageTime);
        t.add("standbyTime:", &BRVUsageController::standbyTime);
        t.add("ecoModeTime:", &BRVUsageController::ecoModeTime);
        return t;
    }();
    return table;
}

BRVUsageController::BRVUsageController()
    : m_channel(WatchSystemSettings::create(TaskQueues::main()))
{
    setBundleResourcePath(ResourceBundle::mainBundle()->bundlePath());
}

// The request needs the shared pane (its completion holds it weakly), so it leaves on the first look at the rows.
void BRVUsageController::startRequest()
{
    if (m_requested)
        return;
    // Set before sending and not cleared again. The reply reloads the rows, which comes back
    // through specifiers() to this method, and without the flag each reply would cause another
    // request.
    m_requested = true;
    std::weak_ptr<BRVUsageController> weakSelf = std::static_pointer_cast<BRVUsageController>(shared_from_this());
    // The weak pointer lets the pane go while the watch is still answering; a late reply is then
    // dropped.
    m_channel->requestUsage([weakSelf](std::optional<Dictionary> reply, std::optional<Error> error) {
        if (auto self = weakSelf.lock())
            self->handleUsageResponseError(std::move(reply), std::move(error));
    });
}

std::shared_ptr<MethodTarget> BRVUsageController::target()
{
    return std::dynamic_pointer_cast<MethodTarget>(shared_from_this());
}

std::string BRVUsageController::localized(const std::string& key) const
{
    return localizedString(key, "Usage");
}

// Stands for a value that is not known: no reply yet, no reported size, or a time that cannot be
// used.
std::string BRVUsageController::dash()
{
    return "\u2014";
}

// sizeRow() gives a row this identifier and deliverIcon() looks the row up by it, so both have to
// build it here.
std::string BRVUsageController::appSpecifierIDForBundleId(const std::string& bundleIdentifier)
{
    return "app." + bundleIdentifier;
}

std::string BRVUsageController::prettyUsageString(uint64_t bytes)
{
    // Zero bytes read as the "NO_DATA" text, while a size that was not reported does not get here:
    // appUsage() shows the dash for it.
    if (bytes == 0)
        return usageString("NO_DATA");
    // The byte-size text counts in 64 bits; a count past its range reads as its largest.
    uint64_t clamped = std::min<uint64_t>(bytes, std::numeric_limits<int64_t>::max());
    return ByteCountFormatter::stringFromByteCount(static_cast<int64_t>(clamped));
}

std::string BRVUsageController::storageString(uint64_t bytes) const
{
    // Before the reply the totals are merely initial values, so the dash is shown. After it, 0 is
    // formatted as a byte count and not as "NO_DATA".
    if (!m_hasFetchedUsage)
        return dash();
    uint64_t clamped = std::min<uint64_t>(bytes, std::numeric_limits<int64_t>::max());
    return ByteCountFormatter::stringFromByteCount(static_cast<int64_t>(clamped));
}

void BRVUsageController::handleUsageResponseError(std::optional<Dictionary> reply, std::optional<Error> error)
{
    // Set ahead of the error check, so the request counts as answered in both cases.
    m_hasFetchedUsage = true;
    // On failure the members and the rows stay as they were, and the pane is popped from the
    // alert's callback.
    if (!reply || error) {
        std::weak_ptr<BRVUsageController> weakSelf = std::static_pointer_cast<BRVUsageController>(shared_from_this());
        CompanionPaneController::presentWatchUnreachableAlert(*this, [weakSelf] {
            auto self = weakSelf.lock();
            if (!self)
                return;
            if (auto navigation = self->navigationController())
                navigation->popViewControllerAnimated(true);
        });
        return;
    }
    const Dictionary& r = *reply;
    m_appUsages = WatchSystemSettings::appUsages(r);
    m_bundleUsages = WatchSystemSettings::bundleUsages(r);
    // A missing total or time counts as 0 and a missing flag as false, so a reply without the
    // trusted flag shows dashes for the battery times.
    m_usedStorage = WatchSystemSettings::byteCount(r, WatchSystemSettings::kUsedStorageKey).value_or(0);
    m_availableStorage = WatchSystemSettings::byteCount(r, WatchSystemSettings::kAvailableStorageKey).value_or(0);
    m_usageTime = WatchSystemSettings::real(r, WatchSystemSettings::kUsageTimeKey).value_or(0);
    m_standbyTime = WatchSystemSettings::real(r, WatchSystemSettings::kStandbyTimeKey).value_or(0);
    m_trusted = WatchSystemSettings::boolean(r, WatchSystemSettings::kTrustedKey).value_or(false);
    m_partiallyCharged = WatchSystemSettings::boolean(r, WatchSystemSettings::kPartiallyChargedKey).value_or(false);
    for (const char* key : kMediaSizeKeys)
        m_media[key] = Value(static_cast<int64_t>(WatchSystemSettings::byteCount(r, key).value_or(0)));
    for (const char* key : kPhotoSizeKeys) {
        // Stored only when reported; specifiers() tests for the key to choose between a size and
        // the dash.
        if (auto size = WatchSystemSettings::byteCount(r, key))
            m_media[key] = Value(static_cast<int64_t>(*size));
    }
    m_musicBundleIdentifier = WatchSystemSettings::string(r, WatchSystemSettings::kMusicBundleIdentifierKey);
    m_photosBundleIdentifier = WatchSystemSettings::string(r, WatchSystemSettings::kPhotosBundleIdentifierKey);

    std::vector<std::string> identifiers;
    for (const auto& app : m_appUsages)
        identifiers.push_back(app.bundleIdentifier);
    for (const auto& bundle : m_bundleUsages)
        identifiers.push_back(bundle.bundleIdentifier);
    // Music and photos get rows of their own that are in neither list above, so their icons are
    // asked for separately.
    if (m_musicBundleIdentifier)
        identifiers.push_back(*m_musicBundleIdentifier);
    if (m_photosBundleIdentifier)
        identifiers.push_back(*m_photosBundleIdentifier);
    // Runs before the reload so that an icon delivered at once is already in m_appIcons when
    // sizeRow() builds its row.
    loadIcons(identifiers);
    reloadSpecifiers();
}

void BRVUsageController::loadIcons(const std::vector<std::string>& identifiers)
{
    int variant = IconRenderer::settingsIconVariantForScale(Screen::mainScreen().scale());
    std::weak_ptr<BRVUsageController> weakSelf = std::static_pointer_cast<BRVUsageController>(shared_from_this());
    for (const auto& identifier : identifiers) {
        // This icon comes from the app's own resources and is delivered directly, without asking
        // the fetcher.
        if (identifier == kContactsBundleIdentifier) {
            deliverIcon(identifier,
                MaskedSettingsIcon(Image::named("contacts", ResourceBundle::mainBundle()->bundlePath(), 3)));
            continue;
        }
        m_fetched.push_back(identifier);
        WatchIconFetcher::sharedInstance().fetchIconForBundleIdentifier(
            identifier, variant, -1, [weakSelf, identifier, variant](std::optional<Data> png) {
                // Moves to the main queue before the pane is locked, because delivering an icon
                // changes m_appIcons and reloads a row.
                TaskQueues::main()->async([weakSelf, identifier, variant, png = std::move(png)] {
                    auto self = weakSelf.lock();
                    if (!self)
                        return;
                    // Stays null both when no data came and when it cannot be decoded, so
                    // deliverIcon() handles the two cases alike.
                    ImagePtr image;
                    if (png) {
                        // The icon of a variant is drawn for its screen scale: its points are the row's.
                        auto decoded = Image::fromPNGData(*png, IconRenderer::scaleForVariant(variant));
                        if (decoded.ok())
                            image = decoded.value();
                    }
                    self->deliverIcon(identifier, image);
                });
            });
    }
}

void BRVUsageController::deliverIcon(const std::string& identifier, ImagePtr image)
{
    // Without an image the row keeps what it has; the failure is only logged.
    if (!image) {
        SystemConsoleLog::logf(
            LogLevel::Warning, "Bridge", "Could not load app icon for bundleId: %s", identifier.c_str());
        return;
    }
    // Kept even when no row exists yet, so that rows built later, or built again, get their icon
    // from here.
    m_appIcons[identifier] = image;
    if (auto row = specifierForID(appSpecifierIDForBundleId(identifier))) {
        row->setIcon(image);
        reloadSpecifier(row);
    }
}

SpecifierPtr BRVUsageController::sizeRow(
    const std::string& name, const std::string& identifier, std::optional<uint64_t> size)
{
    auto row = Specifier::create(name, target(), {}, "appUsage:", {}, CellType::TitleValue);
    row->setIdentifier(appSpecifierIDForBundleId(identifier));
    if (auto icon = m_appIcons.find(identifier); icon != m_appIcons.end())
        row->setIcon(icon->second);
    // A row without this property means "size unknown". A size of 0 does set it, so 0 shows
    // "NO_DATA" and an absent size shows the dash. The clamp keeps sizes beyond the signed range
    // from turning negative, which would sort them last.
    if (size)
        row->setProperty(kTotalSizeKey, Value(static_cast<int64_t>(std::min<uint64_t>(*size, INT64_MAX))));
    return row;
}

SpecifierList BRVUsageController::specifiers()
{
    // Comes before the cache check, but startRequest() lets only the first call send anything.
    startRequest();
    setTitle(localized("USAGE_TITLE"));
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    SpecifierList rows;
    auto header = std::make_shared<BRVUsageTotalUsedHeader>();
    header->setName(localized("STORAGE_HEADER"));
    // The header takes finished texts, not getters, so the totals change only when the rows are
    // rebuilt after the reply.
    header->setUsed(fillFormat(localized("USED"), storageString(m_usedStorage)));
    header->setAvailable(fillFormat(localized("AVAILABLE"), storageString(m_availableStorage)));
    auto storage = Specifier::groupSpecifierWithIdentifier("StorageGroup", localized("STORAGE_HEADER"));
    storage->setObjectProperty(SpecifierKey::kHeaderView, std::static_pointer_cast<View>(header));
    storage->setStringProperty(SpecifierKey::kHeaderCellClass, "BRVUsageTotalUsedHeader");
    rows.push_back(storage);

    // Until the reply a spinner stands in the storage group, while the battery rows below are
    // present from the start and show dashes.
    if (!m_hasFetchedUsage) {
        rows.push_back(Specifier::create({}, nullptr, {}, {}, {}, CellType::Spinner));
    } else {
        SpecifierList sized;
        for (const auto& app : m_appUsages)
            sized.push_back(sizeRow(app.name, app.bundleIdentifier, app.totalSize));
        for (const auto& bundle : m_bundleUsages) {
            auto row = sizeRow(bundle.name, bundle.bundleIdentifier, bundle.totalSize);
            // The detail pane reads the bundle from this user info, and finds this pane through
            // the row's target, which sizeRow() sets.
            row->setUserInfo(bundle);
            // Only purgeable bundles open the detail pane; the others stay plain rows with a size.
            if (bundle.purgeable) {
                row->setCellType(CellType::Link);
                row->setDetailControllerClass("BRVUsageBundleDetailController");
            }
            sized.push_back(row);
        }
        // Indexing a map adds a missing key. The audio keys used below were all stored with the
        // reply, and the photo keys are tested first, so no "reported" photo size is made up here.
        auto media = [this](const char* key) { return static_cast<uint64_t>(m_media[key].toInteger()); };
        if (m_musicBundleIdentifier) {
            uint64_t music = media("audiobooksUsage") + media("songsUsage") + media("audioPodcastsUsage")
                + media("audioCoursesUsage");
            sized.push_back(sizeRow(localized("MUSIC"), *m_musicBundleIdentifier, music));
        }
        if (m_photosBundleIdentifier) {
            bool hasSize = false;
            uint64_t photos = 0;
            for (const char* key : kPhotoSizeKeys) {
                // Sums just the reported parts: 100 and 50 with the third missing give 150. With
                // none reported the row gets no size at all.
                if (m_media.count(key)) {
                    hasSize = true;
                    photos += media(key);
                }
            }
            sized.push_back(sizeRow(localized("PHOTO"), *m_photosBundleIdentifier,
                hasSize ? std::optional<uint64_t>(photos) : std::nullopt));
        }
        for (const auto& row : sized)
            row->setCellClass("ListUsageCell");
        // Largest first; a row without a size sorts as 0, keeping its place among equals.
        std::stable_sort(sized.begin(), sized.end(), [](const SpecifierPtr& a, const SpecifierPtr& b) {
            // Sizes 5, none, 9 and 0 come out as 9, 5, none, 0.
            return a->property(kTotalSizeKey).toInteger() > b->property(kTotalSizeKey).toInteger();
        });
        rows.insert(rows.end(), sized.begin(), sized.end());
    }

    auto battery = Specifier::groupSpecifierWithIdentifier("BatteryGroup", localized("BATTERY_HEADER"));
    // The warning about unusable values goes before the charging note, since the times show dashes
    // in that case; before the reply there is no footer.
    if (m_hasFetchedUsage && !m_trusted)
        battery->setProperty(SpecifierKey::kFooterText, localized("BAD_VALUES"));
    else if (m_hasFetchedUsage && m_partiallyCharged)
        battery->setProperty(SpecifierKey::kFooterText, localized("CHARGING"));
    rows.push_back(battery);
    // Kept as a member because formatedUsageTimeString() measures both time rows to choose a
    // common style.
    m_usageSpecifier = Specifier::create(localized("USAGE"), target(), {}, "usageTime:", {}, CellType::TitleValue);
    m_standbySpecifier
        = Specifier::create(localized("STANDBY"), target(), {}, "standbyTime:", {}, CellType::TitleValue);
    rows.push_back(m_usageSpecifier);
    rows.push_back(m_standbySpecifier);
    auto eco = Specifier::groupSpecifierWithIdentifier("EcoModeGroup");
    eco->setProperty(SpecifierKey::kFooterText, localized("ECO_MODE_FOOTER"));
    rows.push_back(eco);
    m_ecoModeSpecifier
        = Specifier::create(localized("ECO_MODE"), target(), {}, "ecoModeTime:", {}, CellType::TitleValue);
    rows.push_back(m_ecoModeSpecifier);
    return rows;
}

Value BRVUsageController::appUsage(Specifier& row)
{
    if (!row.hasProperty(kTotalSizeKey))
        return Value(dash());
    return Value(prettyUsageString(static_cast<uint64_t>(row.property(kTotalSizeKey).toInteger())));
}

std::string BRVUsageController::formatedUsageTimeString(double seconds)
{
    // Times the watch does not mark as trusted are hidden behind the dash, in step with the
    // "BAD_VALUES" footer.
    if (!m_hasFetchedUsage || !m_trusted)
        return dash();
    auto value = wholeSeconds(seconds);
    if (!value)
        return dash();
    // A view that has no width yet is measured as 320 wide.
    double width = view()->bounds().size.width > 0 ? view()->bounds().size.width : 320;
    // One row that does not fit shortens both: if the full standby text is too long, the usage
    // time is abbreviated too, even if it would fit. A time outside the valid range is left out of
    // the measuring.
    bool shorten = false;
    if (auto usage = wholeSeconds(m_usageTime); usage && m_usageSpecifier)
        shorten |= ListTableCell::valueWouldBeShortened(
            *m_usageSpecifier, durationText(*usage, DurationFormatter::UnitsStyle::Full), width);
    if (auto standby = wholeSeconds(m_standbyTime); standby && m_standbySpecifier)
        shorten |= ListTableCell::valueWouldBeShortened(
            *m_standbySpecifier, durationText(*standby, DurationFormatter::UnitsStyle::Full), width);
    return durationText(
        *value, shorten ? DurationFormatter::UnitsStyle::Abbreviated : DurationFormatter::UnitsStyle::Full);
}

Value BRVUsageController::usageTime(Specifier&)
{
    return Value(formatedUsageTimeString(m_usageTime));
}

Value BRVUsageController::standbyTime(Specifier&)
{
    return Value(formatedUsageTimeString(m_standbyTime));
}

Value BRVUsageController::ecoModeTime(Specifier&)
{
    // Shows a fixed text once the reply is in; no duration is worked out for this row.
    return Value(m_hasFetchedUsage ? localized("ECO_MODE_SUCCESS") : dash());
}
