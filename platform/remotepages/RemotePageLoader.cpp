/*
 * Turns bytes or an HTTP answer into a RemoteObjectModel and tells the delegate how it went. Both
 * load calls clear the cancelled flag, and their outcome goes through deliver(), which parses the
 * bytes and builds the model, or through fail(). The data path runs straight through before it
 * returns, while the request path waits in a session callback that first checks that the loader
 * still exists and was not cancelled.
 */
#include "platform/remotepages/RemotePageLoader.h"

#include "platform/foundation/PropertyListCodec.h"
#include "platform/runtime/TaskQueues.h"

namespace vyra {

RemotePageActionSignal RemotePageLoader::signalForAction(const std::string& action)
{
    if (action == "push")
        return RemotePageActionSignal::Push;
    if (action == "present")
        return RemotePageActionSignal::Present;
    if (action == "replace")
        return RemotePageActionSignal::Replace;
    if (action == "pop")
        return RemotePageActionSignal::Pop;
    // An unknown action is no error: a document saying "wobble" still delivers its model, with
    // None.
    return RemotePageActionSignal::None;
}

void RemotePageLoader::loadXMLUIWithDataBaseURL(const Data& data, const std::string& baseUrl)
{
    m_cancelled = false;
    deliver(data, baseUrl);
}

void RemotePageLoader::loadRequest(UrlRequest request)
{
    m_cancelled = false;
    // The delegate edits this copy before its URL is read and the task is made, so its changes go
    // out.
    if (auto delegate = this->delegate())
        delegate->loaderWillLoadRequest(*this, request);
    m_url = request.url();
    // Weak, so the callback doesn't keep a dropped loader alive.
    std::weak_ptr<RemotePageLoader> weak = std::static_pointer_cast<RemotePageLoader>(shared_from_this());
    m_task = UrlSession::shared()->dataTaskWithRequest(request,
        [weak, url = request.url()](Data body, std::optional<HttpUrlResponse> response, std::optional<Error> error) {
            auto self = weak.lock();
            if (!self || self->m_cancelled)
                return;
            // Cleared before reporting, so url() is already empty when the delegate is called.
            self->m_task.reset();
            self->m_url.clear();
            if (error) {
                self->fail(*error);
                return;
            }
            if (!response || !response->isSuccess()) {
                // Status 0 means there was no HTTP response at all.
                long status = response ? response->statusCode : 0;
                self->fail(Error(kErrorDomain, kErrorHttpStatus,
                    Dictionary {
                        { Error::kDescriptionKey, Value("the page service answered " + std::to_string(status)) },
                        { kStatusCodeKey, Value(static_cast<int64_t>(status)) } }));
                return;
            }
            self->deliver(body, url);
        });
}

void RemotePageLoader::cancel()
{
    m_cancelled = true;
    m_url.clear();
    if (auto task = std::move(m_task))
        task->cancel();
}

void RemotePageLoader::deliver(const Data& data, const std::string& sourceUrl)
{
    auto document = PropertyListCodec::parse(data);
    Error error;
    RemoteObjectModelPtr model;
    if (document)
        model = RemoteObjectModel::createWithDocument(document.value(), sourceUrl, &error);
    else
        error = Error::withDescription(kErrorDomain, kErrorNotADocument, document.error().description());
    if (!model) {
        // Overwrites whatever code createWithDocument() set, so unparsable bytes and a wrong
        // dictionary fail alike.
        error.domain = kErrorDomain;
        error.code = kErrorNotADocument;
        fail(error);
        return;
    }
    // Keep the loader alive through the callback: its owner commonly drops it there.
    auto self = shared_from_this();
    if (auto delegate = this->delegate())
        delegate->loaderDidReceiveObjectModelActionSignal(*this, *model, signalForAction(model->action()));
}

void RemotePageLoader::fail(const Error& error)
{
    auto self = shared_from_this();
    if (auto delegate = this->delegate())
        delegate->loaderDidFailWithError(*this, error);
}

}
