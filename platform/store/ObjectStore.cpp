/*
 * Keeps the objects of a model in a SQLite file, one table per entity, with join tables for the
 * to-many relationships that no column of the other side can hold. Opening creates or migrates the
 * tables and records in a metadata table what the file holds. Reads turn a predicate into SQL and
 * the result into StoredRow values; save writes a set of changes in one transaction and maps
 * temporary ids to the new row ids. The public reads, save and prepareSchema take m_mutex
 * themselves, while createTables, migrate and readRows count on their caller to hold it.
 */
#include "platform/store/ObjectStore.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/PropertyListCodec.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/FileUtilities.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>

namespace vyra {

namespace {

// The quotes and the prefix let an entity have a name that is an SQL keyword, such as "Order", and
// keep it apart from the metadata table. The name is put in unescaped, which works because the
// model accepts identifiers only; callers look the entity up in the model first.
std::string table(const std::string& entity)
{
    return "\"E_" + entity + "\"";
}
// The "a_" prefix keeps an attribute called id or version apart from the table's own columns, and
// from a relationship of the same name, which gets "r_".
std::string attributeColumn(const std::string& name)
{
    return "\"a_" + name + "\"";
}
std::string toOneColumn(const std::string& name)
{
    return "\"r_" + name + "\"";
}

// migrate compares these words with the column types in the file, so a changed mapping makes
// existing stores incompatible. Several attribute types share a word, which is why the metadata
// records the attribute type as well.
const char* sqlType(AttributeType type)
{
    switch (type) {
    case AttributeType::Integer:
    case AttributeType::Boolean:
        return "INTEGER";
    case AttributeType::Double:
    case AttributeType::Date:
        return "REAL";
    case AttributeType::String:
        return "TEXT";
    default:
        return "BLOB";
    }
}

// A stored column back into the attribute's value type.
Value readAttribute(const AttributeDescription& attribute, Value stored)
{
    // Null stays null for each type, so a Boolean without a value does not turn into false, nor a
    // Date into time zero.
    if (stored.isNull())
        return stored;
    switch (attribute.type) {
    case AttributeType::Boolean:
        return Value(stored.toBool());
    case AttributeType::Date:
        return Value(Date { stored.toReal() });
    case AttributeType::Double:
        return Value(stored.toReal());
    case AttributeType::Archived: {
        // A value that is not data, or bytes that do not parse, read as null; the rest of the row
        // is still delivered.
        if (!stored.isData())
            return Value();
        auto value = PropertyListCodec::parse(stored.data());
        return value ? *value : Value();
    }
    default:
        return stored;
    }
}

// An archived attribute is kept as a binary property list of its value.
Result<Value> storedAttribute(const AttributeDescription& attribute, const Value& value)
{
    // A null is stored as SQL NULL and not as an archive of null, so the column itself shows that
    // there is no value.
    if (attribute.type != AttributeType::Archived || value.isNull())
        return value;
    auto data = PropertyListCodec::serialize(value, PropertyListCodec::Format::Binary);
    if (!data)
        return data.error();
    return Value(*data);
}

// How the metadata describes a relationship: its destination, "*" when to-many, "o" when ordered.
std::string relationshipKind(const RelationshipDescription& relationship)
{
    // The text is written to the metadata and compared by migrate: to-many forms of BugForm give
    // "BugForm*", ordered ones "BugForm*o", a to-one project "Project". Another spelling would
    // make the relationships in existing files look changed.
    return relationship.destination + (relationship.toMany ? "*" : "") + (relationship.ordered ? "o" : "");
}

std::string newIdentifier()
{
    std::random_device source;
    char text[37];
    // The layout of a random UUID: the third group has its top digit set to 4, the version, and
    // the fourth its top two bits to 10, the variant. A draw ending in ABCD gives 4BCD in the
    // third group, one ending in FFFF gives BFFF in the fourth. The 32 digits, four dashes and the
    // final zero fill the 37 bytes.
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%08X%04X", source(), source() & 0xFFFF,
        (source() & 0x0FFF) | 0x4000, (source() & 0x3FFF) | 0x8000, source(), source() & 0xFFFF);
    return text;
}

std::string joinPath(const std::vector<std::string>& path)
{
    std::string text;
    for (auto& part : path)
        text += (text.empty() ? "" : ".") + part;
    return text;
}

}

ObjectStore::ObjectStore(ObjectModel model, std::filesystem::path path, std::unique_ptr<SqliteDatabase> database)
    : m_model(std::move(model))
    , m_path(std::move(path))
    , m_database(std::move(database))
{
}

ObjectStore::~ObjectStore() = default;

Error ObjectStore::error(int64_t code, std::string description) const
{
    Error failure = Error::withDescription(kErrorDomain, code, std::move(description));
    failure.details.emplace("path", Value(m_path.string()));
    return failure;
}

