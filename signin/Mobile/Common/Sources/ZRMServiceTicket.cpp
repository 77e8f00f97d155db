/*
 * Builds a service ticket around a session token and writes it as text for the client. The ticket
 * starts with only its initial token; the public key has to be set before the text is asked for,
 * while the device identity may stay null. Writing runs from envelope to XML, stripped text, zlib
 * stream and base64, and a failed step gives none.
 */
#include "signin/Mobile/Common/Sources/ZRMServiceTicket.h"

#include "platform/foundation/PropertyListCodec.h"
#include "signin/Framework/SubProjects/Core/Sources/ZRFLog.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFEncoding.h"

#include <zlib.h>

std::shared_ptr<ZRMServiceTicket> ZRMServiceTicket::serviceTicketWithRequestSsoTokenInitialTokenClass(
    const std::shared_ptr<ZRMBaseAuthenticationRequest>& request, const ZRMSSOToken& ssoToken,
    const InitialTokenClass& initialTokenClass)
{
    // An empty function selects the plain initial token. A function that is given must return a
    // token, since it is used at once.
    auto token = initialTokenClass ? initialTokenClass() : std::make_shared<ZRMInitialToken>();
    token->setPrincipal(ssoToken.principal());
    if (request) {
        token->setAppID(request->appID());
        token->setAppIDKey(request->appIDKey());
    }
    token->setSessionToken(ssoToken.sessionToken());
    auto ticket = std::make_shared<ZRMServiceTicket>();
    ticket->setInitialToken(std::move(token));
    return ticket;
}

std::optional<std::string> ZRMServiceTicket::tokenString() const
{
    if (!m_initialToken || !m_publicKey)
        return std::nullopt;
    auto envelope = m_initialToken->tokenEnvelopeWithPublicKeyDeviceIdentity(m_publicKey.get(), m_deviceIdentity.get());
    if (!envelope)
        return std::nullopt;
    auto written = vyra::PropertyListCodec::serialize(vyra::Value(*envelope), vyra::PropertyListCodec::Format::Xml);
    if (!written) {
        ZRF_LOG(kZRFLogError, "Failed to write service ticket: %s", written.error().description().c_str());
        return std::nullopt;
    }
    auto text = ZRMInitialToken::strippedPropertyListString(std::string(written->begin(), written->end()));
    ZRF_LOG(kZRFLogInfo, "SIZE TEST: Service ticket envelope size is %zu", text.size());
    double start = ZRF_PROFILE_START("compress service ticket");
    // On input the length is the buffer's capacity, here zlib's upper bound for this text;
    // compress2 overwrites it with the size really used.
    uLongf length = compressBound(static_cast<uLong>(text.size()));
    vyra::Data compressed(length);
    int status = compress2(compressed.data(), &length, reinterpret_cast<const Bytef*>(text.data()),
        static_cast<uLong>(text.size()), Z_BEST_COMPRESSION);
    ZRF_PROFILE_END("compress service ticket", start);
    if (status != Z_OK) {
        ZRF_LOG(kZRFLogError, "Failed to compress service ticket with error: %d", status);
        return std::nullopt;
    }
    // Cuts the unused tail of the buffer, which would otherwise be encoded into the ticket.
    compressed.resize(length);
    ZRF_LOG(kZRFLogInfo, "SIZE TEST: Compressed service ticket size is %zu", compressed.size());
    auto encoded = ZRFEncodeBase64(&compressed);
    if (!encoded)
        return std::nullopt;
    // The 6 is the length of the tag, so 400 encoded characters are logged as 406; it must follow
    // any change of the tag.
    ZRF_LOG(kZRFLogInfo, "SIZE TEST: Service ticket text size is %zu", encoded->size() + 6);
    return std::string(ServiceTicketTag) + *encoded;
}
