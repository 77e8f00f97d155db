/*
 * Keeps a request's verb, optional header fields and optional body behind one mutex, so that
 * threads can share an instance. The factories return shared instances, one of them turning a
 * property list into an XML body first. Getters hand out copies made under the lock, but each call
 * locks separately, so reading all three values is not one consistent snapshot.
 */
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFHTTPMethod.h"

#include "platform/foundation/PropertyListCodec.h"

ZRFHTTPMethod::ZRFHTTPMethod(std::string name, std::optional<HeaderFields> headerFields, std::optional<vyra::Data> body)
    : m_name(std::move(name))
    , m_headerFields(std::move(headerFields))
    , m_body(std::move(body))
{
}

std::shared_ptr<ZRFHTTPMethod> ZRFHTTPMethod::method()
{
    // Without arguments the method is a POST with neither header fields nor body.
    return std::make_shared<ZRFHTTPMethod>();
}

std::shared_ptr<ZRFHTTPMethod> ZRFHTTPMethod::methodWithNameHeaderFieldsBody(
    std::string name, std::optional<HeaderFields> headerFields, std::optional<vyra::Data> body)
{
    return std::make_shared<ZRFHTTPMethod>(std::move(name), std::move(headerFields), std::move(body));
}

std::shared_ptr<ZRFHTTPMethod> ZRFHTTPMethod::methodWithNameHeaderFieldsBodyPropertyList(
    std::string name, std::optional<HeaderFields> headerFields, const vyra::Value& propertyList, vyra::Error* error)
{
    auto body = vyra::PropertyListCodec::serialize(propertyList, vyra::PropertyListCodec::Format::Xml);
    if (!body) {
        // The error pointer may be null, and it is left untouched on success.
        if (error)
            *error = vyra::Error::withDescription(
                kZRFCocoaErrorDomain, kZRFPropertyListWriteError, body.error().description());
        return nullptr;
    }
    return methodWithNameHeaderFieldsBody(std::move(name), std::move(headerFields), *body);
}

std::string ZRFHTTPMethod::name() const
{
    std::lock_guard lock(m_mutex);
    return m_name;
}

void ZRFHTTPMethod::setName(std::string name)
{
    std::lock_guard lock(m_mutex);
    // The argument was already copied by the caller, so only a move happens under the lock.
    m_name = std::move(name);
}

std::optional<ZRFHTTPMethod::HeaderFields> ZRFHTTPMethod::headerFields() const
{
    std::lock_guard lock(m_mutex);
    return m_headerFields;
}

void ZRFHTTPMethod::setHeaderFields(std::optional<HeaderFields> fields)
{
    std::lock_guard lock(m_mutex);
    m_headerFields = std::move(fields);
}

std::optional<vyra::Data> ZRFHTTPMethod::body() const
{
    std::lock_guard lock(m_mutex);
    return m_body;
}

void ZRFHTTPMethod::setBody(std::optional<vyra::Data> body)
{
    std::lock_guard lock(m_mutex);
    m_body = std::move(body);
}
