#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/UrlRequest.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vyra {

// What the journal keeps of one background task.
struct UrlSessionJournalEntry {
    std::string url;
    std::string method;
    // Never written to the file: only a journal of an older version holds them there. The item of the secret
    // item store that holds them is named instead.
    HttpHeaderFields headers;
    std::string headersItem;
    std::string file;
    bool completed = false;
    int64_t sent = 0;
    int64_t expected = 0;
    std::optional<long> status;
    std::optional<Error> error;
};

// A background session's tasks as its property-list file keeps them, and the next task identifier, so
// identifiers stay unique across relaunches.
struct UrlSessionJournal {
    uint64_t next = 1;
    std::map<uint64_t, UrlSessionJournalEntry> tasks;

    Value asValue() const;
    static UrlSessionJournal fromValue(const Value& value);
    // A background identifier as a file name: anything but letters, digits, ".", "-" and "_" becomes "_".
    static std::string fileName(const std::string& identifier);

    // A task's header fields as an item of the secret item store (service UrlSession::kJournalHeadersService),
    // by the item's account: the session's identifier and the task's.
    static std::string headersItemName(const std::string& identifier, uint64_t task);
    static bool storeHeaders(const std::string& item, const HttpHeaderFields& headers);
    static std::optional<HttpHeaderFields> loadHeaders(const std::string& item);
    static void forgetHeaders(const std::string& item);
};

}
