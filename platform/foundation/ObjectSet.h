#pragma once

#include "platform/foundation/ArchivableObject.h"

#include <memory>
#include <optional>
#include <vector>

namespace vyra {

class KeyedDecoder;

// An unordered collection of archivable objects as archives record it: its own entry of class "ObjectSet"
// (or "MutableObjectSet") with the members' references under "members". Decoding builds the members under the
// class list the set itself was decoded with, so allowing the set does not allow whatever it holds.
//
//   auto nodes = vyra::MutableObjectSet::create();
//   nodes->addObject(node);
//   coder.encodeObjectForKey(nodes, "Nodes");
//   ...
//   auto read = decoder.decodeObjectOfClassForKey<vyra::MutableObjectSet>("MutableObjectSet", "Nodes");
//
// Members keep the order they were added in; an object is held once.
class ObjectSet : public ArchivableObject {
public:
    ObjectSet() = default;
    explicit ObjectSet(std::vector<ArchivableObjectPtr> objects);
    static std::shared_ptr<ObjectSet> create(std::vector<ArchivableObjectPtr> objects = {})
    {
        return std::make_shared<ObjectSet>(std::move(objects));
    }

    std::string className() const override { return "ObjectSet"; }
    const std::vector<ArchivableObjectPtr>& allObjects() const { return m_objects; }
    size_t count() const { return m_objects.size(); }
    bool containsObject(const ArchivableObjectPtr& object) const;

    void encodeWithCoder(KeyedEncoder&) const override;
    static ArchivableObjectPtr decode(KeyedDecoder&);

protected:
    static std::optional<std::vector<ArchivableObjectPtr>> decodeMembers(KeyedDecoder&);
    void insert(const ArchivableObjectPtr& object);

private:
    std::vector<ArchivableObjectPtr> m_objects;
};

class MutableObjectSet : public ObjectSet {
public:
    using ObjectSet::ObjectSet;
    static std::shared_ptr<MutableObjectSet> create(std::vector<ArchivableObjectPtr> objects = {})
    {
        return std::make_shared<MutableObjectSet>(std::move(objects));
    }

    std::string className() const override { return "MutableObjectSet"; }
    void addObject(const ArchivableObjectPtr& object) { insert(object); }

    static ArchivableObjectPtr decode(KeyedDecoder&);
};

}