Result<std::shared_ptr<ObjectStore>> ObjectStore::open(ObjectModel model, const std::filesystem::path& path)
{
    // What an app keeps is its own: a new store (and its journal, which SQLite makes with the store's mode)
    // only the user may read, in a folder only the user may enter.
    std::error_code ignored;
    // Only a folder made here gets its mode set; one that was there keeps its own. Errors are not
    // reported at this point: without a usable folder the database fails to open below.
    if (!std::filesystem::exists(path.parent_path(), ignored)) {
        std::filesystem::create_directories(path.parent_path(), ignored);
        ::chmod(path.parent_path().c_str(), 0700);
    }
    // The file is made before SQLite sees it, because SQLite would create it with a wider default
    // mode. It takes an empty file as a new database. O_EXCL tells a new file from an existing
    // one, whose mode is narrowed instead.
    FileDescriptor created(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (created.get() < 0 && errno == EEXIST)
        ::chmod(path.c_str(), 0600);
    auto database = SqliteDatabase::open(path);
    if (!database)
        return database.error();
    auto store = std::shared_ptr<ObjectStore>(new ObjectStore(std::move(model), path, std::move(*database)));
    if (auto prepared = store->prepareSchema(); !prepared.ok())
        return prepared.error();
    return store;
}

bool ObjectStore::isUnreadableStoreError(const Error& error)
{
    // The code is compared only within SQLite's domain, as the same number means something else in
    // another.
    if (error.domain != SqliteDatabase::kErrorDomain)
        return false;
    // Extended result codes keep the primary code in their low byte.
    auto primary = error.code & 0xFF;
    // For example the extended code 267 is 0x10B; its low byte is 11, SQLITE_CORRUPT. A store
    // refused with kIncompatibleModelError can be read and is not meant here.
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Renames the database and its companion files within their folder, so no data is copied, and
// returns the new path. The store must be closed first: an open connection would go on writing to
// the renamed file.
Result<std::filesystem::path> ObjectStore::moveStoreAside(const std::filesystem::path& path, const std::string& reason)
{
    auto stem
        = path.string() + "." + reason + "-" + std::to_string(static_cast<int64_t>(Clock::currentDate().unixTime()));
    auto aside = stem;
    std::error_code ignored;
    // A taken name gets a number from 2 on: "a.db.bad-1000", then "a.db.bad-1000-2", then
    // "a.db.bad-1000-3". symlink_status does not follow links, so a link that leads nowhere counts
    // as taken too.
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(aside, ignored)); ++n)
        aside = stem + "-" + std::to_string(n);
    // The main file goes first; when that fails nothing has been moved.
    if (::rename(path.c_str(), aside.c_str()) != 0)
        return FileUtilities::ioError(path, "cannot move the store aside", errno);
    // A journal left behind would be played into the new store.
    for (auto* companion : { "-journal", "-wal", "-shm" }) {
        // The companion keeps its ending after the new name, which is where SQLite looks for it
        // when the moved file is opened. A companion that does not exist is the normal case and no
        // error.
        auto from = path.string() + companion;
        if (::rename(from.c_str(), (aside + companion).c_str()) != 0 && errno != ENOENT)
            return FileUtilities::ioError(from, "cannot move the store's journal aside", errno);
    }
    return std::filesystem::path(aside);
}

ObjectStore::ManyStorage ObjectStore::storageOf(
    const EntityDescription& entity, const RelationshipDescription& relationship) const
{
    (void)entity;
    auto* destination = m_model.entity(relationship.destination);
    auto* inverse = destination ? destination->relationship(relationship.inverse) : nullptr;
    if (inverse && !inverse->toMany && !relationship.ordered)
        return ManyStorage::InverseColumn;
    return ManyStorage::JoinTable;
}

// Both sides must arrive at the same table. With Post.tags and Tag.posts as inverses, "Post_tags"
// sorts before "Tag_posts": Post gets J_Post_tags with reversed false and its ids in source, Tag
// gets the same table with reversed true and its ids in target. Code that uses the table has to
// swap the two columns when reversed is set.
std::string ObjectStore::joinTable(
    const EntityDescription& entity, const RelationshipDescription& relationship, bool& reversed) const
{
    // A many-to-many pair shares one table, named after the side that sorts first.
    std::string mine = entity.name + "_" + relationship.name;
    reversed = false;
    auto* destination = m_model.entity(relationship.destination);
    auto* inverse = destination ? destination->relationship(relationship.inverse) : nullptr;
    if (inverse && inverse->toMany) {
        std::string theirs = destination->name + "_" + inverse->name;
        if (theirs < mine) {
            reversed = true;
            return "\"J_" + theirs + "\"";
        }
    }
    return "\"J_" + mine + "\"";
}

