#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

inline constexpr const char* kZRFHTTPMethodNameGET = "GET";
inline constexpr const char* kZRFHTTPMethodNamePOST = "POST";
// The general error domain of the platform's codecs, and the code of a property list that cannot be written.
inline constexpr const char* kZRFCocoaErrorDomain = "vyra.general";
inline constexpr int64_t kZRFPropertyListWriteError = 3851;

// An HTTP method: verb, header fields and body. Thread-safe.
class ZRFHTTPMethod {
public:
    using HeaderFields = std::map<std::string, std::string>;

    ZRFHTTPMethod() = default;
    ZRFHTTPMethod(std::string name, std::optional<HeaderFields> headerFields, std::optional<vyra::Data> body);

    static std::shared_ptr<ZRFHTTPMethod> method();
    static std::shared_ptr<ZRFHTTPMethod> methodWithNameHeaderFieldsBody(
        std::string name, std::optional<HeaderFields> headerFields, std::optional<vyra::Data> body);
    // The body is the property list as XML; none (and the error) when it cannot be written.
    static std::shared_ptr<ZRFHTTPMethod> methodWithNameHeaderFieldsBodyPropertyList(std::string name,
        std::optional<HeaderFields> headerFields, const vyra::Value& propertyList, vyra::Error* error);

    std::string name() const;
    void setName(std::string name);
    std::optional<HeaderFields> headerFields() const;
    void setHeaderFields(std::optional<HeaderFields> fields);
    std::optional<vyra::Data> body() const;
    void setBody(std::optional<vyra::Data> body);

private:
    mutable std::mutex m_mutex;
    std::string m_name = kZRFHTTPMethodNamePOST;
    std::optional<HeaderFields> m_headerFields;
    std::optional<vyra::Data> m_body;
};
