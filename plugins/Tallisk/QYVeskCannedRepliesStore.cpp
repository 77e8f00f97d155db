/*
 * Turns the array of quick replies kept in the watch's messages domain into the list to offer, and
 * writes single slots back. Reads pad the stored array to at least six strings, then merge it slot
 * by slot with localized defaults. A write changes one entry of the stored array, synchronizes the
 * domain and then asks the sync manager to push that one key. When another process announces a
 * change, the store rereads its domain before it posts the same name inside this process, so
 * observers should read only after that post.
 */
#include "plugins/Tallisk/QYVeskCannedRepliesStore.h"

#include "platform/runtime/ChatLocalization.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/EventCenter.h"

#include <algorithm>
#include <cstdio>

using namespace vyra;

extern "C" {
// Slots run from 0 to 5 and go unchanged into both default key formats, so a higher number also
// needs DEFAULT_REPLY_6 and later entries in the replies table.
const unsigned long _QYVeskNumberOfCannedReplies = 6;
const char* const _QYVeskCannedRepliesArrayKey = "QYVeskCannedRepliesArray";
// One name serves two centers: the system-wide one that the store listens to and the in-process
// one that it posts to.
const char* const _QYVeskCannedRepliesArrayChangedNotification = "com.quelm.TeshSMS.QYVeskCannedRepliesArray.changed";
const char* const _QYVeskDefaultReplyAtIndexKeyFormat = "DEFAULT_REPLY_%lu";
const char* const _QYVeskFormalDefaultReplyAtIndexKeyFormat = "DEFAULT_REPLY_%lu_FORMAL";
const char* const kCannedReplyIndexKey = "CannedReplyIndex";
}

namespace {

std::string keyForSlot(const char* format, unsigned long slot)
{
    // The longest key fits: 21 fixed characters of the formal format, up to 20 digits and the
    // terminator make 42 bytes.
    char key[64];
    std::snprintf(key, sizeof key, format, slot);
    return key;
}

// The user's texts stay out of the log: only how many slots hold one.
void logReplyCount(const char* label, const std::vector<std::string>& replies)
{
    auto filled = std::count_if(replies.begin(), replies.end(), [](const std::string& text) { return !text.empty(); });
    ChatLocalization::log(LogLevel::Debug,
        std::string(label) + ": " + std::to_string(filled) + " of " + std::to_string(replies.size()) + " set");
}

std::vector<std::string> paddedStrings(const Array& stored)
{
    std::vector<std::string> texts;
    // An entry that is no string becomes an empty text instead of being skipped, as skipping would
    // move later replies into the wrong slots.
    for (auto& entry : stored)
        texts.push_back(entry.isString() ? entry.string() : std::string());
    // Grows but never cuts: three entries become six, eight stay eight. Callers can therefore
    // index slots 0 to 5 without a check.
    if (texts.size() < _QYVeskNumberOfCannedReplies)
        texts.resize(_QYVeskNumberOfCannedReplies);
    return texts;
}

}

std::shared_ptr<QYVeskCannedRepliesStore> QYVeskCannedRepliesStore::sharedInstance()
{
    // Lives for the rest of the process, as the watch's replies do.
    static auto* shared = new std::shared_ptr<QYVeskCannedRepliesStore>(std::make_shared<QYVeskCannedRepliesStore>());
    return *shared;
}

QYVeskCannedRepliesStore::QYVeskCannedRepliesStore()
{
    // The observer is registered as a bare pointer, which keeps nothing alive; the destructor has
    // to take it out again.
    auto observed = CrossProcessNotify::addObserver(this, _QYVeskCannedRepliesArrayChangedNotification,
        [](CrossProcessNotify::ObserverCenter&, const void* observer, const std::string&, const void*,
            const Dictionary&) { _QYVeskCannedRepliesStore_HandleStoreChanged(observer); });
    // A failed registration does not stop construction: replies can still be read and written, but
    // changes by other processes go unnoticed.
    if (!observed.ok())
        ChatLocalization::log(
            LogLevel::Error, "Canned replies: cannot observe changes: " + observed.error().description());
    m_domainAccessor = WatchPrefsDomainAccessor::createForActiveWatch(kMessagesDomain);
    synchronizeDomain();
}

QYVeskCannedRepliesStore::~QYVeskCannedRepliesStore()
{
    CrossProcessNotify::removeObserver(this);
}

void _QYVeskCannedRepliesStore_HandleStoreChanged(const void* observer)
{
    ChatLocalization::log(LogLevel::Debug, "Received Canned Replies Store Changed Notification");
    const_cast<QYVeskCannedRepliesStore*>(static_cast<const QYVeskCannedRepliesStore*>(observer))
        ->handleMessagesStoreChanged();
}

