/*
 * Builds a checked description of entities from a property list and answers lookups in it. Reading
 * goes in passes, since each check needs what an earlier pass collected: first the entities with
 * their properties, then relationship targets and inverses, then the fetch request templates, then
 * the templates that fetched properties name. The first problem found ends the reading with an
 * error, so a caller gets a whole model or none. Lookups return pointers into the model's own
 * containers, null when the name is unknown.
 */
#include "platform/store/ObjectModel.h"

#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyListCodec.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace vyra {

namespace {

Error modelError(std::string description)
{
    return Error::withDescription(ObjectModel::kErrorDomain, 1, std::move(description));
}

std::optional<AttributeType> attributeType(const std::string& text)
{
    static const std::pair<const char*, AttributeType> types[] = {
        { "Integer", AttributeType::Integer },
        { "Double", AttributeType::Double },
        { "Boolean", AttributeType::Boolean },
        { "String", AttributeType::String },
        { "Date", AttributeType::Date },
        { "Binary", AttributeType::Binary },
        { "Archived", AttributeType::Archived },
    };
    // The match is exact and case counts: "integer" gives no type, and the model that uses it is
    // refused.
    for (auto& [name, type] : types) {
        if (text == name)
            return type;
    }
    return std::nullopt;
}

std::optional<DeleteRule> deleteRule(const std::string& text)
{
    // An empty text stands for Nullify, the same default RelationshipDescription has; an unknown
    // word is reported to the caller instead of falling back to it.
    if (text.empty() || text == "Nullify")
        return DeleteRule::Nullify;
    if (text == "Cascade")
        return DeleteRule::Cascade;
    if (text == "Deny")
        return DeleteRule::Deny;
    if (text == "NoAction")
        return DeleteRule::NoAction;
    return std::nullopt;
}

}

