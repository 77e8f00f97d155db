/*
 * Builds the fixed header texts from system version, device identifiers and kernel facts. Each
 * optional fact has a fallback, so a failed lookup still leaves a usable header.
 */
#include "brindlowd/BrindlowReportHeader.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/system/CrashLogSupport.h"

#include <filesystem>

namespace brindlowd {

namespace {

std::string line(std::string text)
{
    // A 120-byte text keeps its first 99 bytes, which leaves the terminator its place in the
    // 100-byte buffer.
    if (text.size() >= BrindlowReportHeader::kLineBufferSize)
        text.resize(BrindlowReportHeader::kLineBufferSize - 1);
    return text;
}

}

BrindlowReportHeader BrindlowReportHeader::prepare()
{
    BrindlowReportHeader header;
    std::string version = vyra::CrashLogSupport::systemVersionText();
    header.bugTypeLine = line("{\"bug_type\":\"188\",\"os_version\":\"" + version + "\"}\n");
    header.osVersionLine = line("OS Version:          " + version + "\n");
    std::string inverse = vyra::DeviceInfo::answer(kInverseDeviceIdentifierKey).toString();
    // Without an answer the whole line stays empty rather than showing a label with no value.
    header.deviceKeyLine = inverse.empty() ? std::string() : line("CrashLog Key:   " + inverse + "\n");
    header.udidLine = "NO UDID\n";
    std::error_code ec;
    // The default set above stands unless the bundle exists and the identifier is not empty.
    if (std::filesystem::exists(vyra::ContainerPaths::resolve(kInternalCarrierBundlePath), ec)) {
        std::string udid = vyra::DeviceInfo::uniqueDeviceIdentifier();
        if (!udid.empty())
            header.udidLine = line("UDID:                " + udid + "\n");
    }
    auto kernel = vyra::CrashLogSupport::kernelFacts();
    header.hardwareModel = line(kernel.machine);
    header.kernelVersion = line(kernel.version);
    return header;
}

}
