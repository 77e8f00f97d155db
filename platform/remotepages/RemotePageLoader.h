#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/net/UrlRequest.h"
#include "platform/net/UrlSession.h"
#include "platform/remotepages/RemoteObjectModel.h"

#include <memory>
#include <string>

namespace vyra {

class RemotePageLoader;

// What a document asks its presenter to do with the new object model.
enum class RemotePageActionSignal : int {
    None = 0,
    Push = 1,
    Present = 2,
    Replace = 3,
    Pop = 4,
};

// What the owner of a loader hears, on the main queue. All optional.
class RemotePageLoaderDelegate {
public:
    virtual ~RemotePageLoaderDelegate() = default;
    virtual void loaderDidReceiveObjectModelActionSignal(RemotePageLoader&, RemoteObjectModel&, RemotePageActionSignal)
    {
    }
    virtual void loaderDidFailWithError(RemotePageLoader&, const Error&) { }
    // Last chance to add header fields to a request before it goes out.
    virtual void loaderWillLoadRequest(RemotePageLoader&, UrlRequest&) { }
};

// Loads one document of the page format: from data in hand (parsed before the call returns, so its object
// model has been delivered when it does) or from a request (answered on the main queue). A loader loads once;
// cancel() drops an answer still to come. An answer that is not a 2xx with a document of the format fails.
class RemotePageLoader : public Object {
public:
    static constexpr const char* kErrorDomain = "vyra.RemotePageKit";
    enum ErrorCode : int64_t {
        kErrorNotADocument = 1,
        kErrorHttpStatus = 2,
    };
    // Error detail: the HTTP status of a failed answer.
    static constexpr const char* kStatusCodeKey = "statusCode";

    static std::shared_ptr<RemotePageLoader> create() { return std::make_shared<RemotePageLoader>(); }
    std::string className() const override { return "RemotePageLoader"; }

    std::shared_ptr<RemotePageLoaderDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<RemotePageLoaderDelegate> delegate) { m_delegate = std::move(delegate); }

    void loadXMLUIWithDataBaseURL(const Data& data, const std::string& baseUrl);
    void loadRequest(UrlRequest request);
    void cancel();
    // The URL of the load in flight (empty for data, or once finished or cancelled).
    const std::string& url() const { return m_url; }
    bool isCancelled() const { return m_cancelled; }

    static RemotePageActionSignal signalForAction(const std::string& action);

private:
    void deliver(const Data& data, const std::string& sourceUrl);
    void fail(const Error& error);

    std::weak_ptr<RemotePageLoaderDelegate> m_delegate;
    std::string m_url;
    UrlSessionTaskPtr m_task;
    bool m_cancelled = false;
};

using RemotePageLoaderPtr = std::shared_ptr<RemotePageLoader>;

}
