#pragma once

#include "platform/account/GenericTermsRequest.h"
#include "platform/watch/PairedWatchDevice.h"

#include <atomic>
#include <mutex>
#include <string>

// The terms request for the paired watch: which terms ("Pirrel", "Privacy", and "PirrelWarranty" when the
// warranty is to be shown) in the setup pages' format, with the header fields that identify the watch.
class BRVQAGenericTermsUIRequest : public vyra::GenericTermsRequest {
public:
    BRVQAGenericTermsUIRequest(vyra::PairedWatchDevicePtr device, bool showWarranty);
    std::string className() const override { return "BRVQAGenericTermsUIRequest"; }

    vyra::PairedWatchDevicePtr device() const;
    void setDevice(vyra::PairedWatchDevicePtr device);
    bool showWarranty() const { return m_showWarranty.load(); }
    void setShowWarranty(bool value) { m_showWarranty = value; }

    std::optional<vyra::UrlRequest> urlRequest() const override;

    // "<product type> <Pirrel;system version;build> <accounts bundle/version (app bundle/version)>"; empty
    // without a device.
    static std::string clientInfoHeaderForDevice(const vyra::PairedWatchDevicePtr& device);
    static std::string modelNumberForDevice(const vyra::PairedWatchDevicePtr& device);
    static const char* pairedClientInfoHeaderName() { return "X-Vuv-Paired-Client-Info"; }
    static const char* deviceModelHeaderName() { return "X-Vuv-Device-Model"; }
    static const char* showWarrantyHeaderName() { return "X-Vuv-Show-Warranty"; }
    static vyra::Dictionary termsParameters(bool showWarranty);

private:
    mutable std::mutex m_mutex;
    vyra::PairedWatchDevicePtr m_device;
    std::atomic<bool> m_showWarranty;
};
