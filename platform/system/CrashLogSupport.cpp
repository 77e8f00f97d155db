#include "platform/system/CrashLogSupport.h"

#include "platform/foundation/DeviceInfo.h"

#include <sys/utsname.h>

namespace vyra {

std::string CrashLogSupport::systemVersionText()
{
    auto version = DeviceInfo::systemVersionDictionary();
    auto text = [&](const char* key) {
        auto found = version.find(key);
        return found == version.end() ? std::string() : found->second.toString();
    };
    return text(DeviceInfo::kSystemVersionProductNameKey) + " " + text(DeviceInfo::kSystemVersionProductVersionKey)
        + " (" + text(DeviceInfo::kSystemVersionBuildVersionKey) + ")";
}

CrashLogSupport::KernelFacts CrashLogSupport::kernelFacts()
{
    utsname names {};
    if (::uname(&names) != 0)
        return {};
    return { names.machine, std::string(names.release) + " " + names.version };
}

bool CrashLogSupport::isHangTracingEnabled()
{
    return DeviceInfo::isInternalInstall();
}

}
