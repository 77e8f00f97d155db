#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSyncManager.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
extern __attribute__((visibility("default"))) const unsigned long _QYVeskNumberOfCannedReplies;
extern __attribute__((visibility("default"))) const char* const _QYVeskCannedRepliesArrayKey;
extern __attribute__((visibility("default"))) const char* const _QYVeskCannedRepliesArrayChangedNotification;
extern __attribute__((visibility("default"))) const char* const _QYVeskDefaultReplyAtIndexKeyFormat;
extern __attribute__((visibility("default"))) const char* const _QYVeskFormalDefaultReplyAtIndexKeyFormat;
extern __attribute__((visibility("default"))) const char* const kCannedReplyIndexKey;
}

// The watch's six quick-reply slots: the user's own texts in the watch's messages domain, each empty slot
// standing for its default reply (and the formal form, where a language has a different one).
class QYVeskCannedRepliesStore : public vyra::Object {
public:
    static constexpr const char* kMessagesDomain = "com.quelm.TeshSMS";

    static std::shared_ptr<QYVeskCannedRepliesStore> sharedInstance();
    QYVeskCannedRepliesStore();
    ~QYVeskCannedRepliesStore() override;
    std::string className() const override { return "QYVeskCannedRepliesStore"; }

    size_t count() const { return _QYVeskNumberOfCannedReplies; }
    std::vector<std::string> defaultRepliesForLanguage(const std::optional<std::string>& language) const;
    std::vector<std::string> formalDefaultRepliesForLanguage(const std::optional<std::string>& language) const;
    // At least six entries; a longer stored array is returned whole.
    std::vector<std::string> customReplies() const;
    // Six to twelve replies: each slot's own text, or its default followed by a differing formal form.
    std::vector<std::string> cannedRepliesForLanguage(const std::optional<std::string>& language) const;
    // No text puts the slot back to its default; an index past the slots writes nothing.
    void setCustomReply(const std::optional<std::string>& reply, size_t index);

    const std::shared_ptr<vyra::WatchPrefsDomainAccessor>& domainAccessor() const { return m_domainAccessor; }

    // The system-wide change notification's work: reread the domain and tell this process.
    void handleMessagesStoreChanged();

private:
    std::vector<std::string> defaultRepliesWithFormat(
        const char* format, const std::optional<std::string>& language) const;
    vyra::Array storedArray() const;
    void synchronizeDomain();

    std::shared_ptr<vyra::WatchPrefsSyncManager> m_vpsManager;
    std::shared_ptr<vyra::WatchPrefsDomainAccessor> m_domainAccessor;
};

extern "C" __attribute__((visibility("default"))) void _QYVeskCannedRepliesStore_HandleStoreChanged(
    const void* observer);