Status ObjectStore::createTables(const EntityDescription& entity)
{
    // AUTOINCREMENT keeps SQLite from giving the id of a deleted row to a new one, so an old id
    // cannot come to mean another object. The version counts the writes of a row; save uses it to
    // notice conflicts.
    std::string columns = "id INTEGER PRIMARY KEY AUTOINCREMENT, version INTEGER NOT NULL DEFAULT 1";
    for (auto& attribute : entity.attributes)
        columns += ", " + attributeColumn(attribute.name) + " " + sqlType(attribute.type);
    for (auto& relationship : entity.relationships) {
        if (!relationship.toMany)
            columns += ", " + toOneColumn(relationship.name) + " INTEGER";
    }
    // An existing table is left as it is, without columns it lacks; adding those is the work of
    // migrate.
    std::string sql = "CREATE TABLE IF NOT EXISTS " + table(entity.name) + " (" + columns + ");";
    // Building the index fails when rows already in the table share a value, and opening the store
    // fails with it.
    for (auto& unique : entity.uniqueAttributes)
        sql += "CREATE UNIQUE INDEX IF NOT EXISTS \"U_" + entity.name + "_" + unique + "\" ON " + table(entity.name)
            + " (" + attributeColumn(unique) + ");";
    for (auto& relationship : entity.relationships) {
        // Members of the other side's to-many relationship are found through this column, in
        // relatedIDs and in predicates, hence the index.
        if (!relationship.toMany)
            sql += "CREATE INDEX IF NOT EXISTS \"I_" + entity.name + "_" + relationship.name + "\" ON "
                + table(entity.name) + " (" + toOneColumn(relationship.name) + ");";
        else if (storageOf(entity, relationship) == ManyStorage::JoinTable) {
            // The flag is not needed here, as the table looks the same from both sides; for a
            // many-to-many pair the second side finds it already made.
            bool reversed = false;
            std::string join = joinTable(entity, relationship, reversed);
            sql += "CREATE TABLE IF NOT EXISTS " + join
                + " (source INTEGER NOT NULL, target INTEGER NOT NULL, position INTEGER);";
        }
    }
    return m_database->execute(sql);
}

// Brings the file in line with the model at each opening. The metadata table is made ahead of the
// transaction, so that the query below also works on a new file, where it finds no rows. The
// migration, the tables and the new metadata then share one transaction, so the description and
// the tables change together.
Status ObjectStore::prepareSchema()
{
    std::lock_guard lock(m_mutex);
    if (auto status = m_database->execute("CREATE TABLE IF NOT EXISTS metadata (key TEXT PRIMARY KEY, value TEXT);");
        !status.ok())
        return status;
    auto read = m_database->prepare("SELECT key, value FROM metadata");
    if (!read)
        return read.error();
    Dictionary metadata;
    if (auto rows
        = read->forEachRow([&](const SqliteStatement& row) { metadata[row.column(0).toString()] = row.column(1); });
        !rows.ok())
        return rows;
    auto stored = metadata.find("hashes");
    return m_database->transaction([&]() -> Status {
        // What another model (a newer one) put in the file and this one does not know stays described, so
        // that model finds it again as it left it.
        Dictionary hashes;
        Dictionary columns;
        // No stored hashes means a new file: there is nothing to migrate, and the tables are made
        // from the model alone.
        if (stored != metadata.end()) {
            auto storedHashes = Json::parse(stored->second.toString());
            auto storedColumns = Json::parse(metadata["columns"].toString());
            if (!storedHashes || !storedHashes->isDictionary())
                return error(kIncompatibleModelError, "the store's model metadata is unreadable");
            // An unreadable column description counts as an empty one. When the hashes agree it is
            // written anew below; when they differ, migrate refuses an entity it has no
            // description of.
            if (storedColumns && storedColumns->isDictionary())
                columns = storedColumns->dictionary();
            // The whole dictionaries are compared, so an entity in the file that this model lacks
            // also leads to migrate, which then finds no column to add for the others if they are
            // unchanged.
            if (*storedHashes != Value(m_model.versionHashes())) {
                if (auto migrated = migrate(storedHashes->dictionary(), columns); !migrated.ok())
                    return migrated;
            }
            hashes = storedHashes->dictionary();
            m_identifier = metadata["identifier"].toString();
        }
        // Has to follow migrate: createTables builds an index on each to-one column, and in an
        // older table that column exists only once migrate has added it.
        for (auto& [name, entity] : m_model.entities()) {
            if (auto created = createTables(entity); !created.ok())
                return created;
        }
        // The identifier is made once for a file and read back at later openings, so it stays with
        // the file.
        if (m_identifier.empty())
            m_identifier = newIdentifier();
        // This model's entities replace their own entries and others stay: a file with A and B,
        // opened with a model of B and C, afterwards describes A, B and C.
        for (auto& [name, hash] : m_model.versionHashes())
            hashes[name] = hash;
        for (auto& [name, entity] : m_model.entities()) {
            // Starting from the stored entry keeps the properties this model does not have
            // described as well.
            Dictionary types = columns[name].isDictionary() ? columns[name].dictionary() : Dictionary {};
            for (auto& attribute : entity.attributes)
                types[attribute.name] = Value(int64_t(attribute.type));
            // "@" cannot occur in an identifier, so a relationship's key cannot meet that of an
            // attribute.
            for (auto& relationship : entity.relationships)
                types["@" + relationship.name] = Value(relationshipKind(relationship));
            columns[name] = Value(std::move(types));
        }
        for (auto& [key, value] :
            std::initializer_list<std::pair<std::string, std::string>> { { "identifier", m_identifier },
                { "hashes", Json::serialize(Value(hashes)) }, { "columns", Json::serialize(Value(columns)) } }) {
            if (auto written = m_database->run(
                    "INSERT OR REPLACE INTO metadata (key, value) VALUES (?, ?)", { Value(key), Value(value) });
                !written.ok())
                return written;
        }
        return Status::success();
    });
}

