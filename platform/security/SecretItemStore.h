#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

// Secret items (passwords, tokens, keys) of the device, by class and attributes, kept encrypted at rest under
// the root: one file of items sealed with AES-256-GCM, its key in a file only the user may read. Every call
// holds a lock on a file beside them ("lock", flock), so the processes of the device may share one folder
// without losing each other's changes. A file that cannot be read (damaged, or sealed with a key that is gone)
// is moved aside ("<name>.unreadable-<time>") with an error in the system log naming the lost items; the store
// then starts anew, so a secret can always be stored again: the call that found them goes on as in an empty
// store.
//
//   SecretItemStore::shared().add({ { kClass, Value(kClassGenericPassword) }, { kService, Value("svc") },
//       { kAccount, Value("me") }, { kData, Value(Data { ... }) } });
class SecretItemStore {
public:
    enum Status : int32_t {
        kSuccess = 0,
        kParam = -50,
        kIO = -36,
        kDecode = -26275,
        kItemNotFound = -25300,
        kDuplicateItem = -25299,
        kNoAccessForItem = -25243,
    };

    // Attributes.
    static constexpr const char* kClass = "class";
    static constexpr const char* kService = "service";
    static constexpr const char* kAccount = "account";
    static constexpr const char* kLabel = "label";
    static constexpr const char* kAccessGroup = "accessGroup";
    static constexpr const char* kGeneric = "generic";
    static constexpr const char* kApplicationTag = "applicationTag";
    static constexpr const char* kApplicationLabel = "applicationLabel";
    static constexpr const char* kKeyType = "keyType";
    // The secret itself (Data).
    static constexpr const char* kData = "data";
    // Classes.
    static constexpr const char* kClassGenericPassword = "genericPassword";
    static constexpr const char* kClassInternetPassword = "internetPassword";
    static constexpr const char* kClassKey = "key";
    // Certificate items keep the certificate's DER as their kData; one added without a label is labelled with
    // the certificate's subject summary. kPersistentRef: bytes that name one item, given to it when added.
    static constexpr const char* kClassCertificate = "certificate";
    static constexpr const char* kValueRef = "valueRef";
    static constexpr const char* kPersistentRef = "persistentRef";

    // What copyMatching returns for each item.
    struct ReturnOptions {
        bool data = false;
        bool attributes = false;
        // One item (the first) or every match.
        bool all = false;
        // A certificate item's certificate (DER) under kValueRef; the item's kPersistentRef.
        bool ref = false;
        bool persistentRef = false;
    };

    static SecretItemStore& shared();
    // A store in a folder of its own (tests); shared() uses "<root>/var/vyra/secrets".
    explicit SecretItemStore(std::filesystem::path folder);

    // The attributes must name a class; an item with the same class, service, account, access group and
    // application tag gives kDuplicateItem.
    int32_t add(const Dictionary& attributes);
    // Every attribute of the query (its class included) must equal the item's. Each result is a dictionary of
    // the asked parts (attributes and/or kData).
    int32_t copyMatching(const Dictionary& query, const ReturnOptions& options, std::vector<Dictionary>& results);
    // Applies the changes (attributes and/or kData) to every match; a change that makes two items one is
    // kDuplicateItem and changes nothing.
    int32_t update(const Dictionary& query, const Dictionary& changes);
    int32_t remove(const Dictionary& query);

    // The access groups the program is entitled to; adding an item of another group gives kNoAccessForItem.
    // None (the default): the "keychain-access-groups" of the main bundle's "Entitlements.plist".
    static void setProgramAccessGroups(std::optional<std::vector<std::string>> groups);
    static std::vector<std::string> programAccessGroups();

private:
    // What add() does to an item before storing it: the access group checked, a certificate item labelled.
    static int32_t prepareItem(Dictionary& attributes);
    static void addReferences(const Dictionary& item, const ReturnOptions& options, Dictionary& result);
    // Two certificate items of different certificates are two items, whatever else they share.
    static bool distinctCertificates(const Dictionary& a, const Dictionary& b);

    // Runs `body` on the items under the locks, and saves them when it answers kSuccess with `changed` set.
    int32_t withItems(const std::function<int32_t(Array& items, bool& changed)>& body);
    // Files that cannot be read are moved aside: `items` is then empty.
    int32_t load(Array& items);
    int32_t save(const Array& items);
    Result<Data> key(bool create);
    // Moves unreadable files aside, telling the log once what was lost.
    void moveAside(const std::vector<std::filesystem::path>& paths, const std::string& what);

    std::filesystem::path m_folder;
    std::mutex m_lock;
};

}
