// A process's activity records are written by that process, so they come from outside: whatever the bytes,
// they read back as whole records only and render into the report's sections with every message placed.
#include "brindlowd/reports/OSActivityInfo.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/system/ActivityTraceReader.h"

using vyra::ActivityTraceReader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto diagnostics = ActivityTraceReader::parseRecords(7, vyra::fuzz::textOf(data, size));
    brindlowd::OSActivityInfo info;
    for (const auto& crumb : diagnostics.breadcrumbs)
        info.addBreadcrumbWithTimeStamp(crumb.timeStamp, crumb.name.c_str(), crumb.activityID);
    for (const auto& message : diagnostics.messages) {
        VYRA_FUZZ_CHECK(message.text.size() <= ActivityTraceReader::kMaxMessageLength);
        info.addActivityTraceMessageWithTimeStamp(message.timeStamp,
            message.imageUUID ? message.imageUUID->data() : nullptr, message.imagePath.c_str(), message.offset,
            message.text.c_str());
    }
    info.breadcrumbDescription();
    info.globalTraceBufferDescriptionWithBinaryImages({});
    VYRA_FUZZ_CHECK(info.externalBinaryImages().size() <= diagnostics.messages.size());
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    return {
        "{\"k\":\"begin\",\"id\":1,\"name\":\"Sync\",\"t\":10,\"th\":7}\n"
        "{\"k\":\"crumb\",\"id\":1,\"name\":\"Syncing\",\"t\":11,\"th\":7}\n"
        "{\"k\":\"msg\",\"id\":0,\"text\":\"fetched\",\"t\":12,\"th\":7,\"path\":\"/usr/lib/x(1).so\",\"offset\":64,"
        "\"uuid\":\"00112233445566778899aabbccddeeff\"}\n"
        "{\"k\":\"reason\",\"id\":1,\"reason\":\"down\",\"t\":13,\"th\":7}\n{\"k\":\"end\",\"id\":1}\n",
        "{\"k\":\"msg\",\"uuid\":\"zz112233445566778899aabbccddeeff\",\"offset\":-1}\n{\"k\":",
    };
}