// Called within the transaction of prepareSchema, with the mutex held. It only adds columns and
// does not create tables; entities and join tables new to the file are left to createTables.
Status ObjectStore::migrate(const Dictionary& storedHashes, const Dictionary& storedColumns)
{
    // Added attributes and relationships get their columns, removed ones keep theirs unused; an attribute or
    // relationship whose type changed cannot be carried over. The table's own columns say what exists: a
    // column kept from an earlier visit of this model is used again as it is.
    for (auto& [name, entity] : m_model.entities()) {
        if (!storedHashes.contains(name))
            continue;
        auto stored = storedColumns.find(name);
        if (stored == storedColumns.end() || !stored->second.isDictionary())
            return error(kIncompatibleModelError, "the store does not describe entity " + name);
        auto& columns = stored->second.dictionary();
        std::map<std::string, std::string> existing;
        auto info = m_database->prepare("SELECT name, type FROM pragma_table_info(?)", { Value("E_" + name) });
        if (!info)
            return info.error();
        if (auto read = info->forEachRow(
                [&](const SqliteStatement& row) { existing[row.column(0).toString()] = row.column(1).toString(); });
            !read.ok())
            return read;
        // The column, added when the table has none of that name; one of another type is a changed property.
        auto tableName = table(name);
        // A new Integer attribute rank of Project runs ALTER TABLE "E_Project" ADD COLUMN "a_rank"
        // INTEGER, and the rows already there read null for it. The column types are compared
        // without regard to case, as SQL does.
        auto ensureColumn = [&](const std::string& column, const char* type, const std::string& what) -> Status {
            auto found = existing.find(column);
            if (found == existing.end())
                return m_database->execute("ALTER TABLE " + tableName + " ADD COLUMN \"" + column + "\" " + type);
            if (strcasecmp(found->second.c_str(), type) != 0)
                return error(kIncompatibleModelError, what + " is stored as " + found->second);
            return Status::success();
        };
        for (auto& attribute : entity.attributes) {
            auto what = "attribute " + name + "." + attribute.name;
            auto old = columns.find(attribute.name);
            // The column's type alone would not show each change: Integer and Boolean are both
            // INTEGER, Double and Date both REAL, yet their values mean different things. An
            // attribute without a recorded type is judged by its column only.
            if (old != columns.end() && old->second.toInteger() != int64_t(attribute.type))
                return error(kIncompatibleModelError, what + " changed its type");
            if (auto ensured = ensureColumn("a_" + attribute.name, sqlType(attribute.type), what); !ensured.ok())
                return ensured;
        }
        for (auto& relationship : entity.relationships) {
            auto what = "relationship " + name + "." + relationship.name;
            auto old = columns.find("@" + relationship.name);
            if (old != columns.end() && old->second.toString() != relationshipKind(relationship))
                return error(kIncompatibleModelError, what + " changed its kind");
            // To-many relationships have no column in this table, so the check of the kind above
            // is all there is to do.
            if (relationship.toMany)
                continue;
            if (auto ensured = ensureColumn("r_" + relationship.name, "INTEGER", what); !ensured.ok())
                return ensured;
        }
    }
    return Status::success();
}

