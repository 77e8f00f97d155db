/*
 * Turns a host request into a list of attachments and offers subclasses a listing of files by name
 * pattern. A request comes in as the first input item; when it carries the expected message, its
 * parameters go to the subclass's attachmentsWithParams and the items found go back as values in
 * one completion. Any other request is cancelled with an error. The listing keeps no state and
 * gives an empty list where it cannot work.
 */
#include "platform/system/DiagnosticExtensionProviderBase.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/RegularExpression.h"
#include "platform/runtime/SystemConsoleLog.h"

#include <algorithm>

namespace vyra {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogSubsystem = "DiagnosticExtension";

}

std::string DiagnosticExtensionProviderBase::hostName() const
{
    return DeviceInfo::hostName();
}

std::vector<DiagnosticExtensionAttachment> DiagnosticExtensionProviderBase::filesInDirectoryMatchingPattern(
    std::string_view devicePath, std::string_view includePattern, std::string_view excludePattern)
{
    auto include = RegularExpression::compile(includePattern, RegularExpression::kCaseInsensitive);
    // Starts as a good result holding a null pointer, so an empty exclude pattern passes the check
    // below and the null test in the loop then skips the exclusion.
    Result<std::shared_ptr<RegularExpression>> exclude = std::shared_ptr<RegularExpression>();
    if (!excludePattern.empty())
        exclude = RegularExpression::compile(excludePattern, RegularExpression::kCaseInsensitive);
    if (!include.ok() || !exclude.ok()) {
        SystemConsoleLog::logf(LogLevel::Error, kLogSubsystem, "Cannot list %.*s: %s",
            static_cast<int>(devicePath.size()), devicePath.data(),
            (include.ok() ? exclude.error() : include.error()).description().c_str());
        return {};
    }
    std::vector<fs::path> files;
    std::error_code error;
    fs::path folder = ContainerPaths::resolve(devicePath);
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // The entry's own type: a link is never followed to the file it names.
        std::error_code typeError;
        if (!it->is_symlink(typeError) && it->symlink_status(typeError).type() == fs::file_type::regular)
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    std::vector<DiagnosticExtensionAttachment> attachments;
    for (const auto& file : files) {
        std::string name = file.filename().string();
        // A match that fails counts against the file in both tests: valueOr(false) here means not
        // included, valueOr(true) below means excluded.
        if (!(*include)->matchesWhole(name).valueOr(false))
            continue;
        if (*exclude && (*exclude)->matchesWhole(name).valueOr(true))
            continue;
        attachments.push_back(DiagnosticExtensionAttachment::withPath(file));
    }
    return attachments;
}

void DiagnosticExtensionProviderBase::beginRequestWithExtensionContext(const std::shared_ptr<ExtensionContext>& context)
{
    const auto& items = context->inputItems();
    // An empty item list gives a null request, which is cancelled like a wrong message; the code
    // after that check can therefore rely on a first item.
    const Value* request = items.empty() ? nullptr : items.front().find(DiagnosticExtensionHost::kRequestKey);
    if (!request || request->toString() != DiagnosticExtensionHost::kAttachmentsRequest) {
        context->cancelRequestWithError(Error::withDescription(
            kPlatformErrorDomain, kErrorUnsupported, "not a request of the diagnostic extension service"));
        return;
    }
    const Value& parameters = items.front()[DiagnosticExtensionHost::kParametersKey];
    Array answer;
    for (const auto& attachment : attachmentsWithParams(parameters.dictionary()))
        answer.push_back(attachment.toValue());
    context->completeRequestReturningItems(answer);
}

}
