/*
 * Plays the UI extension in memory, with the test deciding when each event happens. The code under
 * test gets the fake from the source, registers its handlers and begins a request; the fake keeps
 * the handlers, the host and the request's name, and waits. The test then calls connect, which
 * hands over the fake itself as the service, and later interrupt, complete or cancel. Commands
 * sent to the service are listed in the order of arrival. Handlers are called after the mutex is
 * released, so they may call back into the fake.
 */
#pragma once

#include "accessory-setup/QRXConstants.h"
#include "accessory-setup/QRXUIExtensionSource.h"

#include "platform/foundation/Value.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qrx::testing {

// The extension's side in the test's own process: it records the commands it is sent, connects, ends and
// reports when the test says so. Install it with Install (the source goes back on its destruction).
class FakeQRXUIExtension : public QRXUIExtension,
                           public QRXUIServiceProtocol,
                           public std::enable_shared_from_this<FakeQRXUIExtension> {
public:
    std::string identifier() const override { return QRXExtensionIdentifier; }
    void setRequestCompletionHandler(CompletionHandler handler) override
    {
        std::lock_guard lock(m_mutex);
        m_completion = std::move(handler);
    }
    void setRequestCancellationHandler(CancellationHandler handler) override
    {
        std::lock_guard lock(m_mutex);
        m_cancellation = std::move(handler);
    }
    void setRequestInterruptionHandler(InterruptionHandler handler) override
    {
        std::lock_guard lock(m_mutex);
        m_interruption = std::move(handler);
    }
    // Brings nothing up: it stores the host and the connected handler and returns at once, so the
    // request stays pending until the test calls connect. Names count from 1, so the first request
    // is "request#1" and the next "request#2".
    vyra::Result<std::string> beginRequestWithRemoteView(
        const vyra::Array& items, std::weak_ptr<QRXUIHostProtocol> host, ConnectedHandler connected) override
    {
        std::lock_guard lock(m_mutex);
        m_request = "request#" + std::to_string(++m_requestCount);
        m_inputItems = items;
        m_host = std::move(host);
        m_connected = std::move(connected);
        return m_request;
    }

    // The remote view comes up (on the calling thread, as the main queue would run it).
    void connect()
    {
        ConnectedHandler connected;
        std::string request;
        {
            std::lock_guard lock(m_mutex);
            // Taken out rather than copied, as a request connects once; the next
            // beginRequestWithRemoteView stores a new handler.
            connected = std::move(m_connected);
            request = m_request;
        }
        // The handler may send a command straight back, and record would then lock a mutex this
        // thread still held, hence the call outside the block. The service pointer shares
        // ownership with the fake, so the fake must itself be owned by a shared_ptr.
        if (connected)
            connected(request, { nullptr, std::shared_ptr<QRXUIServiceProtocol>(shared_from_this(), this) });
    }
    void interrupt()
    {
        InterruptionHandler handler;
        {
            std::lock_guard lock(m_mutex);
            // Copied, not taken, so a test can interrupt more than once.
            handler = m_interruption;
        }
        if (handler)
            handler(m_request);
    }
    void complete()
    {
        CompletionHandler handler;
        {
            std::lock_guard lock(m_mutex);
            handler = m_completion;
        }
        if (handler)
            handler(m_request, {});
    }
    // Takes the same path as complete, but the handler gets an error with code 1 beside the
    // request's name.
    void cancel()
    {
        CancellationHandler handler;
        {
            std::lock_guard lock(m_mutex);
            handler = m_cancellation;
        }
        if (handler)
            handler(m_request, vyra::Error::withDescription("QRXUITest", 1, "cancelled by the test"));
    }
    // Null before the first request and again once the host is destroyed, so a test that calls
    // through it needs a live host.
    std::shared_ptr<QRXUIHostProtocol> host()
    {
        std::lock_guard lock(m_mutex);
        return m_host.lock();
    }

    // Commands received, in order ("start", "stop", "cancel", "configure <MAC>").
    std::vector<std::string> commands()
    {
        std::lock_guard lock(m_mutex);
        // A copy, and the list is not emptied: a later call returns the earlier commands as well.
        return m_commands;
    }
    int requestCount()
    {
        std::lock_guard lock(m_mutex);
        return m_requestCount;
    }
    const vyra::Array& inputItems() const { return m_inputItems; }

    void backendStartSearch() override { record("start"); }
    void backendStopSearch() override { record("stop"); }
    void cancelActiveConfiguration() override { record("cancel"); }
    void backendConfigureBrellingAssistantWithTargetMACAddress(const std::string& macAddress) override
    {
        record("configure " + macAddress);
    }

    // Only the name, SSID and address vary between devices. The support flags are left out, which
    // gives a record with no property bits.
    static vyra::Dictionary device(const std::string& name, const std::string& ssid, const std::string& mac)
    {
        return vyra::Dictionary {
            { kBrellingAssistantQRXDeviceFriendlyNameKey, vyra::Value(name) },
            { kBrellingAssistantQRXDeviceSSIDKey, vyra::Value(ssid) },
            { kBrellingAssistantQRXDeviceManufacturerNameKey, vyra::Value("Quelm") },
            { kBrellingAssistantQRXDeviceModelNameKey, vyra::Value("Q1") },
            { kBrellingAssistantQRXDeviceMACAddressKey, vyra::Value(mac) },
        };
    }

private:
    void record(std::string command)
    {
        std::lock_guard lock(m_mutex);
        m_commands.push_back(std::move(command));
    }

    std::mutex m_mutex;
    CompletionHandler m_completion;
    CancellationHandler m_cancellation;
    InterruptionHandler m_interruption;
    ConnectedHandler m_connected;
    // Weak, so the fake does not keep the host alive.
    std::weak_ptr<QRXUIHostProtocol> m_host;
    std::string m_request;
    vyra::Array m_inputItems;
    int m_requestCount = 0;
    std::vector<std::string> m_commands;
};

// A source that answers the fake, or no extension when it holds none.
class FakeQRXUIExtensionSource : public QRXUIExtensionSource {
public:
    vyra::Result<std::shared_ptr<QRXUIExtension>> extensionWithIdentifier(const std::string& identifier) override
    {
        // Counted before the check, so failed lookups count too.
        ++lookups;
        if (!extension || identifier != QRXExtensionIdentifier)
            return vyra::Error::withDescription("QRXUITest", 1, "no extension " + identifier);
        return std::shared_ptr<QRXUIExtension>(extension);
    }

    // A test can set this to null to act out a missing extension, and put it back to let the next
    // lookup succeed.
    std::shared_ptr<FakeQRXUIExtension> extension = std::make_shared<FakeQRXUIExtension>();
    int lookups = 0;

    // Puts a fresh source in place for the lifetime of the object.
    class Install {
    public:
        Install()
            : source(std::make_shared<FakeQRXUIExtensionSource>())
        {
            QRXUIExtensionSource::setShared(source);
        }
        // Clears the shared source rather than putting an earlier one back, so keep one Install
        // alive at a time.
        ~Install() { QRXUIExtensionSource::setShared(nullptr); }
        std::shared_ptr<FakeQRXUIExtensionSource> source;
    };
};

}
