#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/net/UrlRequest.h"

#include <functional>
#include <optional>

namespace vyra {

// The terms request of the account service: the parameters (which terms, in which format) posted as a
// property list to the configuration's terms address. Subclasses add their own header fields in urlRequest().
class GenericTermsRequest : public Object {
public:
    static constexpr double kTimeoutInterval = 30;

    explicit GenericTermsRequest(Dictionary parameters);
    std::string className() const override { return "GenericTermsRequest"; }

    const Dictionary& parameters() const { return m_parameters; }
    // None until the account URL configuration is known.
    virtual std::optional<UrlRequest> urlRequest() const;

    // Fetches the configuration when needed, then loads urlRequest(). The handler runs once, on a global queue:
    // with the answer (any status) and its body, or with an error.
    using Handler = std::function<void(std::optional<HttpUrlResponse> response, Data body, std::optional<Error> error)>;
    void performRequestWithHandler(Handler handler);

private:
    Dictionary m_parameters;
};

}