// Gives the condition for a query whose main table has the alias t; callers must use that alias.
// An unknown entity is refused here, so they need not check for null afterwards. Values go into
// parameters in the order of their placeholders and are not written into the text.
Result<std::string> ObjectStore::whereClause(
    const std::string& entityName, const PredicateFilterPtr& predicate, std::vector<Value>& parameters) const
{
    auto* found = m_model.entity(entityName);
    if (!found)
        return error(kValidationError, "no entity " + entityName);
    const EntityDescription& entity = *found;
    // Without a predicate the condition is the constant 1, which holds for each row.
    if (!predicate)
        return std::string("1");
    // Answers the predicate's questions about this entity: which SQL stands for a key path, which
    // value for an object, which clause for ANY. It holds references to the store and the entity
    // and is used only during the toSql call below.
    class Resolver : public PredicateFilter::SqlResolver {
    public:
        Resolver(const ObjectStore& store, const EntityDescription& entity)
            : m_store(store)
            , m_entity(entity)
        {
        }
        Result<std::string> columnForKeyPath(const std::vector<std::string>& path) const override
        {
            return column(m_entity, "t", path, 0, 0);
        }
        Result<Value> valueForObject(const PredicateSubject& object) const override
        {
            // An object is compared by its row id, which matches what column() gives for a to-one
            // key. One without an integer id has no row to match.
            auto id = object.operandForKey("@rowid");
            if (!id.value.isInteger())
                return m_store.error(kValidationError, "an object that is not stored yet cannot be matched");
            return id.value;
        }
        // For a Project, ANY forms.name becomes EXISTS (SELECT 1 FROM "E_BugForm" m0 WHERE
        // m0."r_project" = t.id AND m0."a_name" followed by rest, which brings the comparison.
        // With the relationship alone as path the member's id is compared. A row without members
        // does not match, since EXISTS finds nothing.
        Result<std::string> anyClause(const std::vector<std::string>& path, const std::string& rest) const override
        {
            // ANY many.key <op> value: some member's key matches.
            auto* relationship = m_entity.relationship(path.front());
            if (!relationship || !relationship->toMany)
                return m_store.error(kValidationError, "ANY needs a to-many key: " + joinPath(path));
            auto members = membersOf(m_entity, "t", *relationship, "m0");
            if (!members)
                return members;
            // Not null: the model accepts a relationship only when its destination is one of its
            // entities.
            auto* destination = m_store.model().entity(relationship->destination);
            std::vector<std::string> tail(path.begin() + 1, path.end());
            std::string value = "m0.id";
            if (!tail.empty()) {
                auto column = this->column(*destination, "m0", tail, 0, 1);
                if (!column)
                    return column;
                value = *column;
            }
            return "EXISTS (SELECT 1 " + *members + " AND " + value + rest + ")";
        }

    private:
        // "FROM <destination> m WHERE <m is a member of alias's relationship>"
        Result<std::string> membersOf(const EntityDescription& owner, const std::string& alias,
            const RelationshipDescription& relationship, const std::string& member) const
        {
            // The text ends inside its WHERE, so a caller can add a further condition with AND.
            // For Tag.posts kept in J_Post_tags, where Tag is the reversed side, it is FROM
            // "E_Post" m0 WHERE m0.id IN (SELECT source FROM "J_Post_tags" WHERE target = t.id).
            std::string destination = table(relationship.destination);
            if (m_store.storageOf(owner, relationship) == ManyStorage::InverseColumn)
                return "FROM " + destination + " " + member + " WHERE " + member + "."
                    + toOneColumn(relationship.inverse) + " = " + alias + ".id";
            bool reversed = false;
            std::string join = m_store.joinTable(owner, relationship, reversed);
            std::string mine = reversed ? "target" : "source", theirs = reversed ? "source" : "target";
            return "FROM " + destination + " " + member + " WHERE " + member + ".id IN (SELECT " + theirs + " FROM "
                + join + " WHERE " + mine + " = " + alias + ".id)";
        }

        // Follows the path one key per call, nesting a subquery for each to-one step. For a
        // BugForm, project.name becomes (SELECT j0."a_name" FROM "E_Project" j0 WHERE j0.id =
        // t."r_project"); without a project the subquery has no row and gives NULL. depth numbers
        // the aliases, so that an inner table does not hide an outer one.
        Result<std::string> column(const EntityDescription& entity, const std::string& alias,
            const std::vector<std::string>& path, size_t at, int depth) const
        {
            const std::string& key = path[at];
            bool last = at + 1 == path.size();
            if (entity.attribute(key)) {
                if (!last)
                    return m_store.error(kValidationError, "no key after the attribute in " + joinPath(path));
                return alias + "." + attributeColumn(key);
            }
            auto* relationship = entity.relationship(key);
            if (!relationship)
                return m_store.error(kValidationError, "no key " + key + " on entity " + entity.name);
            std::string member = "j" + std::to_string(depth);
            if (!relationship->toMany) {
                // A path that ends at a to-one relationship gives the stored row id, to be
                // compared with that of an object.
                if (last)
                    return alias + "." + toOneColumn(key);
                auto* destination = m_store.model().entity(relationship->destination);
                auto inner = column(*destination, member, path, at + 1, depth + 1);
                if (!inner)
                    return inner;
                return "(SELECT " + *inner + " FROM " + table(relationship->destination) + " " + member + " WHERE "
                    + member + ".id = " + alias + "." + toOneColumn(key) + ")";
            }
            // forms.@count gives (SELECT count(*) FROM "E_BugForm" j0 WHERE j0."r_project" =
            // t.id), which is 0 when there are no members. It must be the end of the path.
            if (at + 2 == path.size() && path[at + 1] == "@count") {
                auto members = membersOf(entity, alias, *relationship, member);
                if (!members)
                    return members;
                return "(SELECT count(*) " + *members + ")";
            }
            return m_store.error(kValidationError, "a to-many key needs ANY or @count: " + joinPath(path));
        }

        const ObjectStore& m_store;
        const EntityDescription& m_entity;
    };
    Resolver resolver(*this, entity);
    auto sql = predicate->toSql(resolver);
    if (!sql)
        return sql.error();
    parameters = std::move(sql->parameters);
    return sql->clause;
}

