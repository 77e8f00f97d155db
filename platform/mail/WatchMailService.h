#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The watch mail app's preference keys and defaults. They are C symbols so that programs can look them up by
// name at run time rather than link them.
extern "C" {
extern const char* const WatchMailServiceLinesOfPreviewKey;
extern const char* const WatchMailServiceFlagStyleKey;
extern const char* const WatchMailServiceAskBeforeDeletingKey;
extern const char* const WatchMailServiceOrganizeByThreadKey;
extern const uint32_t WatchMailServiceDefaultLinesOfPreview;
extern const uint32_t WatchMailServiceDefaultFlagStyle;
extern const bool WatchMailServiceDefaultAskBeforeDeleting;
extern const bool WatchMailServiceDefaultOrganizeByThread;
}

namespace vyra {

// The watch's mail app, as the simulated watch runs it: it reads the include-mail choice that the phone
// pushed to it and shows that mailbox.
class WatchMailService {
public:
    static constexpr const char* kDomain = "com.quelm.VeskMail";
    static constexpr const char* kIncludeMailKey = "VeskMailIncludeMail";
    // The classes the include-mail archive may hold; any other root class is refused.
    static constexpr const char* kMailboxClass = "MFVeskBridgeSettingsMailbox";
    static constexpr const char* kUnifiedMailboxClass = "MFVeskBridgeSettingsUnifiedMailbox";
    static constexpr const char* kSharedMailboxClass = "MFVeskBridgeSettingsSharedMailbox";
    static constexpr const char* kAccountMailboxClass = "MFVeskBridgeSettingsAccountSpecificMailbox";
    static const std::vector<std::string>& allowedMailboxClasses();
    // Keys of the archived mailbox.
    static constexpr const char* kTypeKey = "MailboxType";
    static constexpr const char* kAccountKey = "AccountUniqueIdentifier";
    static constexpr const char* kURLKey = "MailboxURL";

    struct ShownMailbox {
        std::string className;
        int64_t type = 0;
        std::string accountUniqueIdentifier;
        std::string mailboxURL;
        friend bool operator==(const ShownMailbox&, const ShownMailbox&) = default;
    };

    // The mailbox the watch of that pairing shows: none when it holds no choice, or one it cannot read.
    static std::optional<ShownMailbox> shownMailbox(const std::string& pairingID);
    // Reads an include-mail archive the way the watch does.
    static std::optional<ShownMailbox> decodeIncludeMail(const std::vector<uint8_t>& archive);
    // "all inboxes", "shared <type>", "<account> <url>", or "none".
    static std::string describe(const std::optional<ShownMailbox>& mailbox);
};

}
