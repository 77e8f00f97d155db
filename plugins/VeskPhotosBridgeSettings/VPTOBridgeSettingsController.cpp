/*
 * Builds the album and amount rows of the watch's photos page and keeps the storage footer below
 * them current. The rows are made once and cached until reloadSpecifiers() drops them. An
 * appearance, or a disk-pressure notice while the view is loaded, runs updateSpaceAvailable(),
 * which takes the cached device figure or asks the watch for one. That figure, the album estimate
 * and the missing count then become the footer text.
 */
#include "plugins/VeskPhotosBridgeSettings/VPTOBridgeSettingsController.h"

#include "platform/foundation/Clock.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/watch/WatchSystemSettings.h"
#include "plugins/VeskPhotosBridgeSettings/VPTOBridgeAmountChooser.h"
#include "plugins/VeskPhotosBridgeSettings/VPTOPrefs.h"

#include <algorithm>
#include <cstdio>

using namespace vyra;

namespace {

// Fills the format's arguments in order: "%.1f"-like reals and "%lu"/"%u" counts.
std::string fillFormat(const std::string& format, const std::vector<double>& reals, const std::vector<uint64_t>& counts)
{
    std::string out;
    size_t real = 0, count = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        // A percent sign that ends the format has no specifier after it and is copied as it is.
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        // A placeholder runs from its percent sign to the next f, u or %, so "%.1f" and "%lu" are
        // taken whole. Reals keep their own spec and so their precision, while counts are printed
        // as unsigned long long whatever length the text names. A placeholder without an argument
        // left becomes nothing.
        size_t end = format.find_first_of("fu%", i + 1);
        if (end == std::string::npos) {
            out += format.substr(i);
            break;
        }
        std::string spec = format.substr(i, end - i + 1);
        char text[64] = "";
        if (format[end] == '%')
            std::snprintf(text, sizeof text, "%%");
        else if (format[end] == 'f' && real < reals.size())
            std::snprintf(text, sizeof text, spec.c_str(), reals[real++]);
        else if (format[end] == 'u' && count < counts.size())
            std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(counts[count++]));
        out += text;
        i = end;
    }
    return out;
}

}

const MethodTable& VPTOBridgeSettingsController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("VPTOBridgeSettingsController", &CompanionPaneController::classMethodTable());
        t.add("albumTitle:", &VPTOBridgeSettingsController::albumTitle);
        t.add("amount:", &VPTOBridgeSettingsController::amount);
        return t;
    }();
    return table;
}

VPTOBridgeSettingsController::VPTOBridgeSettingsController() = default;

VPTOBridgeSettingsController::~VPTOBridgeSettingsController()
{
    // 0 stands for no registration, as when the page never appeared or registering failed.
    if (m_notifyToken != 0)
        CrossProcessNotify::cancel(m_notifyToken);
}

std::string VPTOBridgeSettingsController::localizedPaneTitle() const
{
    return vptoString("PANE_TITLE");
}

SpecifierList VPTOBridgeSettingsController::applicationGroupSpecifiers()
{
    // The same objects must come back on each call: updateSpaceAvailable() writes the footer into
    // the amount group kept here, which has to be the one in the list.
    if (m_appGroupSpecifiers)
        return *m_appGroupSpecifiers;
    auto self = std::static_pointer_cast<VPTOBridgeSettingsController>(shared_from_this());
    // The album group is known by its translated title, not by a fixed identifier.
    auto albumGroup
        = Specifier::groupSpecifierWithIdentifier(vptoString("APP_SECTION_TITLE"), vptoString("ALBUM_SECTION_TITLE"));
    auto album = Specifier::create(
        vptoString("ALBUM_SPECIFIER_TITLE"), self, {}, "albumTitle:", "VPTOBridgeAlbumChooser", CellType::Link);
    album->setIdentifier("ALBUM");
    albumGroup->setFooterText(vptoString("ALBUM_SPECIFIER_FOOTER"));
    auto amountGroup = Specifier::groupSpecifierWithIdentifier("2", vptoString("AMOUNT_SECTION_TITLE"));
    auto amountRow = Specifier::create(
        vptoString("AMOUNT_SPECIFIER_TITLE"), self, {}, "amount:", "VPTOBridgeAmountChooser", CellType::Link);
    amountRow->setIdentifier("AMOUNT");
    // Kept even when the mode below leaves the list empty, so the footer code can use the group
    // without a null check.
    m_amountGroupSpecifier = amountGroup;
    m_appGroupSpecifiers = SpecifierList {};
    if (settingsMode() != kNotificationsOnly)
        *m_appGroupSpecifiers = { albumGroup, album, amountGroup, amountRow };
    return *m_appGroupSpecifiers;
}

