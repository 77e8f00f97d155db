/*
 * Keeps a settings row as a dictionary of properties, with typed accessors that read and write it.
 * The cell type is also held in a member, and setCellType writes both. Objects such as the icon
 * sit in a second map of std::any. The row's getter, setter and action are method names, looked up
 * in the target's method table and called with the row itself as an argument. The target is held
 * weakly, so once it is gone these calls do nothing.
 */
#include "platform/ui/Specifier.h"

#include "platform/foundation/Collation.h"

#include <algorithm>

namespace vyra {

namespace {

struct CellTypeName {
    CellType type;
    const char* name;
};

// Searched in both directions, first match winning, so each type and each name should appear once.
// A type left out would be written as "Group" by cellTypeName and read back as a group.
constexpr CellTypeName kCellTypeNames[] = {
    { CellType::Group, "Group" },
    { CellType::Link, "Link" },
    { CellType::LinkList, "LinkList" },
    { CellType::ListItem, "ListItem" },
    { CellType::TitleValue, "TitleValue" },
    { CellType::Slider, "Slider" },
    { CellType::Switch, "Switch" },
    { CellType::StaticText, "StaticText" },
    { CellType::EditText, "EditText" },
    { CellType::SecureEditText, "SecureEditText" },
    { CellType::Segment, "Segment" },
    { CellType::Button, "Button" },
    { CellType::Spinner, "Spinner" },
};

std::vector<std::string> stringsOf(const Value& value)
{
    std::vector<std::string> result;
    for (const Value& element : value.array())
        result.push_back(element.toString());
    return result;
}

Array arrayOfStrings(const std::vector<std::string>& strings)
{
    Array result;
    for (const auto& s : strings)
        result.emplace_back(s);
    return result;
}

}

const char* cellTypeName(CellType type)
{
    for (const auto& entry : kCellTypeNames) {
        if (entry.type == type)
            return entry.name;
    }
    return "Group";
}

std::optional<CellType> cellTypeFromName(std::string_view name)
{
    for (const auto& entry : kCellTypeNames) {
        if (name == entry.name)
            return entry.type;
    }
    // Unknown names are reported rather than turned into a group, so callers can keep the type
    // they have.
    return std::nullopt;
}

Confirmation Confirmation::fromDictionary(const Dictionary& dictionary)
{
    Value d(dictionary);
    Confirmation c;
    c.title = d["title"].toString();
    c.prompt = d["prompt"].toString();
    c.okTitle = d["okTitle"].toString();
    c.cancelTitle = d["cancelTitle"].toString();
    c.destructive = d["isDestructive"].toBool();
    c.confirmAction = d["confirmAction"].toString();
    c.cancelAction = d["cancelAction"].toString();
    return c;
}

Dictionary Confirmation::dictionary() const
{
    Dictionary d;
    // Empty texts are left out of the dictionary, while isDestructive is written even when false.
    auto put = [&d](const char* key, const std::string& value) {
        if (!value.empty())
            d[key] = value;
    };
    put("title", title);
    put("prompt", prompt);
    put("okTitle", okTitle);
    put("cancelTitle", cancelTitle);
    put("confirmAction", confirmAction);
    put("cancelAction", cancelAction);
    d["isDestructive"] = destructive;
    return d;
}

Specifier::Specifier()
{
    // The cell key is present from the start, so a row whose type was never set still names one.
    m_properties[SpecifierKey::kCell] = cellTypeName(m_cellType);
}

std::shared_ptr<Specifier> Specifier::create(std::string name, const std::shared_ptr<MethodTarget>& target,
    std::string setter, std::string getter, std::string detailControllerClass, CellType cellType,
    std::string editPaneClass)
{
    auto specifier = std::make_shared<Specifier>();
    specifier->setCellType(cellType);
    specifier->setName(std::move(name));
    specifier->setTarget(target);
    specifier->setSetter(std::move(setter));
    specifier->setGetter(std::move(getter));
    specifier->setDetailControllerClass(std::move(detailControllerClass));
    specifier->setEditPaneClass(std::move(editPaneClass));
    return specifier;
}

std::shared_ptr<Specifier> Specifier::groupSpecifier(std::string name)
{
    // A group has no target, so its getter and setter calls find nothing to run.
    return create(std::move(name), nullptr, {}, {}, {}, CellType::Group);
}

std::shared_ptr<Specifier> Specifier::groupSpecifierWithIdentifier(std::string identifier, std::string name)
{
    auto group = groupSpecifier(std::move(name));
    group->setIdentifier(std::move(identifier));
    return group;
}

std::shared_ptr<Specifier> Specifier::buttonSpecifier(
    std::string name, const std::shared_ptr<MethodTarget>& target, std::string action)
{
    auto button = create(std::move(name), target, {}, {}, {}, CellType::Button);
    button->setAction(std::move(action));
    return button;
}

std::shared_ptr<Specifier> Specifier::deleteButtonSpecifier(
    std::string name, const std::shared_ptr<MethodTarget>& target, std::string action)
{
    // The name is copied here because it is used again below as the title of the confirming
    // button.
    auto button = buttonSpecifier(name, target, std::move(action));
    Confirmation confirmation;
    confirmation.okTitle = std::move(name);
    confirmation.destructive = true;
    button->setConfirmation(confirmation);
    return button;
}

std::string Specifier::name() const
{
    return stringProperty(SpecifierKey::kLabel);
}

void Specifier::setName(std::string name)
{
    setStringProperty(SpecifierKey::kLabel, std::move(name));
}

std::string Specifier::identifier() const
{
    std::string identifier = stringProperty(SpecifierKey::kIdentifier);
    // Rows without an identifier of their own answer their name, so they can still be found.
    return identifier.empty() ? name() : identifier;
}

void Specifier::setIdentifier(std::string identifier)
{
    setStringProperty(SpecifierKey::kIdentifier, std::move(identifier));
}

void Specifier::setCellType(CellType type)
{
    m_cellType = type;
    m_properties[SpecifierKey::kCell] = cellTypeName(type);
}

Array Specifier::values() const
{
    return property(SpecifierKey::kValues).array();
}

std::vector<std::string> Specifier::titles() const
{
    return stringsOf(property(SpecifierKey::kTitles));
}

std::vector<std::string> Specifier::shortTitles() const
{
    return stringsOf(property(SpecifierKey::kShortTitles));
}

void Specifier::setValuesAndTitles(Array values, std::vector<std::string> titles, std::vector<std::string> shortTitles)
{
    m_properties[SpecifierKey::kValues] = std::move(values);
    m_properties[SpecifierKey::kTitles] = arrayOfStrings(titles);
    // Old short titles are dropped, or they would be paired by index with the new values.
    if (shortTitles.empty())
        m_properties.erase(SpecifierKey::kShortTitles);
    else
        m_properties[SpecifierKey::kShortTitles] = arrayOfStrings(shortTitles);
}

// Finds the first value equal to the given one and answers the title at the same index. With
// values 1, 2, 3, titles Low, Medium, High and short titles L, M, a short lookup of 3 finds no
// third short title and answers High. No match, or a match without a title, gives an empty string.
std::string Specifier::titleForValue(const Value& value, bool preferShort) const
{
    Array all = values();
    for (size_t i = 0; i < all.size(); ++i) {
        if (!(all[i] == value)) {
            // Numbers compare by value whatever their storage (a list file's 1 and a getter's 1.0).
            if (!(all[i].isNumber() && value.isNumber() && all[i].toReal() == value.toReal()))
                continue;
        }
        if (preferShort) {
            auto shorts = shortTitles();
            if (i < shorts.size())
                return shorts[i];
        }
        auto all_titles = titles();
        return i < all_titles.size() ? all_titles[i] : std::string();
    }
    return {};
}

void Specifier::setFooterText(std::string text)
{
    setStringProperty(SpecifierKey::kFooterText, std::move(text));
}

std::optional<Specifier::HyperlinkFooter> Specifier::hyperlinkFooter() const
{
    // The link text alone decides whether there is a footer; without it the range, URL and action
    // are ignored.
    auto it = m_properties.find(SpecifierKey::kFooterLinkText);
    if (it == m_properties.end())
        return std::nullopt;
    const Value* text = &it->second;
    HyperlinkFooter footer;
    footer.text = text->toString();
    // property answers by value; binding the result to a const reference keeps the temporary alive
    // to the end of the function.
    const Value& range = property(SpecifierKey::kFooterLinkRange);
    // Negative numbers become 0 before the cast, which would otherwise turn them into huge sizes.
    footer.location = static_cast<size_t>(std::max<int64_t>(0, range.at(0).toInteger()));
    footer.length = static_cast<size_t>(std::max<int64_t>(0, range.at(1).toInteger()));
    // A range that runs past the text is cut to it, so drawing and tapping never read outside the text.
    footer.location = std::min(footer.location, footer.text.size());
    // The location must be cut first, or this subtraction could wrap. In a text of 10 bytes,
    // location 8 with length 5 becomes length 2, and location 12 becomes 10 with length 0.
    footer.length = std::min(footer.length, footer.text.size() - footer.location);
    footer.url = stringProperty(SpecifierKey::kFooterLinkURL);
    footer.action = stringProperty(SpecifierKey::kFooterLinkAction);
    return footer;
}

void Specifier::setHyperlinkFooter(const HyperlinkFooter& footer)
{
    // Written directly, not through setStringProperty, so a footer with an empty text still exists
    // when read back.
    m_properties[SpecifierKey::kFooterLinkText] = footer.text;
    m_properties[SpecifierKey::kFooterLinkRange]
        = Array { Value(static_cast<int64_t>(footer.location)), Value(static_cast<int64_t>(footer.length)) };
    setStringProperty(SpecifierKey::kFooterLinkURL, footer.url);
    setStringProperty(SpecifierKey::kFooterLinkAction, footer.action);
}

std::optional<Confirmation> Specifier::confirmation() const
{
    const Value& value = property(SpecifierKey::kConfirmation);
    // A property of another kind counts as no confirmation.
    if (!value.isDictionary())
        return std::nullopt;
    return Confirmation::fromDictionary(value.dictionary());
}

void Specifier::setConfirmation(std::optional<Confirmation> confirmation)
{
    if (!confirmation) {
        m_properties.erase(SpecifierKey::kConfirmation);
        return;
    }
    // Stored as a dictionary, so changing a Confirmation that confirmation() answered doesn't
    // affect the row until it is set again.
    m_properties[SpecifierKey::kConfirmation] = confirmation->dictionary();
}

void Specifier::setIcon(std::shared_ptr<Image> image)
{
    if (!image) {
        removeObjectProperty(SpecifierKey::kIcon);
        return;
    }
    setObjectProperty(SpecifierKey::kIcon, std::move(image));
}

Value Specifier::property(std::string_view key) const
{
    auto it = m_properties.find(key);
    return it == m_properties.end() ? Value() : it->second;
}

void Specifier::setProperty(std::string_view key, Value value)
{
    if (key == SpecifierKey::kCell) {
        // Going through setCellType changes the member and the property together. An unknown name
        // leaves both as they were.
        if (auto type = cellTypeFromName(value.toString()))
            setCellType(*type);
        return;
    }
    // Setting null is the same as removing the key, so hasProperty then answers false.
    if (value.isNull()) {
        removeProperty(key);
        return;
    }
    m_properties[std::string(key)] = std::move(value);
}

void Specifier::removeProperty(std::string_view key)
{
    // The cell key stays, since it has to match m_cellType.
    if (key == SpecifierKey::kCell)
        return;
    auto it = m_properties.find(key);
    if (it != m_properties.end())
        m_properties.erase(it);
}

bool Specifier::hasProperty(std::string_view key) const
{
    return m_properties.find(key) != m_properties.end();
}

void Specifier::setProperties(Dictionary properties)
{
    // The current type is kept when the new dictionary names none or an unknown one. It is settled
    // before the dictionary is moved from, and setCellType then writes it back under the cell key.
    // Objects in m_objects are not touched.
    CellType type = m_cellType;
    if (auto it = properties.find(SpecifierKey::kCell); it != properties.end()) {
        if (auto parsed = cellTypeFromName(it->second.toString()))
            type = *parsed;
    }
    m_properties = std::move(properties);
    setCellType(type);
}

std::string Specifier::stringProperty(std::string_view key) const
{
    auto it = m_properties.find(key);
    if (it == m_properties.end())
        return {};
    return it->second.toString();
}

void Specifier::setStringProperty(std::string_view key, std::string value)
{
    // For string properties empty and absent are the same, so clearing a text removes its key.
    if (value.empty()) {
        removeProperty(key);
        return;
    }
    m_properties[std::string(key)] = std::move(value);
}

void Specifier::setAnyProperty(std::string_view key, std::any object)
{
    if (!object.has_value()) {
        removeObjectProperty(key);
        return;
    }
    m_objects[std::string(key)] = std::move(object);
}

const std::any* Specifier::anyProperty(std::string_view key) const
{
    // The pointer leads into m_objects, so it must not be kept past a change to that map.
    auto it = m_objects.find(key);
    return it == m_objects.end() ? nullptr : &it->second;
}

void Specifier::removeObjectProperty(std::string_view key)
{
    auto it = m_objects.find(key);
    if (it != m_objects.end())
        m_objects.erase(it);
}

// Answers whether a method was called, not whether it succeeded. It is false for an empty name, a
// target that is gone, or a name the target has no method of this kind for.
bool Specifier::performNamed(std::string_view name, MethodTable::Kind kind, const Value& argument)
{
    if (name.empty())
        return false;
    // Holding the locked pointer keeps the target alive until the call returns, even if the call
    // drops its last other owner.
    auto target = m_target.lock();
    if (!target)
        return false;
    const auto* method = target->methodTable().find(name, kind);
    if (!method)
        return false;
    // Keep the row alive through the call: a setter may reload the list and drop it.
    auto self = weak_from_this().lock();
    method->call(*target, argument, *this);
    return true;
}

// An empty Value comes back when there is no getter to call, so callers can't tell that from a
// getter that answered one.
Value Specifier::performGetter()
{
    std::string name = getter();
    if (name.empty())
        return {};
    auto target = m_target.lock();
    if (!target)
        return {};
    const auto* method = target->methodTable().find(name, MethodTable::Kind::Getter);
    if (!method)
        return {};
    // Holds the row through the call, as in performNamed.
    auto self = weak_from_this().lock();
    return method->call(*target, Value(), *this);
}

bool Specifier::performSetter(const Value& value)
{
    return performNamed(setter(), MethodTable::Kind::Setter, value);
}

bool Specifier::performAction()
{
    return performNamed(action(), MethodTable::Kind::Action);
}

bool Specifier::titleCompare(const Specifier& a, const Specifier& b)
{
    return Collation::less(a.name(), b.name());
}

void Specifier::sortByTitle(std::vector<std::shared_ptr<Specifier>>& specifiers)
{
    // Each title read once, not at every comparison.
    std::vector<std::pair<std::string, std::shared_ptr<Specifier>>> titled;
    titled.reserve(specifiers.size());
    // std::move is only a cast here: the pointer is taken inside emplace_back, after name() has
    // been read. The vector then holds nulls until the last loop refills it.
    for (auto& specifier : specifiers)
        titled.emplace_back(specifier->name(), std::move(specifier));
    // A stable sort keeps rows with equal titles in the order they came in.
    std::stable_sort(
        titled.begin(), titled.end(), [](const auto& a, const auto& b) { return Collation::less(a.first, b.first); });
    for (size_t i = 0; i < titled.size(); ++i)
        specifiers[i] = std::move(titled[i].second);
}

}