// Reads by position, so the query has to list its columns as selectColumns does: id, version, the
// attributes, then the to-one targets, each in the entity's order. With two attributes and one
// to-one relationship these are columns 0 to 4.
Result<std::vector<StoredRow>> ObjectStore::readRows(
    SqliteStatement& statement, const EntityDescription& entity, const RowFilter& readsValues)
{
    std::vector<StoredRow> rows;
    auto read = statement.forEachRow([&](const SqliteStatement& columns) {
        StoredRow row;
        row.id = columns.columnInteger(0);
        // A row the filter turns down still takes its place in the result, with only its id set,
        // so order and count stay those of the query. The filter runs while the caller holds the
        // mutex.
        if (readsValues && !readsValues(row.id)) {
            rows.push_back(std::move(row));
            return;
        }
        row.version = columns.columnInteger(1);
        int column = 2;
        for (auto& attribute : entity.attributes)
            row.values[attribute.name] = readAttribute(attribute, columns.column(column++));
        for (auto& relationship : entity.relationships) {
            // Skipped without moving column on, because selectColumns leaves to-many relationships
            // out too.
            if (relationship.toMany)
                continue;
            auto target = columns.column(column++);
            // A missing target keeps its entry, as an empty optional.
            row.toOne[relationship.name]
                = target.isInteger() ? std::optional<int64_t>(*target.ifInteger()) : std::nullopt;
        }
        rows.push_back(std::move(row));
    });
    if (!read.ok())
        return read.error();
    return rows;
}

namespace {

// The order here and the reading order in readRows must change together. Columns are named one by
// one and not with *, since a migrated table has its columns in another order and may have some
// the model does not know.
std::string selectColumns(const EntityDescription& entity)
{
    std::string columns = "t.id, t.version";
    for (auto& attribute : entity.attributes)
        columns += ", t." + attributeColumn(attribute.name);
    for (auto& relationship : entity.relationships) {
        if (!relationship.toMany)
            columns += ", t." + toOneColumn(relationship.name);
    }
    return columns;
}

}

Result<std::vector<StoredRow>> ObjectStore::fetchRows(const std::string& entityName,
    const PredicateFilterPtr& predicate, const std::vector<SortDescriptor>& sort, std::optional<int64_t> limit,
    int64_t offset, const RowFilter& readsValues)
{
    std::vector<Value> parameters;
    auto where = whereClause(entityName, predicate, parameters);
    if (!where)
        return where.error();
    auto* entity = m_model.entity(entityName);
    std::string order;
    // A sort key becomes part of the SQL text and cannot be a bound value, so it must be a known
    // attribute or "id". "id" means the row id even if the entity has an attribute of that name.
    // Sorting by name and then id downwards gives ORDER BY t."a_name" ASC, t.id DESC.
    for (auto& descriptor : sort) {
        if (!entity->attribute(descriptor.key) && descriptor.key != "id")
            return error(kValidationError, "cannot sort " + entityName + " by " + descriptor.key);
        order += (order.empty() ? " ORDER BY " : ", ")
            + (descriptor.key == "id" ? std::string("t.id") : "t." + attributeColumn(descriptor.key))
            + (descriptor.ascending ? " ASC" : " DESC");
    }
    // Without a sort the rows come in id order, so that pages taken with limit and offset fit
    // together.
    if (order.empty())
        order = " ORDER BY t.id";
    std::string sql = "SELECT " + selectColumns(*entity) + " FROM " + table(entityName) + " t WHERE " + *where + order;
    if (limit || offset > 0)
        sql += " LIMIT ? OFFSET ?";
    std::lock_guard lock(m_mutex);
    if (limit || offset > 0) {
        // Appended after the predicate's values, as their placeholders stand last in the text.
        // SQLite knows no OFFSET without LIMIT and takes -1 as no limit: an offset of 20 alone
        // binds -1 and 20.
        parameters.push_back(Value(limit.value_or(-1)));
        parameters.push_back(Value(offset));
    }
    auto statement = m_database->prepare(sql, parameters);
    if (!statement)
        return statement.error();
    return readRows(*statement, *entity, readsValues);
}

