#include "platform/system/ProcessInspector.h"

#include "platform/foundation/FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace vyra {

namespace {

std::string procPath(pid_t pid, const char* entry)
{
    return "/proc/" + std::to_string(pid) + "/" + entry;
}

std::optional<std::string> readSmallFile(const std::string& path)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return std::nullopt;
    char buffer[512];
    ssize_t n;
    do {
        n = ::read(fd.get(), buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return std::nullopt;
    return std::string(buffer, static_cast<size_t>(n));
}

}

std::optional<std::string> ProcessInspector::processName(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    auto read = readSmallFile(procPath(pid, "comm"));
    if (!read)
        return std::nullopt;
    std::string name = std::move(*read);
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    if (name.empty())
        return std::nullopt;
    // The kernel keeps names shorter than this; the cap holds whatever it keeps.
    if (name.size() > kMaxNameLength)
        name.resize(kMaxNameLength);
    return name;
}

bool ProcessInspector::isAlive(pid_t pid)
{
    if (pid <= 0)
        return false;
    auto stat = readSmallFile(procPath(pid, "stat"));
    if (!stat)
        return false;
    // "<pid> (<comm>) <state> ...": the name may hold anything, so the state follows its last ')'.
    auto close = stat->rfind(')');
    if (close == std::string::npos || close + 2 >= stat->size())
        return false;
    char state = (*stat)[close + 2];
    return state != 'Z' && state != 'X' && state != 'x';
}

}
