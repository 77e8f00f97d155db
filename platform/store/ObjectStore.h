#pragma once

#include "platform/foundation/PredicateFilter.h"
#include "platform/foundation/Result.h"
#include "platform/store/ObjectModel.h"
#include "platform/store/SqliteDatabase.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vyra {

// One stored object: its row, the version that changes with every save, its attribute values and to-one targets.
struct StoredRow {
    int64_t id = 0;
    int64_t version = 0;
    Dictionary values;
    std::map<std::string, std::optional<int64_t>> toOne;
};

struct SortDescriptor {
    std::string key;
    bool ascending = true;
};

// What one save writes, in one transaction.
struct StoreChanges {
    struct Insert {
        std::string entity;
        int64_t temporaryID = 0;
        Dictionary values;
        std::map<std::string, std::optional<int64_t>> toOne;
    };
    struct Update {
        std::string entity;
        int64_t id = 0;
        // The version the change was made against; another save since then is a conflict.
        int64_t version = 0;
        Dictionary values;
        std::map<std::string, std::optional<int64_t>> toOne;
    };
    struct Delete {
        std::string entity;
        int64_t id = 0;
    };
    // A to-many relationship kept in a join table, replaced whole. Negative ids are inserts of this save.
    struct Members {
        std::string entity;
        int64_t id = 0;
        std::string relationship;
        std::vector<int64_t> members;
    };
    std::vector<Insert> inserts;
    std::vector<Update> updates;
    std::vector<Delete> deletes;
    std::vector<Members> members;
};

// The SQLite file behind a set of object contexts: one table per entity ("E_<Entity>", attribute columns
// "a_<name>", to-one columns "r_<name>"), join tables for to-many relationships without a to-one inverse, and
// the model's version hashes in its metadata. Opening a file written by another model migrates it in place when
// only attributes or relationships were added or removed (rows kept); any other difference is error
// kIncompatibleModelError. Thread-safe: the contexts of several queues share one store.
class ObjectStore {
public:
    static constexpr const char* kErrorDomain = "ObjectStore";
    static constexpr int64_t kIncompatibleModelError = 134100;
    static constexpr int64_t kConflictError = 133020;
    static constexpr int64_t kValidationError = 1550;

    // A new file is made readable by the user only, in a folder only the user may enter.
    static Result<std::shared_ptr<ObjectStore>> open(ObjectModel model, const std::filesystem::path& path);
    ~ObjectStore();

    // An error of open() for a file SQLite cannot read as a database ("file is not a database", "database disk
    // image is malformed"): nothing of it can be opened or migrated.
    static bool isUnreadableStoreError(const Error& error);
    // Renames a store that cannot be used, with its journal files, to "<path>.<reason>-<unix time>" (a number
    // added when that is taken), so a new one can take its place and nothing of the old is lost. Answers the
    // new name.
    static Result<std::filesystem::path> moveStoreAside(const std::filesystem::path& path, const std::string& reason);

    const ObjectModel& model() const { return m_model; }
    const std::filesystem::path& path() const { return m_path; }
    // A text that stays with the file; object identity URIs carry it.
    const std::string& identifier() const { return m_identifier; }

    // Which fetched rows are read whole; the others come with their id alone (a context skips the values of
    // the objects it already holds).
    using RowFilter = std::function<bool(int64_t id)>;
    Result<std::vector<StoredRow>> fetchRows(const std::string& entity, const PredicateFilterPtr& predicate,
        const std::vector<SortDescriptor>& sort = {}, std::optional<int64_t> limit = std::nullopt, int64_t offset = 0,
        const RowFilter& readsValues = {});
    Result<int64_t> countRows(const std::string& entity, const PredicateFilterPtr& predicate);
    Result<std::optional<StoredRow>> fetchRow(const std::string& entity, int64_t id);
    // The rows a to-many relationship of one row leads to, in order for ordered relationships.
    Result<std::vector<int64_t>> relatedIDs(const std::string& entity, int64_t id, const std::string& relationship);

    // Writes the changes in one transaction; answers the permanent ids of the inserts by temporary id.
    // With `overwriteOthers` an update writes its properties over whatever another save wrote.
    Result<std::map<int64_t, int64_t>> save(const StoreChanges& changes, bool overwriteOthers = false);

    // How a to-many relationship is stored.
    enum class ManyStorage { InverseColumn, JoinTable };
    ManyStorage storageOf(const EntityDescription& entity, const RelationshipDescription& relationship) const;

private:
    ObjectStore(ObjectModel model, std::filesystem::path path, std::unique_ptr<SqliteDatabase> database);
    Status prepareSchema();
    Status createTables(const EntityDescription& entity);
    Status migrate(const Dictionary& storedHashes, const Dictionary& storedColumns);
    Result<std::vector<StoredRow>> readRows(
        SqliteStatement& statement, const EntityDescription& entity, const RowFilter& readsValues = {});
    // The SQL condition for the entity's rows ("t"), or an error for an unknown entity or key.
    Result<std::string> whereClause(
        const std::string& entity, const PredicateFilterPtr& predicate, std::vector<Value>& parameters) const;
    // Join table of a to-many relationship, with its owner's column first.
    std::string joinTable(
        const EntityDescription& entity, const RelationshipDescription& relationship, bool& reversed) const;
    Error error(int64_t code, std::string description) const;

    ObjectModel m_model;
    std::filesystem::path m_path;
    std::string m_identifier;
    std::unique_ptr<SqliteDatabase> m_database;
    std::mutex m_mutex;
};

using ObjectStorePtr = std::shared_ptr<ObjectStore>;

}
