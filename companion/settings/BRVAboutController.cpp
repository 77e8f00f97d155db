/*
 * Fills the rows of a pane about the paired watch from two sources: properties of the watch
 * record, read whenever a getter runs, and one request for counts and free storage whose reply
 * comes later. Asking for the rows starts that request. Until it succeeds, the getters that depend
 * on it return a dash; the reply handler stores the numbers and reloads those rows so that their
 * getters run again. Rows reach the getters and the rename setter through the selector strings in
 * the method table, and a rename travels over the same channel as the request.
 */
#include "companion/settings/BRVAboutController.h"

#include "platform/foundation/ResourceBundle.h"
#include "platform/foundation/UnitFormatters.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/system/InstalledAppDirectory.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CompanionPaneController.h"
#include "platform/ui/HelpViewer.h"
#include "platform/ui/NavigationController.h"
#include "platform/watch/PairedWatchRegistry.h"

#include <algorithm>
#include <limits>

using namespace vyra;

namespace {

ClassRegistry::Registrar<BRVAboutController> s_registrar("BRVAboutController");

// The indicator belongs to the whole application, not to this pane, so a call that turns it on
// must be matched by one that turns it off.
void showNetworkActivity(bool visible)
{
    if (auto application = Application::shared())
        application->setNetworkActivityIndicatorVisible(visible);
}

// The formatter takes a signed count. Capping first keeps a value above the signed maximum from
// turning negative: 2^63 is formatted as 9223372036854775807.
std::string byteText(uint64_t bytes)
{
    return ByteCountFormatter::stringFromByteCount(
        static_cast<int64_t>(std::min<uint64_t>(bytes, std::numeric_limits<int64_t>::max())));
}

// An empty string counts as blank too, because all_of is true for an empty range. The unsigned
// char parameter matters: isspace is undefined for negative values, which the bytes of UTF-8 text
// can be where char is signed.
bool isBlank(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

}

const MethodTable& BRVAboutController::classMethodTable()
{
    // Built once, on the first call, and shared by all instances.
    static const MethodTable table = [] {
        MethodTable t("BRVAboutController", &ListController::classMethodTable());
        t.add("getDeviceName:", &BRVAboutController::getDeviceName);
        t.add("getNumberOfSongs:", &BRVAboutController::getNumberOfSongs);
        t.add("getNumberOfPhotos:", &BRVAboutController::getNumberOfPhotos);
        t.add("getNumberOfApps:", &BRVAboutController::getNumberOfApps);
        t.add("getStorageAvailable:", &BRVAboutController::getStorageAvailable);
        t.add("getStorageCapacity:", &BRVAboutController::getStorageCapacity);
        t.add("getSystemVersion:", &BRVAboutController::getSystemVersion);
        t.add("getDeviceModel:", &BRVAboutController::getDeviceModel);
        t.add("getSerialNumber:", &BRVAboutController::getSerialNumber);
        t.add("getWiFiAddress:", &BRVAboutController::getWiFiAddress);
        t.add("getBTAddress:", &BRVAboutController::getBTAddress);
        // The name editing page binds its text row to this selector and to "getDeviceName:", so
        // renaming either string here must be matched there.
        t.add("setDeviceName:specifier:", &BRVAboutController::setDeviceNameSpecifier);
        t.add("tappedQuelmLegalLink", &BRVAboutController::tappedQuelmLegalLink);
        t.add("showUserManual:", &BRVAboutController::showUserManual);
        return t;
    }();
    return table;
}

BRVAboutController::BRVAboutController()
    : m_channel(WatchSystemSettings::create(TaskQueues::main()))
{
    setBundleResourcePath(ResourceBundle::mainBundle()->bundlePath());
    // The first registered watch is the one shown. With none, m_device stays null and the getters
    // fall back to their empty or "N/A" results.
    auto devices = PairedWatchRegistry::sharedInstance()->allDevices();
    if (!devices.empty())
        m_device = devices.front();
}

BRVAboutController::~BRVAboutController() = default;

// The completion holds the pane weakly, so the request leaves once the pane is shared (its first rows).
void BRVAboutController::startRequest()
{
    // specifiers() calls this every time, so the flag limits a pane to one request in its
    // lifetime, whether that request succeeds or fails.
    if (m_requested)
        return;
    m_requested = true;
    showNetworkActivity(true);
    std::weak_ptr<BRVAboutController> weakSelf = std::static_pointer_cast<BRVAboutController>(shared_from_this());
    m_channel->requestAboutInfo([weakSelf](std::optional<Dictionary> reply, std::optional<Error> error) {
        if (auto self = weakSelf.lock())
            self->handleAboutInfoError(std::move(reply), std::move(error));
    });
}

// Handles both outcomes. The fetched flag is set even on failure, so it means "finished"; only
// together with a clear m_errorHasOccurred does it mean that the numbers are usable.
void BRVAboutController::handleAboutInfoError(std::optional<Dictionary> reply, std::optional<Error> error)
{
    m_hasFetchedAboutInfo = true;
    showNetworkActivity(false);
    // A reply that comes with an error is discarded as well. Returning here leaves the number
    // fields untouched, and the getters keep giving the dash.
    if (!reply || error) {
        m_errorHasOccurred = true;
        SystemConsoleLog::logf(
            LogLevel::Error, "Bridge", "Error has occured: %s", error ? error->description().c_str() : "no reply");
        CompanionPaneController::presentWatchUnreachableAlert(*this);
        return;
    }
    // A count the reply lacks stays empty rather than zero, which lets the photo and app getters
    // tell "unknown" from "none". Storage has no such state and becomes 0.
    m_numberOfApps = WatchSystemSettings::byteCount(*reply, WatchSystemSettings::kNumberOfAppsKey);
    m_numberOfSongs = WatchSystemSettings::byteCount(*reply, WatchSystemSettings::kNumberOfSongsKey);
    m_numberOfPhotos = WatchSystemSettings::byteCount(*reply, WatchSystemSettings::kNumberOfPhotosKey);
    m_storageAvailable = WatchSystemSettings::byteCount(*reply, WatchSystemSettings::kStorageAvailableKey).value_or(0);
    // Only these four rows depend on the reply. They are reloaded after the fields are filled,
    // since their getters read those fields.
    for (const char* identifier :
        { "SONGS_CELL_ID", "PHOTOS_CELL_ID", "APPLICATIONS_CELL_ID", "STORAGE_AVAILABLE_CELL_ID" })
        reloadSpecifierID(identifier);
}

std::string BRVAboutController::about(const std::string& key) const
{
    return localizedString(key, "About");
}

std::string BRVAboutController::dash()
{
    return "\u2014";
}

SpecifierList BRVAboutController::specifiers()
{
    // Comes before the cache check, so the request does not depend on whether the rows were
    // already loaded.
    startRequest();
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    SpecifierList rows = loadSpecifiersFromListFile("About");
    for (const auto& row : rows) {
        if (row->identifier() == "DEVICE_WIFI_ADDRESS_CELL_ID")
            row->setName(about("DEVICE_ADDRESS_WIFI"));
        if (row->identifier() == "LEGAL_GROUP_CELL_ID")
            setLegalFooter(*row);
    }
    return rows;
}

// Replaces the "%@" of the localized footer with the address and makes exactly that stretch a
// link. For "See %@." and an address of 20 characters, the link starts at 4 and has length 20.
void BRVAboutController::setLegalFooter(Specifier& group)
{
    std::string address = legalInformationURL();
    std::string text = about("LEGAL_FOOTER");
    size_t at = text.find("%@");
    // A translation without the placeholder has nowhere to put the link, so the group keeps the
    // footer it was loaded with.
    if (at == std::string::npos)
        return;
    text.replace(at, 2, address);
    Specifier::HyperlinkFooter footer;
    footer.text = text;
    footer.location = at;
    footer.length = address.size();
    footer.action = "tappedQuelmLegalLink";
    group.setHyperlinkFooter(footer);
    // The footer's action is only a selector name; the target supplies the object whose method
    // table resolves it.
    group.setTarget(std::dynamic_pointer_cast<MethodTarget>(shared_from_this()));
}

// Serves both the footer text and the tap, so the address shown and the page opened stay the same.
std::string BRVAboutController::legalInformationURL()
{
    return ResourceBundle::mainBundle()->objectForInfoDictionaryKey("LegalInformationURL").toString();
}

void BRVAboutController::tappedQuelmLegalLink()
{
    InstalledAppDirectory::openSensitiveURL(legalInformationURL());
}

void BRVAboutController::showUserManual(Specifier&)
{
    auto help = HelpViewer::learnMoreController();
    help->setAppIdentifier("watch");
    help->setTargetedReleaseVersion(
        ResourceBundle::mainBundle()->objectForInfoDictionaryKey("BundleShortVersionString").toString());
    presentViewController(NavigationController::createWithRootViewController(help), true);
}

// A reply may arrive after the pane is gone, when the weak pointer no longer locks and the handler
// cannot run. Turning the indicator off here keeps it from staying on in that case.
void BRVAboutController::viewWillDisappear(bool animated)
{
    ListController::viewWillDisappear(animated);
    showNetworkActivity(false);
}

// Returns an empty string for a missing watch and for a property that is not a string, so callers
// need to test only for emptiness.
std::string BRVAboutController::recordString(std::string_view property) const
{
    if (!m_device)
        return {};
    Value value = m_device->valueForProperty(property);
    return value.isString() ? value.string() : std::string();
}

// Zero is a valid count, so a number is shown only after a request that finished without error. A
// value of 12 gives "12" then, and the dash before that or after a failure.
std::string BRVAboutController::guardedUint64StringValue(uint64_t value) const
{
    if (!m_hasFetchedAboutInfo || m_errorHasOccurred)
        return dash();
    return std::to_string(value);
}

Value BRVAboutController::getDeviceName(Specifier&)
{
    return Value(recordString(PairedWatchDevice::kName));
}

Value BRVAboutController::getNumberOfSongs(Specifier&)
{
    // A successful reply without a song count shows 0, whereas photos and apps show the dash.
    return Value(guardedUint64StringValue(m_numberOfSongs.value_or(0)));
}

Value BRVAboutController::getNumberOfPhotos(Specifier&)
{
    return Value(m_numberOfPhotos ? guardedUint64StringValue(*m_numberOfPhotos) : dash());
}

Value BRVAboutController::getNumberOfApps(Specifier&)
{
    return Value(m_numberOfApps ? guardedUint64StringValue(*m_numberOfApps) : dash());
}

Value BRVAboutController::getStorageAvailable(Specifier&)
{
    // m_storageAvailable is 0 before the reply, which would otherwise read as a full watch.
    if (!m_hasFetchedAboutInfo || m_errorHasOccurred)
        return Value(dash());
    return Value(byteText(m_storageAvailable));
}

Value BRVAboutController::getStorageCapacity(Specifier&)
{
    // Capacity comes from the watch record, so it can be shown before the reply and after a failed
    // request.
    Value total = m_device ? m_device->valueForProperty(PairedWatchDevice::kTotalCapacity) : Value();
    const int64_t* bytes = total.ifInteger();
    // A negative size is refused before the cast, which would turn -1 into the largest unsigned
    // value. A missing or non-integer property also gives "N/A".
    return Value(bytes && *bytes >= 0 ? byteText(static_cast<uint64_t>(*bytes)) : about("N/A"));
}

Value BRVAboutController::getSystemVersion(Specifier&)
{
    // Version "9.0" with build "20X5" becomes "9.0 (20X5)".
    return Value(recordString(PairedWatchDevice::kMarketingVersion) + " ("
        + recordString(PairedWatchDevice::kSystemBuildVersion) + ")");
}

Value BRVAboutController::getDeviceModel(Specifier&)
{
    std::string model = recordString(PairedWatchDevice::kModelNumber);
    if (model.empty())
        return Value(about("N/A"));
    // The region is appended without a separator: "AB12" and "XY/A" give "AB12XY/A". An absent
    // region leaves the model alone.
    return Value(model + recordString(PairedWatchDevice::kRegionInfo));
}

namespace {

Value orNotAvailable(std::string text, const std::string& notAvailable)
{
    return Value(text.empty() ? notAvailable : std::move(text));
}

}

Value BRVAboutController::getSerialNumber(Specifier&)
{
    return orNotAvailable(recordString(PairedWatchDevice::kSerialNumber), about("N/A"));
}

Value BRVAboutController::getWiFiAddress(Specifier&)
{
    return orNotAvailable(recordString(PairedWatchDevice::kWifiMacAddress), about("N/A"));
}

Value BRVAboutController::getBTAddress(Specifier&)
{
    return orNotAvailable(recordString(PairedWatchDevice::kBluetoothMacAddress), about("N/A"));
}

void BRVAboutController::setDeviceNameSpecifier(const Value& value, Specifier&)
{
    std::string name = value.toString();
    // An emptied field keeps the old name: the watch is never renamed to nothing.
    if (isBlank(name)) {
        // The row still displays the emptied text; reloading makes it read the stored name again.
        reloadSpecifierID("NAME_CELL_ID");
        return;
    }
    std::weak_ptr<BRVAboutController> weakSelf = std::static_pointer_cast<BRVAboutController>(shared_from_this());
    // The completion runs later, so it keeps its own copy of the name. It holds the pane weakly,
    // so a pending rename does not keep a closed pane alive.
    m_channel->renameWatch(name, [weakSelf, name](std::optional<Error> error) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        if (error) {
            SystemConsoleLog::logf(
                LogLevel::Error, "Bridge", "Rename failed with error: %s", error->description().c_str());
            CompanionPaneController::presentWatchUnreachableAlert(*self);
            // The record was not touched, so the reloaded row goes back to the old name.
            self->reloadSpecifierID("NAME_CELL_ID");
            return;
        }
        // The record changes before the reload, because getDeviceName reads the row's text from
        // it.
        if (self->m_device)
            self->m_device->setValueForProperty(PairedWatchDevice::kName, Value(name));
        self->reloadSpecifierID("NAME_CELL_ID");
    });
}