bool ObjectModel::isIdentifier(std::string_view name)
{
    // The empty check has to come first, as name[0] is read next. The casts matter because the
    // character functions are undefined for a negative char. "_a1" passes, "1a" and "a-b" do not.
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        return false;
    return std::all_of(
        name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

const AttributeDescription* EntityDescription::attribute(std::string_view name) const
{
    for (auto& attribute : attributes) {
        if (attribute.name == name)
            return &attribute;
    }
    return nullptr;
}

const RelationshipDescription* EntityDescription::relationship(std::string_view name) const
{
    for (auto& relationship : relationships) {
        if (relationship.name == name)
            return &relationship;
    }
    return nullptr;
}

// The pointer leads into a vector that ObjectModel::addFetchedProperty may grow, so one taken
// before such a call must not be used after it.
const FetchedPropertyDescription* EntityDescription::fetchedProperty(std::string_view name) const
{
    for (auto& property : fetchedProperties) {
        if (property.name == name)
            return &property;
    }
    return nullptr;
}

// The parts are sorted, so the order of declaration does not count. For a Project with an Integer
// remoteID, a String name and to-many forms of BugForm the hashed text is
// "Project;a:name:3;a:remoteID:0;r:forms:BugForm:m". The types go in as enum numbers, so
// renumbering AttributeType changes the hashes. Default values, delete rules, inverses and unique
// attributes stay out.
std::string EntityDescription::versionHash() const
{
    // What the stored rows depend on: attribute names and types, relationship names, targets and kinds.
    std::string text = name;
    std::vector<std::string> parts;
    for (auto& attribute : attributes)
        parts.push_back("a:" + attribute.name + ":" + std::to_string(static_cast<int>(attribute.type)));
    for (auto& relationship : relationships)
        parts.push_back("r:" + relationship.name + ":" + relationship.destination + ":"
            + (relationship.toMany ? "m" : "1") + (relationship.ordered ? "o" : ""));
    std::sort(parts.begin(), parts.end());
    for (auto& part : parts)
        text += ";" + part;
    // FNV-1a, 64 bits, as hexadecimal text.
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

Result<ObjectModel> ObjectModel::fromFile(const std::filesystem::path& path)
{
    auto data = FileUtilities::readFile(path);
    if (!data)
        return data.error();
    auto plist = PropertyListCodec::parse(*data);
    if (!plist)
        return plist.error();
    return fromPropertyList(*plist);
}

Result<ObjectModel> ObjectModel::fromPropertyList(const Value& propertyList)
{
    ObjectModel model;
    auto* entities = propertyList["Entities"].ifDictionary();
    if (!entities)
        return modelError("a model without entities");
    for (auto& [name, description] : *entities) {
        if (!isIdentifier(name))
            return modelError("entity name is not an identifier: " + name);
        EntityDescription entity;
        entity.name = name;
        // The entity's own name is the fallback when no class is given.
        entity.className = description["Class"].toString(name);
        if (auto* attributes = description["Attributes"].ifDictionary()) {
            for (auto& [attributeName, attribute] : *attributes) {
                auto type = attributeType(attribute["Type"].toString());
                if (!isIdentifier(attributeName) || !type)
                    return modelError("bad attribute " + name + "." + attributeName);
                entity.attributes.push_back({ attributeName, *type, attribute["Default"] });
            }
        }
        if (auto* relationships = description["Relationships"].ifDictionary()) {
            for (auto& [relationshipName, relationship] : *relationships) {
                auto rule = deleteRule(relationship["DeleteRule"].toString());
                if (!isIdentifier(relationshipName) || !rule)
                    return modelError("bad relationship " + name + "." + relationshipName);
                // The braces fill RelationshipDescription by position, so its field order and this
                // list must change together. The destination is not looked up yet: it may be an
                // entity the loop has still to read.
                entity.relationships.push_back(
                    { relationshipName, relationship["Destination"].toString(), relationship["ToMany"].toBool(),
                        relationship["Ordered"].toBool(), relationship["Inverse"].toString(), *rule });
            }
        }
        if (auto* unique = description["UniqueAttributes"].ifArray()) {
            for (auto& attributeName : *unique) {
                // Needs the attributes read above, so this block cannot move before them.
                if (!entity.attribute(attributeName.toString()))
                    return modelError("unique attribute " + name + "." + attributeName.toString() + " does not exist");
                entity.uniqueAttributes.push_back(attributeName.toString());
            }
        }
        if (auto* fetched = description["FetchedProperties"].ifDictionary()) {
            for (auto& [propertyName, property] : *fetched) {
                if (!isIdentifier(propertyName))
                    return modelError("bad fetched property " + name + "." + propertyName);
                entity.fetchedProperties.push_back(
                    { propertyName, property["Template"].toString(), property["UserInfo"].dictionary() });
            }
        }
        model.m_entities.emplace(name, std::move(entity));
    }
    // Every relationship names an entity, and an inverse that names it back.
    for (auto& [name, entity] : model.m_entities) {
        for (auto& relationship : entity.relationships) {
            auto* destination = model.entity(relationship.destination);
            if (!destination)
                return modelError(name + "." + relationship.name + " leads to no entity");
            if (relationship.inverse.empty())
                continue;
            // Both sides must name each other: with Project.forms leading to BugForm and its
            // inverse "project", BugForm.project has to lead to Project with the inverse "forms".
            // The store relies on such pairs to let both sides share one column or one join table.
            auto* inverse = destination->relationship(relationship.inverse);
            if (!inverse || inverse->destination != name || inverse->inverse != relationship.name)
                return modelError(name + "." + relationship.name + " has no matching inverse");
        }
    }
    if (auto* templates = propertyList["FetchRequestTemplates"].ifDictionary()) {
        for (auto& [templateName, description] : *templates) {
            // The predicate stays text here and is not parsed, so a mistake in its format does not
            // show while the model is read.
            FetchRequestTemplate request { templateName, description["Entity"].toString(),
                description["Predicate"].toString() };
            if (!model.entity(request.entity))
                return modelError("fetch request template " + templateName + " of no entity");
            model.m_templates.emplace(templateName, std::move(request));
        }
    }
    for (auto& [name, entity] : model.m_entities) {
        for (auto& property : entity.fetchedProperties) {
            if (!model.fetchRequestTemplate(property.fetchRequestTemplate))
                return modelError(name + "." + property.name + " names no fetch request template");
        }
    }
    return model;
}

const EntityDescription* ObjectModel::entity(std::string_view name) const
{
    // The map compares std::string keys only, hence the copy of the view. Map nodes do not move
    // when others are added, so the returned pointer stays good.
    auto found = m_entities.find(std::string(name));
    return found == m_entities.end() ? nullptr : &found->second;
}

const FetchRequestTemplate* ObjectModel::fetchRequestTemplate(std::string_view name) const
{
    auto found = m_templates.find(std::string(name));
    return found == m_templates.end() ? nullptr : &found->second;
}

// The same template check as in fromPropertyList, so a property added later names a known template
// as well. Fetched properties are not part of versionHash, so adding one does not make an existing
// store look changed.
Status ObjectModel::addFetchedProperty(std::string_view entityName, FetchedPropertyDescription property)
{
    auto found = m_entities.find(std::string(entityName));
    if (found == m_entities.end())
        return modelError("no entity " + std::string(entityName));
    if (!fetchRequestTemplate(property.fetchRequestTemplate))
        return modelError("no fetch request template " + property.fetchRequestTemplate);
    found->second.fetchedProperties.push_back(std::move(property));
    return Status::success();
}

Dictionary ObjectModel::versionHashes() const
{
    Dictionary hashes;
    for (auto& [name, entity] : m_entities)
        hashes[name] = Value(entity.versionHash());
    return hashes;
}

}
