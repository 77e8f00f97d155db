#pragma once

#include "platform/ui/ListController.h"
#include "platform/watch/PairedWatchDevice.h"
#include "platform/watch/WatchSystemSettings.h"

#include <cstdint>
#include <optional>

// The identity and contents of the paired watch: fixed facts from its registry record, the counts and the
// available storage from one about-info request, and the name, which can be changed.
class BRVAboutController : public vyra::ListController {
public:
    BRVAboutController();
    ~BRVAboutController() override;
    std::string className() const override { return "BRVAboutController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    vyra::SpecifierList specifiers() override;
    void viewWillDisappear(bool animated) override;

    vyra::Value getDeviceName(vyra::Specifier&);
    vyra::Value getNumberOfSongs(vyra::Specifier&);
    vyra::Value getNumberOfPhotos(vyra::Specifier&);
    vyra::Value getNumberOfApps(vyra::Specifier&);
    vyra::Value getStorageAvailable(vyra::Specifier&);
    vyra::Value getStorageCapacity(vyra::Specifier&);
    vyra::Value getSystemVersion(vyra::Specifier&);
    vyra::Value getDeviceModel(vyra::Specifier&);
    vyra::Value getSerialNumber(vyra::Specifier&);
    vyra::Value getWiFiAddress(vyra::Specifier&);
    vyra::Value getBTAddress(vyra::Specifier&);
    // Renames the watch. The record and the row change only once the watch confirms; a blank name is not sent.
    void setDeviceNameSpecifier(const vyra::Value& name, vyra::Specifier&);

    // The legal information page, opened as a sensitive URL; its address is the app's "LegalInformationURL".
    void tappedQuelmLegalLink();
    static std::string legalInformationURL();
    // Presents the watch's user manual for this release of the app.
    void showUserManual(vyra::Specifier&);

    std::string guardedUint64StringValue(uint64_t value) const;
    static std::string dash();

    const vyra::PairedWatchDevicePtr& device() const { return m_device; }
    bool hasFetchedAboutInfo() const { return m_hasFetchedAboutInfo; }
    bool errorHasOccurred() const { return m_errorHasOccurred; }
    void handleAboutInfoError(std::optional<vyra::Dictionary> reply, std::optional<vyra::Error> error);

private:
    void startRequest();
    std::string about(const std::string& key) const;
    std::string recordString(std::string_view property) const;
    void setLegalFooter(vyra::Specifier& group);

    vyra::PairedWatchDevicePtr m_device;
    std::shared_ptr<vyra::WatchSystemSettings> m_channel;
    bool m_requested = false;
    bool m_hasFetchedAboutInfo = false;
    bool m_errorHasOccurred = false;
    std::optional<uint64_t> m_numberOfApps;
    std::optional<uint64_t> m_numberOfSongs;
    std::optional<uint64_t> m_numberOfPhotos;
    uint64_t m_storageAvailable = 0;
};