Result<int64_t> ObjectStore::countRows(const std::string& entityName, const PredicateFilterPtr& predicate)
{
    std::vector<Value> parameters;
    auto where = whereClause(entityName, predicate, parameters);
    if (!where)
        return where.error();
    std::lock_guard lock(m_mutex);
    auto statement
        = m_database->prepare("SELECT count(*) FROM " + table(entityName) + " t WHERE " + *where, parameters);
    if (!statement)
        return statement.error();
    // count(*) yields one row even for an empty table, so only a failed step needs checking.
    auto row = statement->step();
    if (!row)
        return row.error();
    return statement->columnInteger(0);
}

Result<std::optional<StoredRow>> ObjectStore::fetchRow(const std::string& entityName, int64_t id)
{
    auto* entity = m_model.entity(entityName);
    if (!entity)
        return error(kValidationError, "no entity " + entityName);
    std::lock_guard lock(m_mutex);
    auto statement = m_database->prepare(
        "SELECT " + selectColumns(*entity) + " FROM " + table(entityName) + " t WHERE t.id = ?", { Value(id) });
    if (!statement)
        return statement.error();
    auto rows = readRows(*statement, *entity);
    if (!rows)
        return rows.error();
    // A row that does not exist is a success with an empty optional, which callers can tell from a
    // failed read.
    if (rows->empty())
        return std::optional<StoredRow>();
    return std::optional<StoredRow>(std::move(rows->front()));
}

// Returns the ids of the members as stored; for an id without a row or without members the list is
// empty and not an error.
Result<std::vector<int64_t>> ObjectStore::relatedIDs(const std::string& entityName, int64_t id, const std::string& name)
{
    auto* entity = m_model.entity(entityName);
    auto* relationship = entity ? entity->relationship(name) : nullptr;
    if (!relationship || !relationship->toMany)
        return error(kValidationError, "no to-many relationship " + entityName + "." + name);
    std::string sql;
    if (storageOf(*entity, *relationship) == ManyStorage::InverseColumn) {
        sql = "SELECT id FROM " + table(relationship->destination) + " WHERE " + toOneColumn(relationship->inverse)
            + " = ? ORDER BY id";
    } else {
        bool reversed = false;
        std::string join = joinTable(*entity, *relationship, reversed);
        // The position belongs to the list of the source side. Seen from the target side it says
        // nothing, so the order in which the join rows were added is used.
        sql = reversed ? "SELECT source FROM " + join + " WHERE target = ? ORDER BY rowid"
                       : "SELECT target FROM " + join + " WHERE source = ? ORDER BY position, rowid";
    }
    std::lock_guard lock(m_mutex);
    auto statement = m_database->prepare(sql, { Value(id) });
    if (!statement)
        return statement.error();
    std::vector<int64_t> ids;
    if (auto read = statement->forEachRow([&](const SqliteStatement& row) { ids.push_back(row.columnInteger(0)); });
        !read.ok())
        return read.error();
    return ids;
}

