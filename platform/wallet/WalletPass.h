#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/wallet/WalletPassDisplayProfile.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vyra {

// A pass of the watch's wallet as the phone sees it: its identity, what lists show of it, and the image
// preferences and payment application the phone asks of it. Copies are cheap; one pass may be read from any
// thread.
class WalletPass : public Object {
public:
    struct Identity {
        std::string uniqueID;
        std::string passTypeIdentifier;
        std::string serialNumber;
        std::string localizedDescription;
        // The last digits of the card's number, shown beside its name.
        std::string primaryAccountNumberSuffix;
        bool isPaymentPass = true;
    };

    explicit WalletPass(Identity identity);
    static std::shared_ptr<WalletPass> create(Identity identity)
    {
        return std::make_shared<WalletPass>(std::move(identity));
    }
    std::string className() const override { return "WalletPass"; }
    std::string description() const;

    const Identity& identity() const { return m_identity; }
    const std::string& uniqueID() const { return m_identity.uniqueID; }
    const std::string& localizedDescription() const { return m_identity.localizedDescription; }
    bool isPaymentPass() const { return m_identity.isPaymentPass; }

    double preferredImageScale() const;
    void setPreferredImageScale(double scale);
    std::string preferredImageSuffix() const;
    void setPreferredImageSuffix(std::string suffix);
    // The payment application on the device with that secure element (no sanitising of the identifier).
    std::string devicePaymentApplicationSecureElementID() const;
    void identifyDevicePaymentApplicationWithSecureElementID(std::string secureElementID);

    // The remote assets of the pass for a screen. Each progress report (finished, fraction, error) comes on
    // the wallet service's queue; the last one has finished set, and carries the error when the download failed.
    using DownloadProgress = std::function<void(bool finished, double fraction, std::optional<Error> error)>;
    void downloadRemoteAssets(double screenScale, const std::string& suffix, DownloadProgress progress);
    bool hasDownloadedAssets() const;
    // The simulation: the next asset download fails with this error (none: it succeeds).
    void setAssetDownloadFailure(std::optional<Error> error);

private:
    Identity m_identity;
    mutable std::mutex m_mutex;
    double m_imageScale = 1;
    std::string m_imageSuffix;
    std::string m_secureElementID;
    bool m_downloaded = false;
    std::optional<Error> m_downloadFailure;
};

using WalletPassPtr = std::shared_ptr<WalletPass>;

}
