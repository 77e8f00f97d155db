#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

// The entities an object store holds: typed attributes, relationships with their inverses and delete rules,
// fetch-request templates and fetched properties. Read from a property list of the store's own format:
//
//   { "Entities": { "Project": { "Class": "PLXProject",
//                                "Attributes": { "remoteID": { "Type": "Integer" }, "name": { "Type": "String" } },
//                                "Relationships": { "forms": { "Destination": "BugForm", "ToMany": true,
//                                                              "Inverse": "project", "DeleteRule": "Cascade" } } } },
//     "FetchRequestTemplates": { "FormsNamed": { "Entity": "BugForm", "Predicate": "name == $name" } } }
//
// Names are identifiers ([A-Za-z_][A-Za-z0-9_]*): the store builds its tables from them.
enum class AttributeType { Integer, Double, Boolean, String, Date, Binary, Archived };
enum class DeleteRule { Nullify, Cascade, Deny, NoAction };

struct AttributeDescription {
    std::string name;
    AttributeType type = AttributeType::String;
    Value defaultValue;
};

struct RelationshipDescription {
    std::string name;
    std::string destination;
    bool toMany = false;
    bool ordered = false;
    std::string inverse;
    DeleteRule deleteRule = DeleteRule::Nullify;
};

struct FetchRequestTemplate {
    std::string name;
    std::string entity;
    std::string predicateFormat;
};

// A relationship computed by a fetch: the template's predicate with $FETCH_SOURCE the object itself and every
// user-info entry a variable of its own name.
struct FetchedPropertyDescription {
    std::string name;
    std::string fetchRequestTemplate;
    Dictionary userInfo;
};

struct EntityDescription {
    std::string name;
    // The class objects of the entity are made of (registered with ObjectContext::registerObjectClass).
    std::string className;
    std::vector<AttributeDescription> attributes;
    std::vector<RelationshipDescription> relationships;
    std::vector<FetchedPropertyDescription> fetchedProperties;
    // Attributes no two rows share a value of (a unique index; rows without a value do not count).
    std::vector<std::string> uniqueAttributes;

    const AttributeDescription* attribute(std::string_view name) const;
    const RelationshipDescription* relationship(std::string_view name) const;
    const FetchedPropertyDescription* fetchedProperty(std::string_view name) const;
    // Changes with every attribute or relationship added, removed or retyped.
    std::string versionHash() const;
};

class ObjectModel {
public:
    static constexpr const char* kErrorDomain = "ObjectModel";

    static Result<ObjectModel> fromPropertyList(const Value& propertyList);
    static Result<ObjectModel> fromFile(const std::filesystem::path& path);

    const std::map<std::string, EntityDescription>& entities() const { return m_entities; }
    const EntityDescription* entity(std::string_view name) const;
    const FetchRequestTemplate* fetchRequestTemplate(std::string_view name) const;
    // A copy of the model may gain fetched properties before any store uses it.
    Status addFetchedProperty(std::string_view entity, FetchedPropertyDescription property);
    // Entity name -> its version hash.
    Dictionary versionHashes() const;

    static bool isIdentifier(std::string_view name);

private:
    std::map<std::string, EntityDescription> m_entities;
    std::map<std::string, FetchRequestTemplate> m_templates;
};

}
