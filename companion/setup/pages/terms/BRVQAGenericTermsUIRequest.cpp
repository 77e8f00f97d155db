/*
 * Builds the terms request in two stages: the constructor hands the list of terms to the base
 * class, and urlRequest() later adds the header fields for the device and warranty flag set at
 * that moment. The device pointer is guarded by a mutex and the flag is atomic, so both may be
 * changed from another thread in between.
 */
#include "companion/setup/pages/terms/BRVQAGenericTermsUIRequest.h"

#include "platform/account/UserAccountCenter.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/PairingLog.h"

using namespace vyra;

// The base class is constructed before the members, so termsParameters() is static and works from
// the parameter; m_showWarranty has no value yet at that point.
BRVQAGenericTermsUIRequest::BRVQAGenericTermsUIRequest(PairedWatchDevicePtr device, bool showWarranty)
    : GenericTermsRequest(termsParameters(showWarranty))
    , m_device(std::move(device))
    , m_showWarranty(showWarranty)
{
}

Dictionary BRVQAGenericTermsUIRequest::termsParameters(bool showWarranty)
{
    Array terms { Value(Dictionary { { "name", Value("Pirrel") } }),
        Value(Dictionary { { "name", Value("Privacy") } }) };
    if (showWarranty)
        terms.push_back(Value(Dictionary { { "name", Value("PirrelWarranty") } }));
    return Dictionary { { "terms", Value(terms) }, { "format", Value(UserAccountCenter::kTermsFormatSetupPages) } };
}

PairedWatchDevicePtr BRVQAGenericTermsUIRequest::device() const
{
    // The pointer is copied under the lock, so the caller's device stays alive even if setDevice()
    // replaces it right afterwards.
    std::lock_guard lock(m_mutex);
    return m_device;
}

void BRVQAGenericTermsUIRequest::setDevice(PairedWatchDevicePtr device)
{
    std::lock_guard lock(m_mutex);
    m_device = std::move(device);
}

std::string BRVQAGenericTermsUIRequest::clientInfoHeaderForDevice(const PairedWatchDevicePtr& device)
{
    if (!device)
        return {};
    auto app = ResourceBundle::mainBundle();
    std::string appPart = app ? app->bundleIdentifier() + "/" + app->version() : std::string();
    // Product type "A1", version "2.0" and build "3C" begin the value as "<A1> <Pirrel;2.0;3C> <".
    // Without a main bundle the parentheses at the end stay empty.
    return "<" + device->valueForProperty(PairedWatchDevice::kProductType).toString() + "> <Pirrel;"
        + device->valueForProperty(PairedWatchDevice::kSystemVersion).toString() + ";"
        + device->valueForProperty(PairedWatchDevice::kSystemBuildVersion).toString() + "> <"
        + UserAccountCenter::kAccountServicesBundleIdentifier + "/" + UserAccountCenter::kAccountServicesBundleVersion
        + " (" + appPart + ")>";
}

std::string BRVQAGenericTermsUIRequest::modelNumberForDevice(const PairedWatchDevicePtr& device)
{
    return device ? device->valueForProperty(PairedWatchDevice::kModelNumber).toString() : std::string();
}

std::optional<UrlRequest> BRVQAGenericTermsUIRequest::urlRequest() const
{
    auto request = GenericTermsRequest::urlRequest();
    if (!request)
        return std::nullopt;
    // Read once, so that both header values describe the same device even if setDevice() runs
    // meanwhile.
    auto device = this->device();
    auto clientInfo = clientInfoHeaderForDevice(device);
    auto modelNumber = modelNumberForDevice(device);
    request->addValueForHttpHeaderField(clientInfo, pairedClientInfoHeaderName());
    request->addValueForHttpHeaderField(modelNumber, deviceModelHeaderName());
    // The field is left out altogether when the warranty is not wanted; "false" is not sent.
    if (showWarranty())
        request->setValueForHttpHeaderField("true", showWarrantyHeaderName());
    PAIRING_LOG_WARNING("########### %d %s: Pindle Info Header: %s; Model Number: %s; Show Warranty: %d", __LINE__,
        __func__, clientInfo.c_str(), modelNumber.c_str(), showWarranty() ? 1 : 0);
    return request;
}
