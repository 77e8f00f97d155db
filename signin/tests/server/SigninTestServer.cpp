/*
 * Answers the sign-in protocol's two POST paths for tests, using keys, accounts and applications
 * held in memory. Both paths enter handle(), which may hold the request, records it, and then
 * either sends a scripted answer or passes it to authenticate() or validate(). Both of those open
 * client data through openEnvelope(), and they are tied together by m_sessions: authenticate()
 * adds a session and validate() looks it up. m_mutex guards what handlers share with the test's
 * setters, while holding and releasing requests uses a separate mutex in m_held. Keys are made in
 * the constructor, before the HTTPS server and its handlers exist.
 */
#include "SigninTestServer.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/security/CertificateTrust.h"
#include "platform/security/CertificateTrustTestAuthority.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFDeployment.h"
#include "signin/Mobile/Common/Sources/ZRMServiceTicket.h"
#include "signin/Mobile/Common/Sources/ZRMSettings.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

using vyra::testing::HttpsTestServer;

// A realm key: its private half for decrypting what clients wrap with its certificate.
struct SigninTestServer::Key {
    std::string certificatePem;
    // Stays null when the PEM cannot be read; openEnvelope() checks for that before decrypting.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> privateKey { nullptr, &EVP_PKEY_free };
};

namespace {

// Upper limit for the output buffer in inflated(): 1,048,576 bytes.
constexpr size_t kMaximumTicketBytes = 1 << 20;
// 3,600,000 ms, added to now() to fill the "e" field of the SSO token.
constexpr uint64_t kSessionLifetimeMilliseconds = 3600 * 1000;

std::string lowercased(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string hex(const unsigned char* bytes, size_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        // High four bits first, so the byte 0xA7 becomes "a7". The digits are lower case, which
        // matters where the result is compared as text, as with "sh" in authenticate().
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 15]);
    }
    return text;
}

// Starts with room for the largest digest OpenSSL has and shrinks to the length reported, for
// example 16 bytes for MD5, 20 for SHA-1 and 32 for SHA-256.
vyra::Data digest(const EVP_MD* kind, const void* bytes, size_t size)
{
    vyra::Data out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    EVP_Digest(bytes, size, out.data(), &length, kind, nullptr);
    out.resize(length);
    return out;
}

std::string hexDigest(const EVP_MD* kind, const std::string& text)
{
    auto bytes = digest(kind, text.data(), text.size());
    return hex(bytes.data(), bytes.size());
}

// Encrypts or decrypts with the first 16 bytes of the key; a shorter key gives no result, a longer
// one has its tail ignored. OpenSSL's default block padding stays on, so encrypting always adds 1
// to 16 bytes, and decrypting fails when the input is no whole number of blocks or its padding is
// malformed.
std::optional<vyra::Data> aes128Ecb(const vyra::Data& input, const vyra::Data& key, bool encrypt)
{
    if (key.size() < 16)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!EVP_CipherInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0))
        return std::nullopt;
    // Padding can lengthen the output by up to one 16-byte block, so 32 spare bytes cover both the
    // update and the final call.
    vyra::Data out(input.size() + 32);
    int written = 0, last = 0;
    if (!EVP_CipherUpdate(context.get(), out.data(), &written, input.data(), int(input.size()))
        || !EVP_CipherFinal_ex(context.get(), out.data() + written, &last))
        return std::nullopt;
    // The two calls report their lengths separately. Encrypting 20 bytes gives 16 from the update
    // and 16 from the final call, 32 in all.
    out.resize(size_t(written + last));
    return out;
}

// Asks OpenSSL twice: with a null output it only reports the largest possible size, then it
// decrypts and sets the real length. With a 2048-bit key and a wrapped 16-byte AES key the buffer
// starts at 256 bytes and ends at 16.
std::optional<vyra::Data> rsaDecrypt(EVP_PKEY* key, const vyra::Data& input)
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new(key, nullptr), &EVP_PKEY_CTX_free);
    size_t length = 0;
    if (!context || EVP_PKEY_decrypt_init(context.get()) <= 0
        || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) <= 0
        || EVP_PKEY_decrypt(context.get(), nullptr, &length, input.data(), input.size()) <= 0)
        return std::nullopt;
    vyra::Data out(length);
    if (EVP_PKEY_decrypt(context.get(), out.data(), &length, input.data(), input.size()) <= 0)
        return std::nullopt;
    out.resize(length);
    return out;
}