std::string VPTOBridgeSettingsController::localizedMirroringDetailFooter()
{
    if (mirrorSetting() != MirrorSetting::MirrorPhone)
        return {};
    return vptoString(alertsShown() ? "ALERTS_ENABLED" : "ALERTS_DISABLED");
}

bool VPTOBridgeSettingsController::suppressAllMirrorSpecifiers() const
{
    // The section record is read through the base's non-const lookup; nothing of the pane changes.
    return !const_cast<VPTOBridgeSettingsController*>(this)->companionShowsAlerts();
}

bool VPTOBridgeSettingsController::companionShowsAlerts()
{
    // Being allowed is not enough: a section with alertType 0 that is off the lock screen too
    // counts as silent.
    auto shows = [](const AlertSectionInfo& info) {
        return info.allowsNotifications && (info.alertType != 0 || info.showsOnLockScreen);
    };
    auto info = sectionInfo();
    // Once there are sub-sections the section's own values no longer count; a single sub-section
    // that shows alerts is enough.
    if (info.subsections.empty())
        return shows(info);
    return std::any_of(info.subsections.begin(), info.subsections.end(), shows);
}

void VPTOBridgeSettingsController::reloadSpecifiers()
{
    // Dropped before the base reloads, so rows requested from then on are new ones built for the
    // current settings mode.
    m_appGroupSpecifiers.reset();
    CompanionPaneController::reloadSpecifiers();
}

void VPTOBridgeSettingsController::viewWillAppear(bool animated)
{
    CompanionPaneController::viewWillAppear(animated);
    (void)vptoSharedDomain()->synchronize();
    // The album and the count can change while a chooser covers this page, so the rows read their
    // values again on return.
    for (const auto& row : applicationGroupSpecifiers()) {
        if (containsSpecifier(row))
            reloadSpecifier(row);
    }
    updateSpaceAvailable();
    // viewWillDisappear() keeps the registration, so a later appearance must not add a second one.
    // A failed attempt leaves 0 and is tried again next time.
    if (m_notifyToken != 0)
        return;
    // The handler holds the pane weakly; a strong reference would let the registration keep the
    // pane alive, and the destructor that cancels it would not run.
    std::weak_ptr<VPTOBridgeSettingsController> weakSelf
        = std::static_pointer_cast<VPTOBridgeSettingsController>(shared_from_this());
    auto token = CrossProcessNotify::registerDispatch(
        VPTOPrefsDiskPressureChangeNotificationName, TaskQueues::main(), [weakSelf](int) {
            if (auto self = weakSelf.lock())
                self->diskPressureChanged();
        });
    if (token.ok())
        m_notifyToken = token.value();
}

void VPTOBridgeSettingsController::diskPressureChanged()
{
    (void)vptoSharedDomain()->synchronize();
    if (isViewLoaded())
        updateSpaceAvailable();
}

Value VPTOBridgeSettingsController::albumTitle(Specifier&)
{
    auto album = VPTOPrefsSyncedAlbum();
    VPTO_LOG_DEBUG("album title: " + (album ? album->localizedTitle : std::string("(none)")));
    return album ? Value(album->localizedTitle) : Value();
}

Value VPTOBridgeSettingsController::amount(Specifier&)
{
    std::string text = VPTOBridgeAmountChooser::sizeAmount(VPTOPrefsSyncCount());
    VPTO_LOG_DEBUG("amount: " + text);
    return Value(text);
}

