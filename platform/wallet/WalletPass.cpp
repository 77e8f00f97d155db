/*
 * Implements a pass whose identity is fixed at construction and read without locking, while the
 * image preferences, secure element ID and download state share one mutex. A download stores its
 * preferences on the calling thread, then settles its outcome and reports progress on the service
 * queue.
 */
#include "platform/wallet/WalletPass.h"

#include "platform/wallet/WalletPassService.h"

namespace vyra {

WalletPass::WalletPass(Identity identity)
    : m_identity(std::move(identity))
{
}

std::string WalletPass::description() const
{
    return "<WalletPass " + m_identity.uniqueID + " \"" + m_identity.localizedDescription + "\">";
}

double WalletPass::preferredImageScale() const
{
    std::lock_guard lock(m_mutex);
    return m_imageScale;
}

void WalletPass::setPreferredImageScale(double scale)
{
    std::lock_guard lock(m_mutex);
    m_imageScale = scale;
}

std::string WalletPass::preferredImageSuffix() const
{
    // The string is copied under the lock; a reference would let a caller read it while a setter
    // replaces it.
    std::lock_guard lock(m_mutex);
    return m_imageSuffix;
}

void WalletPass::setPreferredImageSuffix(std::string suffix)
{
    std::lock_guard lock(m_mutex);
    m_imageSuffix = std::move(suffix);
}

std::string WalletPass::devicePaymentApplicationSecureElementID() const
{
    std::lock_guard lock(m_mutex);
    return m_secureElementID;
}

void WalletPass::identifyDevicePaymentApplicationWithSecureElementID(std::string secureElementID)
{
    std::lock_guard lock(m_mutex);
    m_secureElementID = std::move(secureElementID);
}

bool WalletPass::hasDownloadedAssets() const
{
    std::lock_guard lock(m_mutex);
    return m_downloaded;
}

void WalletPass::setAssetDownloadFailure(std::optional<Error> error)
{
    // A download does not consume this error: it applies until replaced or cleared with nullopt.
    std::lock_guard lock(m_mutex);
    m_downloadFailure = std::move(error);
}

void WalletPass::downloadRemoteAssets(double screenScale, const std::string& suffix, DownloadProgress progress)
{
    setPreferredImageScale(screenScale);
    setPreferredImageSuffix(suffix);
    // The strong reference keeps the pass alive until the queued task ends. The pass must already
    // be owned by a shared_ptr, as create() ensures.
    auto self = std::static_pointer_cast<WalletPass>(shared_from_this());
    WalletPassService::serviceQueue()->async([self, progress = std::move(progress)] {
        std::optional<Error> failure;
        {
            // This scope ends before progress runs: std::mutex is not recursive, so a callback
            // calling hasDownloadedAssets() would otherwise deadlock.
            std::lock_guard lock(self->m_mutex);
            failure = self->m_downloadFailure;
            self->m_downloaded = !failure;
        }
        if (!progress)
            return;
        progress(false, 0.5, std::nullopt);
        // A failed download finishes at fraction 0.5 with the error, a successful one at 1.0
        // without.
        progress(true, failure ? 0.5 : 1.0, failure);
    });
}

}
