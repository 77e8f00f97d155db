#include "accessory-setup/QRXUIExtensionSource.h"

#include "platform/runtime/ExtensionRuntime.h"

#include <mutex>

namespace qrx {

namespace {

// An extension of the platform's runtime. Its requests run as processes of their own; the remote view of a
// request is not offered by the runtime, so no request of it connects.
class RuntimeExtension : public QRXUIExtension {
public:
    explicit RuntimeExtension(std::shared_ptr<vyra::Extension> extension)
        : m_extension(std::move(extension))
    {
    }

    std::string identifier() const override { return m_extension->identifier(); }
    void setRequestCompletionHandler(CompletionHandler handler) override
    {
        m_extension->setRequestCompletionHandler(std::move(handler));
    }
    void setRequestCancellationHandler(CancellationHandler handler) override
    {
        m_extension->setRequestCancellationHandler(std::move(handler));
    }
    void setRequestInterruptionHandler(InterruptionHandler handler) override
    {
        m_extension->setRequestInterruptionHandler(std::move(handler));
    }
    vyra::Result<std::string> beginRequestWithRemoteView(
        const vyra::Array&, std::weak_ptr<QRXUIHostProtocol>, ConnectedHandler) override
    {
        return vyra::Error::withDescription(vyra::ExtensionRuntime::kErrorDomain,
            vyra::ExtensionRuntime::kErrorLaunchFailed, "extension " + identifier() + " offers no remote view");
    }

private:
    std::shared_ptr<vyra::Extension> m_extension;
};

class RuntimeSource : public QRXUIExtensionSource {
public:
    vyra::Result<std::shared_ptr<QRXUIExtension>> extensionWithIdentifier(const std::string& identifier) override
    {
        auto extension = vyra::ExtensionRuntime::extensionWithIdentifier(identifier);
        if (!extension.ok())
            return extension.error();
        return std::shared_ptr<QRXUIExtension>(std::make_shared<RuntimeExtension>(*extension));
    }
};

std::mutex& sourceMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<QRXUIExtensionSource>& sourceSlot()
{
    static std::shared_ptr<QRXUIExtensionSource> source;
    return source;
}

}

std::shared_ptr<QRXUIExtensionSource> QRXUIExtensionSource::shared()
{
    std::lock_guard lock(sourceMutex());
    if (!sourceSlot())
        sourceSlot() = std::make_shared<RuntimeSource>();
    return sourceSlot();
}

void QRXUIExtensionSource::setShared(std::shared_ptr<QRXUIExtensionSource> source)
{
    std::lock_guard lock(sourceMutex());
    sourceSlot() = std::move(source);
}

}
