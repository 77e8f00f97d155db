/*
 * Builds tokens and converts their data, times and digests into the forms the protocol uses. The
 * bytes are the one stored form: the base64 text is encoded on each read and decoded when set, so
 * the two cannot drift apart.
 */
#include "signin/Mobile/Common/Sources/ZRMToken.h"

#include "signin/Framework/SubProjects/Foundation/Sources/ZRFEncoding.h"

#include <cmath>

std::shared_ptr<ZRMToken> ZRMToken::tokenWithPrincipalCreationDateTokenData(
    std::shared_ptr<ZRFPrincipal> principal, vyra::Date creationDate, std::optional<vyra::Data> tokenData)
{
    auto token = std::make_shared<ZRMToken>();
    token->setPrincipal(std::move(principal));
    token->setCreationDate(creationDate);
    token->setTokenData(std::move(tokenData));
    return token;
}

std::shared_ptr<ZRMToken> ZRMToken::tokenWithPrincipalCreationDateTokenString(
    std::shared_ptr<ZRFPrincipal> principal, vyra::Date creationDate, const std::optional<std::string>& text)
{
    auto token = tokenWithPrincipalCreationDateTokenData(std::move(principal), creationDate, std::nullopt);
    token->setTokenString(text);
    return token;
}

vyra::Date ZRMToken::expirationDate() const
{
    // Worked out on each read, so without a set expiry a later change of the creation date moves
    // it too: created at second 1000, it expires at 1300.
    return m_expirationDate.value_or(vyra::Date { m_creationDate.seconds + kDefaultLifetime });
}

std::optional<std::string> ZRMToken::tokenString() const
{
    if (!m_tokenData)
        return std::nullopt;
    return ZRFEncodeBase64(&*m_tokenData);
}

void ZRMToken::setTokenString(const std::optional<std::string>& text)
{
    // Replaces the old bytes in every case; passing none clears them.
    m_tokenData = text ? ZRFDecodeBase64(&*text) : std::nullopt;
}

uint64_t ZRMToken::millisecondsSince1970(vyra::Date date)
{
    // Rounds to the nearest millisecond, halves upward: 1.2346 s becomes 1234.6, then 1235.1 with
    // the half added, and the floor gives 1235.
    double milliseconds = std::floor(date.unixTime() * 1000.0 + 0.5);
    // Dates before 1970 become 0, since converting a negative double to an unsigned type is
    // undefined.
    return milliseconds <= 0 ? 0 : static_cast<uint64_t>(milliseconds);
}

std::optional<std::string> ZRMToken::lowerHexSHA256(const vyra::Data& bytes)
{
    auto digest = ZRFSHA256(&bytes);
    return digest ? ZRFEncodeBase16(&*digest) : std::nullopt;
}

std::optional<std::string> ZRMToken::lowerHexMD5(const std::string& text)
{
    auto digest = ZRFMD5(&text);
    return digest ? ZRFEncodeBase16(&*digest) : std::nullopt;
}