void VPTOBridgeSettingsController::updateSpaceAvailable()
{
    (void)applicationGroupSpecifiers();
    // Cleared first, so a request that fails leaves an empty footer and not an outdated figure.
    m_amountGroupSpecifier->setFooterText({});
    if (!m_watchSettings)
        m_watchSettings = WatchSystemSettings::create(TaskQueues::main());
    // A figure exactly 300 seconds old still counts as fresh. Only the device figure is cached;
    // the album, count and missing photos are read again on this path too.
    if (m_lastDeviceGBRetrieved && Clock::now() - *m_lastDeviceGBRetrieved <= kDeviceSpaceCacheSeconds) {
        updateSpaceAvailableWithDeviceGB(m_lastDeviceGB);
        return;
    }
    auto self = std::static_pointer_cast<VPTOBridgeSettingsController>(shared_from_this());
    m_watchSettings->requestUsage([self](std::optional<Dictionary> usage, std::optional<Error> error) {
        // A failure returns before the figure and its time are stored, so the next appearance asks
        // the watch again.
        if (!usage) {
            VPTO_LOG_ERROR(error ? error->description() : std::string("no usage"));
            return;
        }
        VPTO_LOG_DEBUG("usage: " + Value(*usage).description());
        double available = WatchSystemSettings::real(*usage, WatchSystemSettings::kAvailableStorageKey).value_or(0);
        double cameraRoll = WatchSystemSettings::real(*usage, WatchSystemSettings::kCameraRollUsageKey).value_or(0);
        // Three quarters of the camera roll's usage count as available: 1 GiB free and 2 GiB of
        // camera roll give 1 + 1.5 = 2.5.
        double deviceGB = (available + 0.75 * cameraRoll) / 1073741824.0;
        self->m_lastDeviceGB = deviceGB;
        self->m_lastDeviceGBRetrieved = Clock::now();
        self->updateSpaceAvailableWithDeviceGB(deviceGB);
    });
}

void VPTOBridgeSettingsController::updateSpaceAvailableWithDeviceGB(double deviceGB)
{
    auto album = VPTOPrefsSyncedAlbum();
    uint64_t count = 0, bytes = 0;
    _estimateSpace(album ? &*album : nullptr, VPTOPrefsSyncCount(), &count, &bytes);
    (void)applicationGroupSpecifiers();
    m_amountGroupSpecifier->setFooterText(
        amountFooterText(count, bytes, VPTOPrefsDiskPressureMissingImageCount(), deviceGB));
    reloadTableIfLoaded();
}

double VPTOBridgeSettingsController::freeGigabytes(double deviceGB, double megabytes)
{
    // A selection of 3.66 MB on a 1.0 GB figure leaves 1.0 - 3.66 / 1024, about 0.996, which two
    // decimals show as 1.00.
    return std::max(0.0, deviceGB - megabytes / 1024);
}

std::string VPTOBridgeSettingsController::amountFooterText(
    uint64_t photoCount, uint64_t bytes, uint64_t missing, double deviceGB)
{
    double megabytes = double(bytes) / 1048576.0;
    if (missing != 0) {
        // The counts are unsigned, so 25 selected with 30 missing must be caught here; plain
        // subtraction would wrap to a huge number.
        uint64_t copied = photoCount > missing ? photoCount - missing : 0;
        // fillFormat() hands out counts in order: the singular text has a place for the copied
        // count alone, the plural one for the selected count and then the copied count.
        if (photoCount == 1)
            return fillFormat(
                vptoString("AMOUNT_SPECIFIER_FOOTER_WITH_DISK_PRESSURE_SINGULAR"), { megabytes }, { copied });
        return fillFormat(
            vptoString("AMOUNT_SPECIFIER_FOOTER_WITH_DISK_PRESSURE"), { megabytes }, { photoCount, copied });
    }
    return fillFormat(vptoString("AMOUNT_SPECIFIER_FOOTER"), { megabytes, freeGigabytes(deviceGB, megabytes) }, {});
}