void QYVeskCannedRepliesStore::handleMessagesStoreChanged()
{
    // Synchronizing comes before the post, since observers that read the replies during the post
    // would otherwise get the old ones.
    synchronizeDomain();
    ChatLocalization::log(LogLevel::Debug, "Synced User Defaults");
    EventCenter::defaultCenter().post(_QYVeskCannedRepliesArrayChangedNotification, shared_from_this());
}

std::vector<std::string> QYVeskCannedRepliesStore::defaultRepliesWithFormat(
    const char* format, const std::optional<std::string>& language) const
{
    std::vector<std::string> replies;
    for (unsigned long slot = 0; slot < count(); ++slot) {
        auto key = keyForSlot(format, slot);
        // The last argument is the text in the current language, used where the requested language
        // has no entry for the key.
        replies.push_back(ChatLocalization::localizedString(key, ChatLocalization::kRepliesTable, language,
            ChatLocalization::currentLanguageString(key, ChatLocalization::kRepliesTable)));
    }
    return replies;
}

std::vector<std::string> QYVeskCannedRepliesStore::defaultRepliesForLanguage(
    const std::optional<std::string>& language) const
{
    return defaultRepliesWithFormat(_QYVeskDefaultReplyAtIndexKeyFormat, language);
}

std::vector<std::string> QYVeskCannedRepliesStore::formalDefaultRepliesForLanguage(
    const std::optional<std::string>& language) const
{
    return defaultRepliesWithFormat(_QYVeskFormalDefaultReplyAtIndexKeyFormat, language);
}

void QYVeskCannedRepliesStore::synchronizeDomain()
{
    auto synced = m_domainAccessor->synchronize();
    if (!synced.ok())
        ChatLocalization::log(LogLevel::Error, "Canned replies: " + synced.error().description());
}

Array QYVeskCannedRepliesStore::storedArray() const
{
    return m_domainAccessor->arrayForKey(_QYVeskCannedRepliesArrayKey).value_or(Array {});
}

std::vector<std::string> QYVeskCannedRepliesStore::customReplies() const
{
    return paddedStrings(storedArray());
}

std::vector<std::string> QYVeskCannedRepliesStore::cannedRepliesForLanguage(
    const std::optional<std::string>& language) const
{
    auto defaults = defaultRepliesForLanguage(language);
    auto formal = formalDefaultRepliesForLanguage(language);
    auto custom = customReplies();
    std::vector<std::string> replies;
    // Bounded by the slot count and not by the custom list, so entries seven and eight of a longer
    // array are ignored.
    for (size_t slot = 0; slot < count(); ++slot) {
        if (!custom[slot].empty()) {
            replies.push_back(custom[slot]);
            continue;
        }
        replies.push_back(defaults[slot]);
        // A formal form equal to the default would show the same reply twice. In French, slot 0
        // gives "Salut" and "Bonjour", while slot 3 gives just "Merci".
        if (formal[slot] != defaults[slot])
            replies.push_back(formal[slot]);
    }
    logReplyCount("Custom Replies", custom);
    ChatLocalization::log(LogLevel::Debug, "Canned Replies: " + std::to_string(replies.size()) + " replies");
    return replies;
}

void QYVeskCannedRepliesStore::setCustomReply(const std::optional<std::string>& reply, size_t index)
{
    // Only slots 0 to 5 are ever read; writing past them would store what nothing shows.
    if (index >= count())
        return;
    // Edits the raw array, not the padded strings, so entries past slot 5 and entries of other
    // types survive the write.
    auto stored = storedArray();
    if (stored.size() < count())
        stored.resize(count(), Value(std::string()));
    // A missing text is stored as an empty string; removing the entry would shift the slots after
    // it.
    stored[index] = Value(reply.value_or(std::string()));
    auto written = m_domainAccessor->setObjectForKey(Value(stored), _QYVeskCannedRepliesArrayKey);
    // After a failed write there is nothing new to push, so the method stops here.
    if (!written.ok()) {
        ChatLocalization::log(LogLevel::Error, "Canned replies not stored: " + written.error().description());
        return;
    }
    synchronizeDomain();
    logReplyCount("Custom Replies", paddedStrings(stored));
    // Created on the first successful write and then kept. The push's result is dropped: a failed
    // push does not undo the stored reply.
    if (!m_vpsManager)
        m_vpsManager = WatchPrefsSyncManager::create();
    (void)m_vpsManager->synchronizeVeskDomain(kMessagesDomain, { _QYVeskCannedRepliesArrayKey });
}
