// The activity counter, percent encoding for HTTP and the portal's error objects.
#include "feedback/core/model/PLXManagedFeedbackObject.h"
#include "feedback/core/net/PLXJSONErrors.h"
#include "feedback/core/net/PLXNetworkActivityIndicator.h"
#include "feedback/core/net/PLXStringUtilities.h"
#include "feedback/core/settings/PLXLog.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskQueues.h"

#include <cctype>

// Created on the first call and shared from then on; the static entry points below all work on
// this one instance.
std::shared_ptr<PLXNetworkActivityIndicator> PLXNetworkActivityIndicator::sharedManager()
{
    static auto shared = std::make_shared<PLXNetworkActivityIndicator>();
    return shared;
}

// Takes effect for later changes of the counter. A block already scheduled on the main queue keeps
// the delegate it was scheduled with.
void PLXNetworkActivityIndicator::setDelegate(std::shared_ptr<PLXNetworkActivityDelegate> delegate)
{
    auto shared = sharedManager();
    std::lock_guard lock(shared->m_lock);
    shared->m_delegate = std::move(delegate);
}

// Each start needs exactly one endActivity. The counter is not clamped: a surplus end takes 0 to
// -1, and the next start then reaches 0, which hides the spinner instead of showing it.
void PLXNetworkActivityIndicator::startActivity()
{
    sharedManager()->changeCounterBy(1);
}

void PLXNetworkActivityIndicator::endActivity()
{
    sharedManager()->changeCounterBy(-1);
}

bool PLXNetworkActivityIndicator::isActive()
{
    return sharedManager()->activityCounter() > 0;
}

void PLXNetworkActivityIndicator::resetForTesting()
{
    auto shared = sharedManager();
    std::lock_guard lock(shared->m_lock);
    shared->m_activityCounter = 0;
    shared->m_delegate.reset();
    shared->m_started = false;
}

void PLXNetworkActivityIndicator::changeCounterBy(int32_t delta)
{
    std::lock_guard lock(m_lock);
    // The first increase marks the start, so a missing delegate is logged once and not for each
    // request. An increase made through setActivityCounter does not pass here.
    if (delta > 0 && !m_started) {
        m_started = true;
        if (!m_delegate)
            PLX_LOG_WARN("No PLXNetworkActivityDelegate set");
    }
    setActivityCounterLocked(m_activityCounter + delta);
}

void PLXNetworkActivityIndicator::setActivityCounter(int32_t counter)
{
    std::lock_guard lock(m_lock);
    setActivityCounterLocked(counter);
}

// The caller must hold m_lock. The test is for less than 1, so a negative counter also counts as
// idle and posts the end of the burst.
void PLXNetworkActivityIndicator::setActivityCounterLocked(int32_t counter)
{
    m_activityCounter = counter;
    // The copy keeps the delegate alive until the block has run, and lets the block call it
    // without taking the lock.
    auto delegate = m_delegate;
    // Scheduled under the lock, so the main queue hears the changes in the order they were made.
    if (m_activityCounter < 1) {
        vyra::TaskQueues::main()->async([delegate] {
            if (delegate)
                delegate->hideNetworkActivityIndicator();
            vyra::EventCenter::defaultCenter().post(kBurstDidEndNotification);
        });
    } else {
        vyra::TaskQueues::main()->async([delegate] {
            if (delegate)
                delegate->showNetworkActivityIndicator();
        });
    }
}

int32_t PLXNetworkActivityIndicator::activityCounter()
{
    std::lock_guard lock(m_lock);
    return m_activityCounter;
}

std::shared_ptr<PLXNetworkActivityDelegate> PLXNetworkActivityIndicator::delegate()
{
    std::lock_guard lock(m_lock);
    return m_delegate;
}

// Works byte by byte, so a character of several UTF-8 bytes becomes several escapes: C3 A9 gives
// "%C3%A9", and a space (0x20) gives "%20".
std::string PLXStringByPercentEncodingForHTTP(std::string_view text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string encoded;
    // Unsigned, because std::isalnum must not be given a negative value and c >> 4 has to stay
    // within 0-15 to index the digits.
    for (unsigned char c : text) {
        if (std::isalnum(c) && c < 0x80) {
            encoded += static_cast<char>(c);
        } else if (c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 0xF];
        }
    }
    return encoded;
}

// An empty array counts as well, so true does not promise that there is a record to read.
bool PLXJSONHasErrors(const vyra::Value& object)
{
    return object.isDictionary() && object["errors"].isArray();
}

std::optional<vyra::Error> PLXErrorFromJSONError(const vyra::Value& object)
{
    if (!object.isDictionary() || !object["code"].isNumber() || object["message"].isNull())
        return std::nullopt;
    auto& message = object["message"];
    // A message of another type, such as a number, does not lose the error: the code is kept and
    // the text becomes "".
    return vyra::Error(PLXManagedFeedbackObject::kErrorDomain, object["code"].toInteger(),
        vyra::Dictionary { { "message", message.isString() ? message : vyra::Value("") } });
}
