#include "platform/foundation/FolderListing.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <mutex>
#include <sys/inotify.h>
#include <unistd.h>

namespace vyra {

namespace {

// Any change of the folder's own entries, or of the folder itself.
constexpr uint32_t kWatchedEvents
    = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct Kept {
    std::mutex mutex;
    std::string folder;
    // The notices of changes; -1 when the folder is not watched (then it is read every time).
    int notices = -1;
    // The process that set the watch up: a forked child reads the same notices, so it starts its own.
    pid_t owner = 0;
    bool current = false;
    std::vector<FolderListing::Entry> entries;

    void forget()
    {
        if (notices >= 0)
            ::close(notices);
        notices = -1;
        current = false;
        folder.clear();
        entries.clear();
    }
    // Whether a change was reported since the last call; every pending notice is read.
    bool changed()
    {
        bool any = false;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            ssize_t got = ::read(notices, buffer, sizeof buffer);
            if (got > 0) {
                any = true;
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            // EAGAIN: nothing more; anything else: trust nothing kept.
            return any || (got < 0 && errno != EAGAIN);
        }
    }
};

Kept& kept()
{
    static Kept* instance = new Kept;
    return *instance;
}

std::atomic<size_t> reads { 0 };

}

std::vector<FolderListing::Entry> FolderListing::entries(const std::filesystem::path& folder)
{
    auto& k = kept();
    std::lock_guard lock(k.mutex);
    if (k.folder != folder.native() || k.owner != ::getpid())
        k.forget();
    // Notices are read before the folder is: a change during the reading is reported for the next call. After
    // a change the watch starts afresh, as the folder itself may be another one now.
    if (k.current && k.notices >= 0) {
        if (!k.changed())
            return k.entries;
        k.forget();
    }
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) {
        k.forget();
        return {};
    }
    if (k.folder.empty()) {
        k.folder = folder.native();
        k.owner = ::getpid();
        k.notices = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (k.notices >= 0 && ::inotify_add_watch(k.notices, folder.c_str(), kWatchedEvents) < 0) {
            ::close(k.notices);
            k.notices = -1;
        }
    }
    std::vector<Entry> found;
    while (const dirent* item = ::readdir(listing)) {
        std::string_view name = item->d_name;
        if (name != "." && name != "..")
            found.push_back({ std::string(name), item->d_type });
    }
    ::closedir(listing);
    ++reads;
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    k.entries = found;
    k.current = k.notices >= 0;
    return found;
}

size_t FolderListing::readCount()
{
    return reads.load();
}

}