// Unpacks zlib data whose inflated size is not known beforehand, by retrying with a doubled
// buffer. For 1000 compressed bytes the tries are 4064, 8128 and so on up to 1,040,384; the next
// doubling would pass kMaximumTicketBytes, so the data is refused. Input above 262,128 bytes is
// refused without a try.
std::optional<vyra::Data> inflated(const vyra::Data& compressed)
{
    for (uLongf capacity = uLongf(compressed.size() * 4 + 64); capacity <= kMaximumTicketBytes; capacity *= 2) {
        vyra::Data out(capacity);
        uLongf length = capacity;
        int status = uncompress(out.data(), &length, compressed.data(), uLong(compressed.size()));
        if (status == Z_OK) {
            out.resize(length);
            return out;
        }
        // Only a buffer that is too small is worth another round; damaged data would fail again at
        // any size.
        if (status != Z_BUF_ERROR)
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<vyra::Dictionary> plistDictionary(const vyra::Data& bytes)
{
    auto parsed = vyra::PropertyListCodec::parse(bytes);
    if (!parsed || !parsed->isDictionary())
        return std::nullopt;
    return parsed->dictionary();
}

// A missing key, a value of another type and an empty string all come back as the empty string, so
// callers cannot tell them apart.
std::string text(const vyra::Dictionary& dictionary, const char* key)
{
    auto found = dictionary.find(key);
    return found != dictionary.end() && found->second.isString() ? found->second.string() : std::string();
}

// Unlike text(), this keeps a missing or non-integer value apart from 0. Comparing the empty
// result with a real number counts as unequal, which validate() relies on to refuse a ticket
// without "m".
std::optional<int64_t> integer(const vyra::Dictionary& dictionary, const char* key)
{
    auto found = dictionary.find(key);
    if (found == dictionary.end() || !found->second.isInteger())
        return std::nullopt;
    return *found->second.ifInteger();
}

// The pointer refers into the dictionary passed in, so it may be used only while that dictionary
// lives unchanged.
const vyra::Data* data(const vyra::Dictionary& dictionary, const char* key)
{
    auto found = dictionary.find(key);
    return found != dictionary.end() && found->second.isData() ? &found->second.data() : nullptr;
}

// Every protocol reply is an XML property list with a single top-level "Response" key. If it
// cannot be serialized the body is empty.
std::string replyBody(const vyra::Dictionary& response)
{
    auto bytes = vyra::PropertyListCodec::serialize(
        vyra::Value(vyra::Dictionary { { "Response", vyra::Value(response) } }), vyra::PropertyListCodec::Format::Xml);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// handle() reads "ec" back out of this dictionary for the record, so errors must keep that key.
vyra::Dictionary serverError(int64_t code, const std::string& message)
{
    return { { "ec", vyra::Value(code) }, { "em", vyra::Value(message) }, { "ed", vyra::Value(message) } };
}

// The argument counts bytes, not characters: 16 gives 32 hex digits.
std::string randomHex(size_t bytes)
{
    vyra::Data random(bytes);
    RAND_bytes(random.data(), int(random.size()));
    return hex(random.data(), random.size());
}

// Accepts a value of any kind, so that parse() can read list entries before it knows that they are
// objects.
std::string stringOf(const vyra::Value& value, const char* key)
{
    return value.isDictionary() ? text(value.dictionary(), key) : std::string();
}

}

// Reads the fixture and stops at the first bad entry with a message in `error`, which may be null.
// Lists that are missing or are no arrays count as empty, but at least one realm is required.
// Unknown keys are ignored.
std::optional<SigninTestServer::Fixture> SigninTestServer::Fixture::parse(const std::string& json, std::string* error)
{
    auto parsed = vyra::Json::parse(json);
    if (!parsed || !parsed->isDictionary()) {
        if (error)
            *error = parsed ? "the fixture is no JSON object" : parsed.error().description();
        return std::nullopt;
    }
    const auto& top = parsed->dictionary();
    Fixture fixture;
    auto list = [&](const char* key) -> const vyra::Array& {
        // The lambda returns a reference, so the empty fallback has to outlive the call; hence the
        // static.
        static const vyra::Array none;
        auto found = top.find(key);
        return found != top.end() && found->second.isArray() ? found->second.array() : none;
    };
    for (auto& entry : list("realms")) {
        Realm realm;
        realm.name = stringOf(entry, "name");
        realm.host = stringOf(entry, "host");
        if (entry.isDictionary()) {
            if (auto versions = entry.dictionary().find("keyVersions");
                versions != entry.dictionary().end() && versions->second.isArray()) {
                // Realm starts out with key version "0". A given array replaces that default
                // instead of adding to it, and an empty array is therefore refused by the check
                // below.
                realm.keyVersions.clear();
                for (auto& version : versions->second.array())
                    realm.keyVersions.push_back(version.toString());
            }
            if (auto current = stringOf(entry, "currentKeyVersion"); !current.empty())
                realm.currentKeyVersion = current;
        }
        if (realm.name.empty() || realm.host.empty() || realm.keyVersions.empty()) {
            if (error)
                *error = "a realm needs a name, a host and key versions";
            return std::nullopt;
        }
        fixture.realms.push_back(realm);
    }
    for (auto& entry : list("applications")) {
        if (!entry.isDictionary() || !integer(entry.dictionary(), "id")) {
            if (error)
                *error = "an application needs a numeric id";
            return std::nullopt;
        }
        fixture.applications.push_back({ *integer(entry.dictionary(), "id"), stringOf(entry, "key") });
    }
    for (auto& entry : list("accounts")) {
        if (!entry.isDictionary()) {
            if (error)
                *error = "an account is an object";
            return std::nullopt;
        }
        const auto& fields = entry.dictionary();
        Account account;
        // Stored in lower case and later compared exactly with the token's "b". A fixture name
        // "Ada" becomes "ada", and a client that sends "Ada" in the token is told that the account
        // is unknown.
        account.name = lowercased(text(fields, "name"));
        account.realm = text(fields, "realm");
        account.password = text(fields, "password");
        auto flag = [&](const char* key) {
            auto found = fields.find(key);
            return found != fields.end() && found->second.toBool(false);
        };
        account.disabled = flag("disabled");
        account.mustReset = flag("mustReset");
        // Kept as whatever type the fixture uses. Without it the value stays null and validate()
        // answers 1000.
        if (auto pid = fields.find("pid"); pid != fields.end())
            account.pid = pid->second;
        fixture.accounts.push_back(account);
    }
    fixture.developerTestHost = text(top, "developerTestHost");
    if (auto tolerance = top.find("clockToleranceSeconds"); tolerance != top.end() && tolerance->second.isNumber())
        fixture.clockToleranceSeconds = tolerance->second.toReal();
    // realmForHost() falls back to the first realm, so a server needs at least one.
    if (fixture.realms.empty()) {
        if (error)
            *error = "the fixture names no realm";
        return std::nullopt;
    }
    return fixture;
}

std::optional<SigninTestServer::Fixture> SigninTestServer::Fixture::readFile(
    const std::filesystem::path& path, std::string* error)
{
    std::ifstream file(path);
    if (!file) {
        if (error)
            *error = "cannot read " + path.string();
        return std::nullopt;
    }
    std::stringstream contents;
    contents << file.rdbuf();
    return parse(contents.str(), error);
}

// Makes one key for each slot and then the HTTPS server with its handlers. m_keys does not change
// after this, which is why keyFor() and certificatePem() read it without taking m_mutex.
SigninTestServer::SigninTestServer(Fixture fixture)
    : m_fixture(std::move(fixture))
    , m_authority(std::make_unique<vyra::testing::TestCertificateAuthority>("Test Realm Authority"))
{
    for (auto& realm : m_fixture.realms) {
        for (auto& version : realm.keyVersions) {
            auto slot = slotFor(realm.name, version);
            // Two realms other than production that both list version "0" share the slot
            // "nonproduction-0", so the second one must reuse the key made for the first.
            if (m_keys.count(slot))
                continue;
            auto issued = m_authority->issue("Sign-In Server " + slot);
            auto key = std::make_unique<Key>();
            key->certificatePem = issued.certificatePem;
            // The memory BIO reads straight from issued.privateKeyPem without copying it, so
            // `issued` has to outlive `bio`.
            std::unique_ptr<BIO, decltype(&BIO_free)> bio(
                BIO_new_mem_buf(issued.privateKeyPem.data(), int(issued.privateKeyPem.size())), &BIO_free);
            key->privateKey.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
            m_keys[slot] = std::move(key);
        }
    }
    // The server has to know each name clients connect to: the realm hosts and, if set, the
    // developer test host.
    std::vector<std::string> hosts;
    for (auto& realm : m_fixture.realms)
        hosts.push_back(realm.host);
    if (!m_fixture.developerTestHost.empty())
        hosts.push_back(m_fixture.developerTestHost);
    m_https = std::make_unique<HttpsTestServer>(hosts);
    for (const char* path : { kAuthenticatePath, kValidatePath })
        m_https->on("POST", path, [this](const HttpsTestServer::Request& request) { return handle(request); });
}

SigninTestServer::~SigninTestServer()
{
    // A handler parked by holdNext() would otherwise go on waiting while the server is torn down.
    // The server then goes before the mutex, scripts and sessions that its handlers use.
    release();
    m_https.reset();
}

std::string SigninTestServer::slotFor(const std::string& realm, const std::string& version) const
{
    // Version "0" is the built-in certificate: one for production, one for every other realm.
    if (version == "0")
        return realm == kProductionRealm ? "production-0" : "nonproduction-0";
    // Other versions belong to one realm alone: realm "A" with version "2" gives "A-2".
    return realm + "-" + version;
}

const SigninTestServer::Key* SigninTestServer::keyFor(const std::string& realm, const std::string& version) const
{
    auto found = m_keys.find(slotFor(realm, version));
    return found == m_keys.end() ? nullptr : found->second.get();
}

std::string SigninTestServer::certificatePem(const std::string& realm, const std::string& version) const
{
    auto* key = keyFor(realm, version);
    return key ? key->certificatePem : std::string();
}

// Signed by the same authority as the realm keys, but the private half is dropped here. The server
// cannot open anything that a client wraps with this certificate.
std::string SigninTestServer::issueRealmCertificatePem(
    const std::string& commonName, double fromDays, double toDays) const
{
    return m_authority->issue(commonName, fromDays, toDays).certificatePem;
}

std::string SigninTestServer::realmAuthorityPem() const
{
    return m_authority->certificatePem();
}

// Builds the values from the fixture and the keys made at start. A built-in certificate is
// included only when some realm has key version "0" in that group, and host entries are written
// only for the three realm names in the table below; a realm with another name contributes none.
vyra::Dictionary SigninTestServer::deploymentOverrides() const
{
    // Turns PEM into base64 of the certificate's data; a PEM that cannot be read becomes an empty
    // string.
    auto base64Der = [](const std::string& pem) {
        auto certificate = vyra::Certificate::createWithPem(pem);
        return certificate ? vyra::Base64::encode(certificate->data()) : std::string();
    };
    vyra::Dictionary overrides {
        { ZRFDeployment::kRealmAnchorsKey, vyra::Value(vyra::Array { vyra::Value(base64Der(realmAuthorityPem())) }) },
    };
    if (auto* production = m_keys.count("production-0") ? m_keys.at("production-0").get() : nullptr)
        overrides[ZRFDeployment::kProductionCertificateKey] = vyra::Value(base64Der(production->certificatePem));
    if (auto* other = m_keys.count("nonproduction-0") ? m_keys.at("nonproduction-0").get() : nullptr)
        overrides[ZRFDeployment::kNonProductionCertificateKey] = vyra::Value(base64Der(other->certificatePem));
    const std::map<std::string, const char*> hostKeys { { kProductionRealm, ZRFDeployment::kProductionServerKey },
        { kAcceptanceTestRealm, ZRFDeployment::kAcceptanceTestServerKey },
        { kAcceptanceTestNewRealm, ZRFDeployment::kUserAcceptanceTestServerKey } };
    for (auto& realm : m_fixture.realms) {
        if (auto key = hostKeys.find(realm.name); key != hostKeys.end())
            overrides[key->second] = vyra::Value(realm.host);
    }
    if (!m_fixture.developerTestHost.empty())
        overrides[ZRFDeployment::kDeveloperTestHostKey] = vyra::Value(m_fixture.developerTestHost);
    return overrides;
}

void SigninTestServer::applyDeploymentOverrides() const
{
    auto domain = vyra::PrefsDomainStore::forDomain(ZRFDeployment::kOverrideDomain);
    for (auto& [key, value] : deploymentOverrides())
        (void)domain->setObjectForKey(value, key);
    (void)domain->synchronize();
    // Comes after the writes and synchronize(), so that the overrides are already stored when the
    // deployment is reset.
    ZRFDeployment::reset();
}

// Scripts queue up and are used in the order added, one for each request.
void SigninTestServer::script(Script script)
{
    std::lock_guard lock(m_mutex);
    m_scripts.push_back(std::move(script));
}

// The failure is a protocol error: the client gets HTTP 200 and a property list carrying the code.
void SigninTestServer::failNext(int64_t code, std::string message, bool always)
{
    Script next;
    next.errorCode = code;
    next.errorMessage = std::move(message);
    next.always = always;
    script(std::move(next));
}

// Sends the status and body as given, without wrapping them in a "Response" dictionary.
void SigninTestServer::answerNext(int status, std::string body, bool always)
{
    Script next;
    next.kind = body.empty() ? Script::Kind::Status : Script::Kind::Body;
    next.status = status;
    next.body = std::move(body);
    next.always = always;
    script(std::move(next));
}

// Call this before sending the request to be held. It also clears the flags of an earlier round;
// with `released` still true the next request would pass without stopping.
void SigninTestServer::holdNext()
{
    std::lock_guard lock(m_held->mutex);
    m_held->holdNext = true;
    m_held->arrived = false;
    m_held->released = false;
}

// Returns at once if a request has arrived since the last holdNext(); otherwise it blocks until
// one does, so something else must be sending it.
void SigninTestServer::waitForHeld()
{
    std::unique_lock lock(m_held->mutex);
    m_held->changed.wait(lock, [&] { return m_held->arrived; });
}

// Calling this with no request held does no harm, as holdNext() clears the flag again.
void SigninTestServer::release()
{
    std::lock_guard lock(m_held->mutex);
    m_held->released = true;
    m_held->changed.notify_all();
}

// Later sign-ins report this version, and clients that name another one are offered its
// certificate. An unknown realm name changes nothing.
void SigninTestServer::setCurrentKeyVersion(const std::string& realm, const std::string& version)
{
    std::lock_guard lock(m_mutex);
    for (auto& entry : m_fixture.realms) {
        if (entry.name == realm)
            entry.currentKeyVersion = version;
    }
}

void SigninTestServer::setOfferedCertificatePem(std::optional<std::string> pem)
{
    std::lock_guard lock(m_mutex);
    m_offeredPem = std::move(pem);
}

void SigninTestServer::setTokenEditor(Editor editor)
{
    std::lock_guard lock(m_mutex);
    m_tokenEditor = std::move(editor);
}

void SigninTestServer::setReplyEditor(Editor editor)
{
    std::lock_guard lock(m_mutex);
    m_replyEditor = std::move(editor);
}

void SigninTestServer::setClock(std::function<uint64_t()> clock)
{
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
}

// Takes no lock, because authenticate() calls it with m_mutex already held and that mutex is not
// recursive. For the same reason a clock set by a test must not call members of this server that
// lock m_mutex.
uint64_t SigninTestServer::now() const
{
    if (m_clock)
        return m_clock();
    return uint64_t(vyra::Clock::currentDate().unixTime() * 1000.0);
}

std::vector<SigninTestServer::Recorded> SigninTestServer::recorded() const
{
    std::lock_guard lock(m_mutex);
    return m_recorded;
}

// Filters the copy that recorded() made under the lock, so none is needed here.
std::vector<SigninTestServer::Recorded> SigninTestServer::recordedTo(const std::string& path) const
{
    auto all = recorded();
    all.erase(
        std::remove_if(all.begin(), all.end(), [&](const Recorded& entry) { return entry.path != path; }), all.end());
    return all;
}

size_t SigninTestServer::liveSessionCount() const
{
    std::lock_guard lock(m_mutex);
    return m_sessions.size();
}

const SigninTestServer::Realm* SigninTestServer::realmForHost(const std::string& host) const
{
    // Drops the port and ignores case: "Realm-Host:8443" is looked up as "realm-host". Without a
    // colon the whole name is used.
    auto name = lowercased(host.substr(0, host.find(':')));
    for (auto& realm : m_fixture.realms) {
        if (lowercased(realm.host) == name)
            return &realm;
    }
    // The developer test host serves every realm; the first one stands for it.
    return m_fixture.realms.empty() ? nullptr : &m_fixture.realms.front();
}

// Both the id and the key must match one entry. The result points into m_fixture.
const SigninTestServer::Application* SigninTestServer::application(
    const vyra::Dictionary& source, const char* idKey, const char* keyKey) const
{
    auto id = integer(source, idKey);
    auto key = text(source, keyKey);
    for (auto& entry : m_fixture.applications) {
        if (id && entry.id == *id && entry.key == key)
            return &entry;
    }
    return nullptr;
}

// Runs for each request on either path. Protocol errors are still HTTP 200; only a scripted answer
// can have another status.
HttpsTestServer::Reply SigninTestServer::handle(const HttpsTestServer::Request& request)
{
    {
        // Waits under its own mutex and before m_mutex is taken, so the test can still call
        // setters and other requests can be served in the meantime. holdNext is cleared first, so
        // just one request stops here.
        std::unique_lock lock(m_held->mutex);
        if (m_held->holdNext) {
            m_held->holdNext = false;
            m_held->arrived = true;
            m_held->changed.notify_all();
            m_held->changed.wait(lock, [&] { return m_held->released; });
        }
    }
    std::lock_guard lock(m_mutex);
    Recorded record;
    record.path = request.path;
    record.host = request.header("Host");
    // An unreadable body is no reason to stop yet: the request is still recorded, and a script may
    // answer it.
    auto parsed = plistDictionary(vyra::Data(request.body.begin(), request.body.end()));
    if (parsed) {
        if (auto body = parsed->find("Request"); body != parsed->end() && body->second.isDictionary())
            record.body = body->second.dictionary();
    }
    if (!m_scripts.empty()) {
        // A copy, since pop_front() destroys the entry. A script marked `always` stays at the
        // front, so scripts queued behind it are not reached.
        Script next = m_scripts.front();
        if (!next.always)
            m_scripts.pop_front();
        // Scripted requests are recorded with their body only. Nothing is decrypted and no session
        // is made, so source and answeredCode stay empty.
        m_recorded.push_back(record);
        if (next.kind == Script::Kind::ErrorCode)
            return HttpsTestServer::Reply(
                200, "text/x-xml-plist", replyBody(serverError(next.errorCode, next.errorMessage)));
        return HttpsTestServer::Reply(next.status, "text/x-xml-plist", next.body);
    }
    auto* realm = realmForHost(record.host);
    vyra::Dictionary response;
    if (!record.body || !realm)
        response = serverError(kTokenNotReadable, "The request cannot be read");
    else if (request.path == kAuthenticatePath)
        response = authenticate(*record.body, *realm, record);
    else
        response = validate(*record.body, *realm, record);
    // A successful response has no "ec" and counts as 0, unless the reply editor put one in. The
    // record is stored before the reply goes back, so a test that has its answer will find it.
    record.answeredCode = integer(response, "ec").value_or(0);
    m_recorded.push_back(record);
    return HttpsTestServer::Reply(200, "text/x-xml-plist", replyBody(response));
}

// Undoes the client's hybrid encryption: "t" names the key version, "ek" is an AES key wrapped
// with that realm certificate, and "enc" is a property list encrypted with the AES key. The realm
// comes from the request's host, so an envelope made for another realm's own key does not open.
std::optional<vyra::Dictionary> SigninTestServer::openEnvelope(
    const vyra::Dictionary& envelope, const Realm& realm, Recorded& record) const
{
    auto* key = keyFor(realm.name, text(envelope, "t"));
    auto* enc = data(envelope, "enc");
    auto* ek = data(envelope, "ek");
    if (!key || !key->privateKey || !enc || !ek)
        return std::nullopt;
    auto randomKey = rsaDecrypt(key->privateKey.get(), *ek);
    auto plain = randomKey && randomKey->size() == 16 ? aes128Ecb(*enc, *randomKey, false) : std::nullopt;
    if (!plain)
        return std::nullopt;
    // Saved before parsing, so a test can look at decrypted text even when it is no property list.
    record.sourceText.assign(plain->begin(), plain->end());
    record.source = plistDictionary(*plain);
    return record.source;
}

// Checks run in a fixed order: envelope, application, account, clock, password, then the account's
// flags. The first failure decides the code, so a disabled account is reported as disabled only
// when the password was right, and `disabled` wins over `mustReset`. Only when all pass is a
// session made and the SSO token encrypted.
vyra::Dictionary SigninTestServer::authenticate(const vyra::Dictionary& body, const Realm& realm, Recorded& record)
{
    auto envelope = body.find("za");
    auto source = envelope != body.end() && envelope->second.isDictionary()
        ? openEnvelope(envelope->second.dictionary(), realm, record)
        : std::nullopt;
    if (!source)
        return serverError(kTokenNotReadable, "The token cannot be read");
    if (!application(*source, "m", "n"))
        return serverError(kUnknownApplication, "Unknown application");
    auto user = text(*source, "b");
    auto realmName = text(*source, "c");
    const Account* account = nullptr;
    for (auto& entry : m_fixture.accounts) {
        if (entry.name == user && entry.realm == realmName && realmName == realm.name)
            account = &entry;
    }
    if (!account)
        return serverError(kWrongCredentials, "Unknown account");
    auto created = integer(*source, "d");
    auto tolerance = int64_t(m_fixture.clockToleranceSeconds * 1000);
    // "d" is the client's time in milliseconds. With a tolerance of 300 seconds, a difference of
    // 300,000 either way passes and 300,001 is refused.
    if (!created || std::llabs(*created - int64_t(now())) > tolerance)
        return serverError(kWrongClock, "The device's clock is wrong");
    bool oldFormat = text(*source, "a") == "1.0";
    std::string passwordHash;
    if (oldFormat) {
        passwordHash = hexDigest(EVP_md5(), account->password);
        auto* proof = data(*source, "r");
        // In the old format the 16-byte MD5 of the password is itself the AES key for the proof in
        // "r". The decrypted proof must repeat the source's "b", "d", "o" and "h", which ties it
        // to this one token; a key from a wrong password does not yield those fields.
        auto key = digest(EVP_md5(), account->password.data(), account->password.size());
        auto plain = proof ? aes128Ecb(*proof, key, false) : std::nullopt;
        record.oldFormatProof = plain ? plistDictionary(*plain) : std::nullopt;
        auto& fields = record.oldFormatProof;
        if (!fields || text(*fields, "b") != user || integer(*fields, "d") != created
            || text(*fields, "o") != text(*source, "o") || text(*fields, "h") != text(*source, "h"))
            return serverError(kWrongCredentials, "Wrong password");
    } else {
        passwordHash = hexDigest(EVP_sha256(), account->password);
        // The new format sends the password's SHA-256 as 64 lower-case hex digits, and the
        // comparison is exact.
        if (text(*source, "sh") != passwordHash)
            return serverError(kWrongCredentials, "Wrong password");
    }
    if (account->disabled)
        return serverError(kAccountDisabled, "The account is disabled");
    if (account->mustReset)
        return serverError(kPasswordResetRequired, "The password must be reset");

    auto session = randomHex(16);
    // application() has already matched "m" as an integer, so it has a value here. The id is kept
    // because validate() requires a ticket to carry the same one.
    m_sessions[session] = { account->name, *integer(*source, "m") };
    vyra::Dictionary token { { "e", vyra::Value(int64_t(now() + kSessionLifetimeMilliseconds)) },
        { "q", vyra::Value(session) }, { "b", vyra::Value(account->name) }, { "c", vyra::Value(realm.name) } };
    // Runs under m_mutex, so the editor must not call members that lock it. The session is already
    // stored: changing "q" here gives the client a token that names no known session.
    if (m_tokenEditor)
        m_tokenEditor(token);
    auto tokenBytes = vyra::PropertyListCodec::serialize(vyra::Value(token), vyra::PropertyListCodec::Format::Xml);
    // The token's key is never sent; the client has to build the same text in the same order. With
    // "h" = "H", created = 5, "o" = "O" and "a" = "2.0", the text is the password hash followed by
    // "H5O2.0".
    std::string keyText
        = passwordHash + text(*source, "h") + std::to_string(*created) + text(*source, "o") + text(*source, "a");
    auto key = digest(EVP_sha1(), keyText.data(), keyText.size());
    // SHA-1 gives 20 bytes and AES-128 takes 16, so the last four are dropped.
    key.resize(16);
    auto pt = tokenBytes ? aes128Ecb(*tokenBytes, key, true) : std::nullopt;
    if (!pt)
        return serverError(-1, "The token cannot be made");
    // The checksum covers the encrypted token, not its plain text, so it can be checked before
    // decrypting.
    auto checksum = digest(EVP_sha256(), pt->data(), pt->size());
    vyra::Dictionary response { { "pt", vyra::Value(*pt) },
        { "ph", vyra::Value(hex(checksum.data(), checksum.size())) }, { "t", vyra::Value(realm.currentKeyVersion) } };
    // This "t" is the version named in the request body, apart from the envelope's "t" that picked
    // the decryption key. If the realm is at "1" and the client says "0", the sign-in still
    // succeeds and the reply adds the new certificate as "dp". A missing "t" counts as different.
    if (text(body, "t") != realm.currentKeyVersion) {
        auto pem = m_offeredPem ? *m_offeredPem : certificatePem(realm.name, realm.currentKeyVersion);
        response["dp"] = vyra::Value(pem);
    }
    // Comes last, so it can change any field. Error replies have returned earlier and do not pass
    // through it.
    if (m_replyEditor)
        m_replyEditor(response);
    return response;
}

// Peels a service ticket layer by layer: tag, base64, zlib, property list, encrypted envelope. A
// failure in any layer gives the same code, kTokenNotReadable. What remains must match a session
// that authenticate() stored.
vyra::Dictionary SigninTestServer::validate(const vyra::Dictionary& body, const Realm& realm, Recorded& record)
{
    if (!application(body, "m", "n"))
        return serverError(kUnknownApplication, "Unknown application");
    auto ticket = text(body, "st");
    std::string tag = ServiceTicketTag;
    // A ticket shorter than the tag also fails here, so the substr() below starts within the text.
    if (ticket.compare(0, tag.size(), tag) != 0)
        return serverError(kTokenNotReadable, "The ticket has no tag");
    auto compressed = vyra::Base64::decode(std::string_view(ticket).substr(tag.size()));
    auto envelopeBytes = compressed ? inflated(*compressed) : std::nullopt;
    auto envelope = envelopeBytes ? plistDictionary(*envelopeBytes) : std::nullopt;
    auto source = envelope ? openEnvelope(*envelope, realm, record) : std::nullopt;
    if (!source)
        return serverError(kTokenNotReadable, "The ticket cannot be read");
    auto session = m_sessions.find(text(*source, "q"));
    auto user = text(*source, "b");
    // The ticket's user and application must be those the session was made for. The request's own
    // "b" is optional; if present it is compared in lower case, as account names are stored that
    // way.
    if (session == m_sessions.end() || session->second.user != user
        || integer(*source, "m") != session->second.application
        || (body.count("b") && lowercased(text(body, "b")) != user))
        return serverError(kSessionUnknown, "The session is not known");
    for (auto& account : m_fixture.accounts) {
        // The account is looked up again by the realm of this request's host, so a session from
        // another realm ends in the error below.
        if (account.name == user && account.realm == realm.name)
            return { { "pid", account.pid.isNull() ? vyra::Value(int64_t(1000)) : account.pid } };
    }
    return serverError(kSessionUnknown, "The account is gone");
}