// Writes in a fixed order: empty rows for the inserts, their values, the updates, the join rows,
// then the deletes. Negative ids are temporary ones of this save, and the result maps them to the
// new row ids. With overwriteOthers the given columns are written whatever version the row has;
// otherwise a row changed since it was read fails the save.
Result<std::map<int64_t, int64_t>> ObjectStore::save(const StoreChanges& changes, bool overwriteOthers)
{
    std::lock_guard lock(m_mutex);
    std::map<int64_t, int64_t> permanent;
    auto resolve = [&](std::optional<int64_t> id) -> Value {
        if (!id)
            return Value();
        // If the insert -1 became row 41, a target of -1 is written as 41. A temporary id that is
        // not among the inserts gives null. The map is captured by reference and filled by the
        // loop below, so resolve can be used only after it.
        if (*id < 0) {
            auto found = permanent.find(*id);
            return found == permanent.end() ? Value() : Value(found->second);
        }
        return Value(*id);
    };
    auto status = m_database->transaction([&]() -> Status {
        // Rows first, then their to-one targets (an insert may point at another insert of the same save).
        for (auto& insert : changes.inserts) {
            auto* entity = m_model.entity(insert.entity);
            if (!entity)
                return error(kValidationError, "no entity " + insert.entity);
            auto statement = m_database->prepare("INSERT INTO " + table(insert.entity) + " (version) VALUES (1)");
            if (!statement)
                return statement.error();
            if (auto ran = statement->run(); !ran.ok())
                return ran;
            // Read directly after the insert, as the next one replaces it.
            permanent[insert.temporaryID] = m_database->lastInsertRowID();
        }
        auto write = [&](const std::string& entityName, int64_t id, const Dictionary& values,
                         const std::map<std::string, std::optional<int64_t>>& toOne,
                         std::optional<int64_t> version) -> Status {
            auto* entity = m_model.entity(entityName);
            if (!entity)
                return error(kValidationError, "no entity " + entityName);
            // The count goes up with each write. A new row starts at 1 and its values are written
            // by an update as well, so it is at 2 when its first save ends.
            std::string assignments = "version = version + 1";
            std::vector<Value> parameters;
            for (auto& [key, value] : values) {
                // Only the keys given are assigned, so columns that the caller did not change keep
                // what another save put there.
                auto* attribute = entity->attribute(key);
                if (!attribute)
                    return error(kValidationError, "no attribute " + entityName + "." + key);
                auto stored = storedAttribute(*attribute, value);
                if (!stored)
                    return stored.error();
                assignments += ", " + attributeColumn(key) + " = ?";
                parameters.push_back(*stored);
            }
            for (auto& [key, target] : toOne) {
                auto* relationship = entity->relationship(key);
                if (!relationship || relationship->toMany)
                    return error(kValidationError, "no to-one relationship " + entityName + "." + key);
                assignments += ", " + toOneColumn(key) + " = ?";
                parameters.push_back(resolve(target));
            }
            std::string sql = "UPDATE " + table(entityName) + " SET " + assignments + " WHERE id = ?";
            parameters.push_back(Value(id));
            // The check and the write are one statement: if a row was read at version 3 and
            // another save has made it 4, "version = 3" matches nothing and nothing is written.
            if (version) {
                sql += " AND version = ?";
                parameters.push_back(Value(*version));
            }
            if (auto ran = m_database->run(sql, parameters); !ran.ok())
                return ran;
            // No row touched is a conflict. This also catches a row that has been deleted, even
            // when the version is not checked.
            if (m_database->changes() != 1)
                return error(
                    kConflictError, "another save changed " + entityName + " " + std::to_string(id) + " first");
            return Status::success();
        };
        // No version is asked for, since the rows were made a moment ago in this same transaction.
        for (auto& insert : changes.inserts) {
            if (auto written
                = write(insert.entity, permanent[insert.temporaryID], insert.values, insert.toOne, std::nullopt);
                !written.ok())
                return written;
        }
        for (auto& update : changes.updates) {
            if (auto written = write(update.entity, update.id, update.values, update.toOne,
                    overwriteOthers ? std::nullopt : std::optional<int64_t>(update.version));
                !written.ok())
                return written;
        }
        for (auto& members : changes.members) {
            auto* entity = m_model.entity(members.entity);
            auto* relationship = entity ? entity->relationship(members.relationship) : nullptr;
            // A relationship kept in the other side's column is refused: it changes when the
            // to-one value of its members is written.
            if (!relationship || !relationship->toMany || storageOf(*entity, *relationship) != ManyStorage::JoinTable)
                return error(kValidationError, "no join relationship " + members.entity + "." + members.relationship);
            bool reversed = false;
            std::string join = joinTable(*entity, *relationship, reversed);
            std::string mine = reversed ? "target" : "source", theirs = reversed ? "source" : "target";
            int64_t owner = resolve(members.id).toInteger();
            // The list given is the whole new list, so the old join rows are dropped first; an
            // empty list leaves the owner without members.
            if (auto cleared = m_database->run("DELETE FROM " + join + " WHERE " + mine + " = ?", { Value(owner) });
                !cleared.ok())
                return cleared;
            int64_t position = 0;
            for (int64_t member : members.members) {
                if (auto added = m_database->run(
                        "INSERT INTO " + join + " (" + mine + ", " + theirs + ", position) VALUES (?, ?, ?)",
                        { Value(owner), resolve(member), Value(position++) });
                    !added.ok())
                    return added;
            }
        }
        // Deletes come last and check no version; deleting a row that is already gone is no error.
        // To-one columns in other rows that hold the id are not touched here.
        for (auto& removal : changes.deletes) {
            auto* entity = m_model.entity(removal.entity);
            if (!entity)
                return error(kValidationError, "no entity " + removal.entity);
            if (auto removed
                = m_database->run("DELETE FROM " + table(removal.entity) + " WHERE id = ?", { Value(removal.id) });
                !removed.ok())
                return removed;
            // Join rows of the deleted row go with it.
            for (auto& relationship : entity->relationships) {
                if (!relationship.toMany || storageOf(*entity, relationship) != ManyStorage::JoinTable)
                    continue;
                bool reversed = false;
                std::string join = joinTable(*entity, relationship, reversed);
                // The deleted row's id stands in source or target, depending on which side of the
                // pair its entity is.
                if (auto dropped
                    = m_database->run("DELETE FROM " + join + " WHERE " + (reversed ? "target" : "source") + " = ?",
                        { Value(removal.id) });
                    !dropped.ok())
                    return dropped;
            }
        }
        return Status::success();
    });
    // After a failure the collected ids are not returned, as they belong to inserts that did not
    // take place.
    if (!status.ok())
        return status.error();
    return permanent;
}

}
