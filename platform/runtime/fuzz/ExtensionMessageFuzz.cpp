// Records on an extension's connection, as a crashed or hostile peer may send them: a service message whose
// values should be one of the runtime's messages, and a request message's payload a remote call. What decodes
// survives its own encoding unchanged.
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/runtime/ExtensionRuntime.h"
#include "platform/runtime/ServiceIpcMessage.h"

using namespace vyra;

// Peels the input in three layers: record, runtime message, remote call. Input that fails to
// decode at a layer is a normal end, while a decoded value that does not survive its own encoding
// is a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto record = ServiceIpcMessage::decode(Data(data, data + size), {});
    if (!record.ok())
        return 0;
    auto message = ExtensionRuntimeMessage::decode(record->values());
    if (!message.ok())
        return 0;
    // Compares decoded fields and not bytes, since the input may be a different encoding of the
    // same message.
    auto again = ExtensionRuntimeMessage::decode(message->encode());
    VYRA_FUZZ_CHECK(again.ok());
    VYRA_FUZZ_CHECK(again->kind == message->kind && again->request == message->request && again->items == message->items
        && again->error == message->error && again->payload == message->payload);
    // The kind is not checked first: the payload of whatever message decoded is tried as a call,
    // and one that is no call ends the run here.
    auto call = ExtensionRemoteCall::decode(message->payload);
    if (!call.ok())
        return 0;
    auto callAgain = ExtensionRemoteCall::decode(call->encode());
    VYRA_FUZZ_CHECK(callAgain.ok());
    VYRA_FUZZ_CHECK(callAgain->interface == call->interface && callAgain->selector == call->selector
        && callAgain->arguments == call->arguments);
    return 0;
}

// Starting inputs that get past the outer decoders, so mutation begins from well-formed records
// and reaches the inner layers early.
std::vector<std::string> vyra::fuzz::seeds()
{
    using Kind = ExtensionRuntimeMessage::Kind;
    std::vector<std::string> seeds;
    // Each entry fills different fields: items for the first two, an error for the cancel, and an
    // encoded remote call as the payload of the last.
    ExtensionRuntimeMessage messages[] = {
        { Kind::BeginRequest, "com.quelm.Sundrex.MarlWick#1",
            { Value(Dictionary { { "DiagnosticExtensionRequest", Value("attachmentsWithParams:") },
                { "Parameters", Value(Dictionary {}) } }) },
            {} },
        { Kind::CompleteRequest, "x#2",
            { Value(Dictionary { { "Path", Value("/tmp/a.log") }, { "DeleteAfterAttaching", Value(true) } }) }, {} },
        { Kind::CancelRequest, "x#3", {}, Error::withDescription("D", 4, "why") },
        { Kind::RequestMessage, "x#4", {}, {},
            ExtensionRemoteCall { "QRXUIHostProtocol", "updateState:", { Value(int64_t(2)) } }.encode() },
    };
    for (const auto& message : messages) {
        std::vector<int> descriptors;
        auto bytes = ServiceIpcMessage(message.encode()).encode(descriptors);
        // A message that cannot be encoded is left out of the seeds; the descriptors are dropped,
        // as a seed is bytes alone.
        if (bytes.ok())
            seeds.emplace_back(bytes->begin(), bytes->end());
    }
    return seeds;
}
