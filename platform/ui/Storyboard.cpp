/*
 * Turns a property-list description of scenes into live view controllers, views and table cells.
 * Loading reads the whole file into plain description structures through one reader that keeps the
 * first fault, then checks the names that cross from scene to scene, so a storyboard is returned
 * only when those resolve. Making a scene's controller also makes the controllers it contains and
 * its bar buttons, and holds back awakeFromNib until the outermost scene is complete. The scene's
 * views come in a separate step that needs the controller's view to be loaded, and cells later
 * still, from factories left with the table.
 */
#include "platform/ui/Storyboard.h"

#include "platform/foundation/PropertyListCodec.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MethodTable.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextView.h"

#include <set>

namespace vyra {

namespace {

constexpr const char* kLogSubsystem = "Storyboard";

// The fault is logged here, where it is made, so callers just hand the error on and must not log
// it again.
Error storyboardError(int64_t code, const std::string& what)
{
    SystemConsoleLog::logf(LogLevel::Warning, kLogSubsystem, "%s", what.c_str());
    return Error::withDescription(kPlatformErrorDomain, code, what);
}

// Exact, case-sensitive lookup. An empty name gives nullopt, since no table here has an empty key.
// It serves twice: while reading, to reject unknown names, and while making objects, because the
// descriptions keep some of these names as text.
template <typename T>
std::optional<T> named(const std::map<std::string, T, std::less<>>& names, const std::string& name)
{
    auto it = names.find(name);
    if (it == names.end())
        return std::nullopt;
    return it->second;
}

// The tables down to kSystemItems are the words the file format accepts. A name outside them makes
// the whole load fail through Reader::choice, so a new enum value stays unusable in files until it
// has an entry here.
const std::map<std::string, Storyboard::SegueKind, std::less<>> kSegueKinds {
    { "show", Storyboard::SegueKind::Show },
    { "showDetail", Storyboard::SegueKind::ShowDetail },
    { "modal", Storyboard::SegueKind::Modal },
    { "popover", Storyboard::SegueKind::Popover },
    { "unwind", Storyboard::SegueKind::Unwind },
};

const std::map<std::string, ModalPresentationStyle, std::less<>> kPresentations {
    { "fullScreen", ModalPresentationStyle::FullScreen },
    { "pageSheet", ModalPresentationStyle::PageSheet },
    { "formSheet", ModalPresentationStyle::FormSheet },
    { "overFullScreen", ModalPresentationStyle::OverFullScreen },
    { "overCurrentContext", ModalPresentationStyle::OverCurrentContext },
};

const std::map<std::string, TableViewCellStyle, std::less<>> kCellStyles {
    { "default", TableViewCellStyle::Default },
    { "value1", TableViewCellStyle::Value1 },
    { "value2", TableViewCellStyle::Value2 },
    { "subtitle", TableViewCellStyle::Subtitle },
};

const std::map<std::string, TableViewCellAccessoryType, std::less<>> kAccessories {
    { "none", TableViewCellAccessoryType::None },
    { "disclosure", TableViewCellAccessoryType::DisclosureIndicator },
    { "checkmark", TableViewCellAccessoryType::Checkmark },
    { "detail", TableViewCellAccessoryType::DetailButton },
    { "detailDisclosure", TableViewCellAccessoryType::DetailDisclosureButton },
};

const std::map<std::string, BarButtonSystemItem, std::less<>> kSystemItems {
    { "done", BarButtonSystemItem::Done },
    { "cancel", BarButtonSystemItem::Cancel },
    { "edit", BarButtonSystemItem::Edit },
    { "save", BarButtonSystemItem::Save },
    { "add", BarButtonSystemItem::Add },
    { "compose", BarButtonSystemItem::Compose },
    { "action", BarButtonSystemItem::Action },
    { "trash", BarButtonSystemItem::Trash },
    { "stop", BarButtonSystemItem::Stop },
    { "refresh", BarButtonSystemItem::Refresh },
    { "search", BarButtonSystemItem::Search },
    { "camera", BarButtonSystemItem::Camera },
    { "reply", BarButtonSystemItem::Reply },
    { "organize", BarButtonSystemItem::Organize },
    { "bookmarks", BarButtonSystemItem::Bookmarks },
};

// Reads one part of the file; the first fault found is kept, with where it is.
class Reader {
public:
    // Unset until the first fault. Callers dereference it after any false result, so a reading
    // step may return false only when fail() has been called.
    std::optional<Error> error;

    // Returns false whatever happens, so a check can end with "return fail(...)". A later fault is
    // dropped before it is built and so is not logged either.
    bool fail(const std::string& where, const std::string& what)
    {
        if (!error)
            error = storyboardError(kErrorParse, "Storyboard " + where + ": " + what);
        return false;
    }
    // An absent key counts as success and leaves out as it was, which lets the caller's default
    // stand. Only a value of another type is a fault.
    bool text(const Value& dictionary, const char* key, const std::string& where, std::string& out)
    {
        const Value* value = dictionary.find(key);
        if (!value)
            return true;
        if (!value->isString())
            return fail(where, std::string("\"") + key + "\" is no text");
        out = value->string();
        return true;
    }
    // Keeps "absent" apart from "present but empty": without the key out stays unset, while an
    // empty text sets it to an empty string. makeView relies on this to tell a label whose text is
    // given from one to leave alone.
    bool optionalText(
        const Value& dictionary, const char* key, const std::string& where, std::optional<std::string>& out)
    {
        std::string value;
        if (!dictionary.contains(key))
            return true;
        if (!text(dictionary, key, where, value))
            return false;
        out = std::move(value);
        return true;
    }
    // An absent key keeps the value out already has, so the default is the one in the description
    // structure.
    bool boolean(const Value& dictionary, const char* key, const std::string& where, bool& out)
    {
        const Value* value = dictionary.find(key);
        if (!value)
            return true;
        if (!value->isBool())
            return fail(where, std::string("\"") + key + "\" is no boolean");
        out = *value->ifBool();
        return true;
    }
    // An absent or empty name succeeds with out unset, so a caller that requires the key must test
    // out itself. With the key "kind" and the text "push", the lookup finds nothing and the fault
    // reads: unknown kind "push".
    template <typename T>
    bool choice(const Value& dictionary, const char* key, const std::string& where,
        const std::map<std::string, T, std::less<>>& names, std::optional<T>& out)
    {
        std::string name;
        if (!text(dictionary, key, where, name))
            return false;
        if (name.empty())
            return true;
        out = named(names, name);
        return out ? true : fail(where, std::string("unknown ") + key + " \"" + name + "\"");
    }
    // An array of dictionaries (absent: none).
    bool dictionaries(
        const Value& dictionary, const char* key, const std::string& where, std::vector<const Value*>& out)
    {
        const Value* value = dictionary.find(key);
        if (!value)
            return true;
        if (!value->isArray())
            return fail(where, std::string("\"") + key + "\" is no array");
        for (const Value& item : value->array()) {
            if (!item.isDictionary())
                return fail(where, std::string("an item of \"") + key + "\" is no dictionary");
            // The pointers refer to items inside the caller's Value, which must therefore outlive
            // the list.
            out.push_back(&item);
        }
        return true;
    }
    // The numbers are passed to Rect in file order, the last two being the size: [10, 20, 100, 44]
    // is accepted, [10, 20, -1, 44] is refused, and a zero size is allowed. Without the key out
    // stays unset and the view keeps the frame it was made with.
    bool frame(const Value& dictionary, const std::string& where, std::optional<Rect>& out)
    {
        const Value* value = dictionary.find("frame");
        if (!value)
            return true;
        const Array* numbers = value->ifArray();
        if (!numbers || numbers->size() != 4)
            return fail(where, "\"frame\" is no array of four numbers");
        double n[4];
        for (size_t i = 0; i < 4; ++i) {
            if (!(*numbers)[i].isNumber())
                return fail(where, "\"frame\" is no array of four numbers");
            n[i] = (*numbers)[i].toReal();
            // The finiteness test is needed for NaN, which compares false with everything and
            // would pass both the range test here and the negative size test below.
            if (!std::isfinite(n[i]) || std::abs(n[i]) > 1e6)
                return fail(where, "\"frame\" is out of range");
        }
        if (n[2] < 0 || n[3] < 0)
            return fail(where, "\"frame\" has a negative size");
        out = Rect(n[0], n[1], n[2], n[3]);
        return true;
    }

    bool view(const Value& d, const std::string& where, size_t depth, Storyboard::ViewDescription& out);
    bool prototype(const Value& d, const std::string& where, size_t depth, Storyboard::PrototypeDescription& out);
    // Keeps file order, which makeView turns into the order of the subviews. On a fault out may
    // hold the views read so far; the whole load is given up then.
    bool views(const Value& d, const std::string& where, size_t depth, std::vector<Storyboard::ViewDescription>& out)
    {
        std::vector<const Value*> items;
        if (!dictionaries(d, "views", where, items))
            return false;
        for (const Value* item : items) {
            Storyboard::ViewDescription view;
            // The local variable hides the member function of the same name, hence the explicit
            // this.
            if (!this->view(*item, where, depth, view))
                return false;
            out.push_back(std::move(view));
        }
        return true;
    }
    bool prototypes(
        const Value& d, const std::string& where, size_t depth, std::vector<Storyboard::PrototypeDescription>& out)
    {
        std::vector<const Value*> items;
        if (!dictionaries(d, "prototypes", where, items))
            return false;
        // Identifiers must be unique within one list because each becomes the key of a cell
        // factory in one table. The set is made anew per list, so two tables may use the same
        // identifier.
        std::set<std::string> identifiers;
        for (const Value* item : items) {
            Storyboard::PrototypeDescription prototype;
            if (!this->prototype(*item, where, depth, prototype))
                return false;
            if (!identifiers.insert(prototype.reuseIdentifier).second)
                return fail(where, "two prototypes \"" + prototype.reuseIdentifier + "\"");
            out.push_back(std::move(prototype));
        }
        return true;
    }
    bool barButtons(
        const Value& d, const char* key, const std::string& where, std::vector<Storyboard::BarButtonDescription>& out)
    {
        std::vector<const Value*> items;
        if (!dictionaries(d, key, where, items))
            return false;
        for (const Value* item : items) {
            Storyboard::BarButtonDescription button;
            // The key "system" is read twice on purpose: choice() rejects an unknown name and its
            // enum value is then dropped, while text() keeps the name, which instantiate() looks
            // up again.
            std::optional<BarButtonSystemItem> system;
            if (!optionalText(*item, "title", where, button.title)
                || !choice(*item, "system", where, kSystemItems, system) || !text(*item, "system", where, button.system)
                || !text(*item, "action", where, button.action) || !text(*item, "segue", where, button.segue)
                || !text(*item, "outlet", where, button.outlet))
                return false;
            out.push_back(std::move(button));
        }
        return true;
    }
};

// The depth counts nesting through views and prototypes alike and bounds the recursion. A scene's
// own views start at 0; a table at depth 0 has prototypes at 1, and the views in those cells are
// at 2.
bool Reader::view(const Value& d, const std::string& where, size_t depth, Storyboard::ViewDescription& out)
{
    // Tested before anything is read, so depths 0 to kMaximumViewDepth - 1 are accepted and the
    // recursion stops at the limit.
    if (depth >= Storyboard::kMaximumViewDepth)
        return fail(where, "views nest too deep");
    const Value* tag = d.find("tag");
    if (tag && !tag->isInteger())
        return fail(where, "\"tag\" is no integer");
    // An absent tag is 0. The integer test above is what makes this dereference valid.
    out.tag = tag ? *tag->ifInteger() : 0;
    if (!text(d, "class", where, out.className) || !frame(d, where, out.frame)
        || !optionalText(d, "text", where, out.text) || !text(d, "image", where, out.image)
        || !text(d, "identifier", where, out.identifier) || !boolean(d, "hidden", where, out.hidden)
        || !text(d, "outlet", where, out.outlet) || !text(d, "action", where, out.action)
        || !text(d, "segue", where, out.segue))
        return false;
    // Filled in after reading, so an absent and an empty class both become a plain view.
    if (out.className.empty())
        out.className = "View";
    // Prototypes are read whatever the class, since the class is resolved only in makeView, which
    // registers them if the view turns out to be a table.
    return views(d, where, depth + 1, out.subviews) && prototypes(d, where, depth + 1, out.prototypes);
}

// Style and accessory are checked through choice() but kept as text, as with a bar button's system
// item; the cell factory maps them to enum values when it makes a cell.
bool Reader::prototype(const Value& d, const std::string& where, size_t depth, Storyboard::PrototypeDescription& out)
{
    std::optional<TableViewCellStyle> style;
    std::optional<TableViewCellAccessoryType> accessory;
    if (!text(d, "reuseIdentifier", where, out.reuseIdentifier) || !text(d, "class", where, out.className)
        || !choice(d, "style", where, kCellStyles, style) || !text(d, "style", where, out.style)
        || !optionalText(d, "text", where, out.text) || !optionalText(d, "detailText", where, out.detailText)
        || !choice(d, "accessory", where, kAccessories, accessory) || !text(d, "accessory", where, out.accessory)
        || !text(d, "segue", where, out.segue))
        return false;
    // The identifier is the key under which the table finds the factory, so it has no default,
    // unlike the class.
    if (out.reuseIdentifier.empty())
        return fail(where, "a prototype without \"reuseIdentifier\"");
    if (out.className.empty())
        out.className = "TableViewCell";
    // The prototype's name is added to the location, so a fault in a nested view tells which cell
    // it belongs to. For scene "list" and prototype "row" the message starts: Storyboard scene
    // "list" prototype "row".
    return views(d, where + " prototype \"" + out.reuseIdentifier + "\"", depth + 1, out.views);
}

// Every segue a scene's views, cells and bar buttons name must be one of the scene's.
bool checkSegueNames(Reader& reader, const Storyboard::SceneDescription& scene)
{
    std::string where = "scene \"" + scene.identifier + "\"";
    // An empty name means the element triggers no segue and passes.
    auto known = [&](const std::string& name) {
        return name.empty() || scene.segues.count(name) ? true : reader.fail(where, "no segue \"" + name + "\"");
    };
    // Views and prototypes contain each other, so the two lambdas call each other. inViews is
    // declared first as an empty std::function that inPrototypes captures by reference, and it
    // must be assigned before the first call of either.
    std::function<bool(const std::vector<Storyboard::ViewDescription>&)> inViews;
    auto inPrototypes = [&](const std::vector<Storyboard::PrototypeDescription>& prototypes) {
        for (const auto& prototype : prototypes) {
            if (!known(prototype.segue) || !inViews(prototype.views))
                return false;
        }
        return true;
    };
    inViews = [&](const std::vector<Storyboard::ViewDescription>& views) {
        for (const auto& view : views) {
            if (!known(view.segue) || !inViews(view.subviews) || !inPrototypes(view.prototypes))
                return false;
        }
        return true;
    };
    for (const auto* buttons : { &scene.leftBarButtons, &scene.rightBarButtons }) {
        for (const auto& button : *buttons) {
            if (!known(button.segue))
                return false;
        }
    }
    return inViews(scene.views) && inPrototypes(scene.prototypes);
}

// Reads and checks what one scene can tell on its own. Names of other scenes are only stored,
// because those scenes may not have been read yet; checkRelations resolves them afterwards.
bool readScene(Reader& reader, const std::string& identifier, const Value& d, Storyboard::SceneDescription& scene)
{
    std::string where = "scene \"" + identifier + "\"";
    if (!d.isDictionary())
        return reader.fail(where, "is no dictionary");
    scene.identifier = identifier;
    if (!reader.text(d, "class", where, scene.className) || !reader.optionalText(d, "title", where, scene.title)
        || !reader.text(d, "root", where, scene.navigationRoot))
        return false;
    // A scene has no default class, unlike views and prototypes.
    if (scene.className.empty())
        return reader.fail(where, "has no \"class\"");
    // The key may be left out, but if present it must hold one or two names; an empty array is a
    // fault.
    if (const Value* columns = d.find("viewControllers")) {
        if (!columns->isArray() || columns->array().empty() || columns->array().size() > 2)
            return reader.fail(where, "\"viewControllers\" is no array of one or two scenes");
        for (const Value& column : columns->array()) {
            if (!column.isString())
                return reader.fail(where, "\"viewControllers\" is no array of one or two scenes");
            scene.splitColumns.push_back(column.string());
        }
    }
    // instantiate() casts the scene's single controller to the container class that each relation
    // needs, so a scene may have just one of the two.
    if (!scene.navigationRoot.empty() && !scene.splitColumns.empty())
        return reader.fail(where, "is both a navigation and a split view");
    if (const Value* item = d.find("navigationItem")) {
        if (!item->isDictionary())
            return reader.fail(where, "\"navigationItem\" is no dictionary");
        if (!reader.optionalText(*item, "title", where, scene.navigationTitle)
            || !reader.barButtons(*item, "left", where, scene.leftBarButtons)
            || !reader.barButtons(*item, "right", where, scene.rightBarButtons))
            return false;
    }
    if (!reader.views(d, where, 0, scene.views) || !reader.prototypes(d, where, 0, scene.prototypes))
        return false;
    std::vector<const Value*> segues;
    if (!reader.dictionaries(d, "segues", where, segues))
        return false;
    for (const Value* item : segues) {
        Storyboard::SegueDescription segue;
        std::optional<Storyboard::SegueKind> kind;
        std::optional<ModalPresentationStyle> presentation;
        if (!reader.text(*item, "id", where, segue.identifier)
            || !reader.choice(*item, "kind", where, kSegueKinds, kind)
            || !reader.text(*item, "destination", where, segue.destination)
            || !reader.text(*item, "action", where, segue.action)
            || !reader.choice(*item, "presentation", where, kPresentations, presentation)
            || !reader.boolean(*item, "animated", where, segue.animated))
            return false;
        std::string segueWhere = where + " segue \"" + segue.identifier + "\"";
        if (segue.identifier.empty())
            return reader.fail(where, "a segue without \"id\"");
        // choice() accepts a missing kind, so the requirement is enforced here, before the
        // optional is dereferenced.
        if (!kind)
            return reader.fail(segueWhere, "has no \"kind\"");
        segue.kind = *kind;
        // Without a presentation the default of SegueDescription stays.
        if (presentation)
            segue.presentation = *presentation;
        // An unwind segue needs an action and any other kind needs a destination. An entry with id
        // "back" and kind "unwind" but no action fails with: has no "action". A destination given
        // for an unwind segue is not required here, yet checkRelations still wants it to name a
        // scene.
        if (segue.kind == Storyboard::SegueKind::Unwind ? segue.action.empty() : segue.destination.empty())
            return reader.fail(segueWhere,
                segue.kind == Storyboard::SegueKind::Unwind ? "has no \"action\"" : "has no \"destination\"");
        // emplace does not replace an existing entry, so a repeated id shows up as a failed
        // insertion and is reported.
        if (!scene.segues.emplace(segue.identifier, segue).second)
            return reader.fail(where, "two segues \"" + segue.identifier + "\"");
    }
    // Must come last: it needs the complete segue list as well as the views, prototypes and bar
    // buttons that refer to it.
    return checkSegueNames(reader, scene);
}

// Relations form no cycle (a scene that contains itself would be made for ever).
bool checkRelations(Reader& reader, const std::map<std::string, Storyboard::SceneDescription>& scenes)
{
    // Visiting marks the scenes on the path being followed, Done those whose contents are fully
    // checked. If A contains B and B contains A, the walk returns to A while it is still Visiting
    // and fails. If A and B both contain C, the second arrival finds C Done and passes.
    enum class Mark { Visiting, Done };
    std::map<std::string, Mark> marks;
    std::function<bool(const Storyboard::SceneDescription&)> visit = [&](const Storyboard::SceneDescription& scene) {
        auto [it, fresh] = marks.emplace(scene.identifier, Mark::Visiting);
        if (!fresh)
            return it->second == Mark::Done ? true
                                            : reader.fail("scene \"" + scene.identifier + "\"", "contains itself");
        std::vector<std::string> related = scene.splitColumns;
        if (!scene.navigationRoot.empty())
            related.push_back(scene.navigationRoot);
        for (const auto& name : related) {
            auto child = scenes.find(name);
            if (child == scenes.end())
                return reader.fail("scene \"" + scene.identifier + "\"", "no scene \"" + name + "\" to contain");
            if (!visit(child->second))
                return false;
        }
        marks[scene.identifier] = Mark::Done;
        return true;
    };
    for (const auto& entry : scenes) {
        if (!visit(entry.second))
            return false;
        // Segue destinations need only exist. They are not followed in the walk, since making a
        // scene does not make its destinations, so two scenes may lead to each other.
        for (const auto& segue : entry.second.segues) {
            if (!segue.second.destination.empty() && !scenes.count(segue.second.destination))
                return reader.fail("scene \"" + entry.first + "\" segue \"" + segue.first + "\"",
                    "no scene \"" + segue.second.destination + "\"");
        }
    }
    return true;
}

// A null result means the object has no method table; both callers then log the wanted name as
// missing.
std::shared_ptr<MethodTarget> targetOf(Object& object)
{
    return object.sharedAs<MethodTarget>();
}

// Connects an object to a named outlet of the target; a name the target lacks is logged once.
void connectOutlet(Object& target, const std::string& outlet, const std::shared_ptr<Object>& object)
{
    // An empty name means that no outlet was asked for.
    if (outlet.empty())
        return;
    auto methods = targetOf(target);
    if (!methods) {
        MethodTable::logMissing(target.className(), outlet, MethodTable::Kind::Outlet);
        return;
    }
    if (const auto* method = methods->methodTable().find(outlet, MethodTable::Kind::Outlet))
        method->send(*methods, object);
}

// A control's storyboard wiring: its segue, then its action, sent to the scene's controller with the control.
void sendAction(const std::weak_ptr<ViewController>& weakOwner, const std::string& action, const std::string& segue,
    const std::shared_ptr<Object>& sender)
{
    // The controller is held weakly because its controls own the closures that lead here; a strong
    // reference would keep it alive through itself. The lock then keeps it alive for both steps,
    // even if the segue releases it elsewhere.
    auto owner = weakOwner.lock();
    if (!owner)
        return;
    // The result is dropped, so the action is still sent when the segue fails.
    if (!segue.empty())
        (void)owner->performSegueWithIdentifierSender(segue, sender);
    if (action.empty())
        return;
    auto methods = targetOf(*owner);
    if (!methods) {
        MethodTable::logMissing(owner->className(), action, MethodTable::Kind::Action);
        return;
    }
    if (const auto* method = methods->methodTable().find(action, MethodTable::Kind::Action))
        method->send(*methods, sender);
}

}

// The folder of the file becomes the base for image names. An error from reading is logged here,
// whereas faults in the content have been logged by the reader.
Result<std::shared_ptr<Storyboard>> Storyboard::load(const std::filesystem::path& path, Localizer localize)
{
    auto value = PropertyListCodec::readFile(path);
    if (!value.ok()) {
        SystemConsoleLog::logf(LogLevel::Warning, kLogSubsystem, "Cannot read storyboard %s: %s", path.c_str(),
            value.error().description().c_str());
        return value.error();
    }
    auto storyboard = fromValue(*value, path.parent_path(), std::move(localize));
    if (!storyboard.ok()) {
        // fromValue knows no path, so the path is added to a copy of its error here. An error from
        // readFile is passed on unchanged.
        Error error = storyboard.error();
        error.details.insert_or_assign(Error::kPathKey, Value(path.string()));
        return error;
    }
    return storyboard;
}

// The half-filled storyboard stays local until the checks have passed, so a caller gets either a
// complete one or the first fault.
Result<std::shared_ptr<Storyboard>> Storyboard::fromValue(
    const Value& file, const std::filesystem::path& resources, Localizer localize)
{
    Reader reader;
    auto storyboard = std::make_shared<Storyboard>();
    storyboard->m_resources = resources;
    storyboard->m_localize = std::move(localize);
    if (!file.isDictionary()) {
        reader.fail("file", "is no dictionary");
        return *reader.error;
    }
    const Value* scenes = file.find(kScenesKey);
    if (!scenes || !scenes->isDictionary()) {
        reader.fail("file", "has no dictionary of scenes");
        return *reader.error;
    }
    if (!reader.text(file, kInitialSceneKey, "file", storyboard->m_initialScene)
        || !reader.text(file, kStringsTableKey, "file", storyboard->m_stringsTable))
        return *reader.error;
    for (const auto& [identifier, description] : scenes->dictionary()) {
        SceneDescription scene;
        if (!readScene(reader, identifier, description, scene))
            return *reader.error;
        storyboard->m_scenes.emplace(identifier, std::move(scene));
    }
    // Runs after the loop, when all scenes are known, so a scene may refer to one that is read
    // after it.
    if (!checkRelations(reader, storyboard->m_scenes))
        return *reader.error;
    // The initial scene is optional. Without it the storyboard loads, and only
    // instantiateInitialViewController reports its absence.
    if (!storyboard->m_initialScene.empty() && !storyboard->hasScene(storyboard->m_initialScene)) {
        reader.fail("file", "no initial scene \"" + storyboard->m_initialScene + "\"");
        return *reader.error;
    }
    return storyboard;
}

// The names come in the sorted order of the map, not in file order.
std::vector<std::string> Storyboard::sceneIdentifiers() const
{
    std::vector<std::string> identifiers;
    for (const auto& entry : m_scenes)
        identifiers.push_back(entry.first);
    return identifiers;
}

// Gives null for an unknown name. The pointer leads into the storyboard's own map and must not
// outlive the storyboard.
const Storyboard::SceneDescription* Storyboard::scene(const std::string& identifier) const
{
    auto it = m_scenes.find(identifier);
    return it == m_scenes.end() ? nullptr : &it->second;
}

// An unset key gives an empty text. Without a localizer the key itself is shown, so a title "Save"
// stays "Save"; an empty key is not passed to the localizer.
std::string Storyboard::localized(const std::optional<std::string>& key) const
{
    if (!key || key->empty() || !m_localize)
        return key.value_or(std::string());
    return m_localize(*key, m_stringsTable);
}

Result<ViewControllerPtr> Storyboard::instantiateInitialViewController()
{
    if (m_initialScene.empty())
        return storyboardError(kErrorNotFound, "Storyboard has no initial scene");
    return instantiateViewControllerWithIdentifier(m_initialScene);
}

// Also called by instantiate() for contained scenes, with the depth telling the outermost call
// from the inner ones. For a navigation scene N with root R the depth goes 1, 2, 1, 0; R joins the
// waiting list before N, and both are woken at 0, R first.
Result<ViewControllerPtr> Storyboard::instantiateViewControllerWithIdentifier(const std::string& identifier)
{
    const SceneDescription* description = scene(identifier);
    if (!description)
        return storyboardError(kErrorNotFound, "Storyboard has no scene \"" + identifier + "\"");
    ++m_instantiationDepth;
    auto made = instantiate(*description);
    // An inner call leaves the waiting list alone, as its controller is not yet placed in its
    // container.
    if (--m_instantiationDepth > 0)
        return made;
    // The list is moved out before anyone is woken, because awakeFromNib may instantiate another
    // scene from this storyboard, and that call fills and empties the member list itself. The
    // clear() gives the moved-from vector a known state.
    auto awaiting = std::move(m_awaitingAwake);
    m_awaitingAwake.clear();
    // If any part failed, the controllers already made are released without being woken.
    if (made.ok()) {
        for (auto& controller : awaiting)
            controller->awakeFromNib();
    }
    return made;
}

// Makes the controller, its contained controllers and its bar buttons, but no views;
// loadSceneContent adds those. It is to be entered through
// instantiateViewControllerWithIdentifier, which keeps the depth and wakes the controllers queued
// here.
Result<ViewControllerPtr> Storyboard::instantiate(const SceneDescription& scene)
{
    ViewControllerPtr controller;
    // The registry is asked first, so a registered class takes precedence over a built-in one of
    // the same name.
    if (ClassRegistry::shared().hasClass(scene.className))
        controller = ClassRegistry::shared().createAs<ViewController>(scene.className);
    else if (scene.className == "ViewController")
        controller = std::make_shared<ViewController>();
    else if (scene.className == "NavigationController")
        controller = std::make_shared<NavigationController>();
    else if (scene.className == "SplitViewController")
        controller = std::make_shared<SplitViewController>();
    else if (scene.className == "TableViewController")
        controller = std::make_shared<TableViewController>();
    if (!controller)
        return storyboardError(kErrorNotFound,
            "Storyboard scene \"" + scene.identifier + "\": no view controller class \"" + scene.className + "\"");
    // loadSceneContent later finds the scene's description by the identifier set here.
    // shared_from_this requires the storyboard itself to be owned by a shared_ptr.
    controller->m_storyboard = std::static_pointer_cast<Storyboard>(shared_from_this());
    controller->m_storyboardIdentifier = scene.identifier;
    if (scene.title)
        controller->setTitle(localized(scene.title));

    // checkRelations has made sure that the root exists and that the recursion ends. Whether the
    // class is a navigation controller shows only now, as class names are not resolved while
    // loading.
    if (!scene.navigationRoot.empty()) {
        auto navigation = std::dynamic_pointer_cast<NavigationController>(controller);
        if (!navigation)
            return storyboardError(kErrorInvalidArgument,
                "Storyboard scene \"" + scene.identifier + "\": \"" + scene.className
                    + "\" is no navigation controller");
        auto root = instantiateViewControllerWithIdentifier(scene.navigationRoot);
        if (!root.ok())
            return root.error();
        navigation->setViewControllers({ *root }, false);
    }
    if (!scene.splitColumns.empty()) {
        auto split = std::dynamic_pointer_cast<SplitViewController>(controller);
        if (!split)
            return storyboardError(kErrorInvalidArgument,
                "Storyboard scene \"" + scene.identifier + "\": \"" + scene.className
                    + "\" is no split view controller");
        // The columns keep file order, and one failing column fails the whole scene.
        std::vector<ViewControllerPtr> columns;
        for (const auto& name : scene.splitColumns) {
            auto column = instantiateViewControllerWithIdentifier(name);
            if (!column.ok())
                return column.error();
            columns.push_back(*column);
        }
        split->setViewControllers(std::move(columns));
    }

    auto item = controller->navigationItem();
    if (scene.navigationTitle)
        item->setTitle(localized(scene.navigationTitle));
    // The buttons go onto this controller's navigation item, so their handlers hold it weakly to
    // avoid a reference cycle.
    std::weak_ptr<ViewController> weak = controller;
    auto barButtons = [&](const std::vector<BarButtonDescription>& descriptions) {
        std::vector<BarButtonItemPtr> items;
        for (const auto& description : descriptions) {
            std::string action = description.action, segue = description.segue;
            BarButtonItem::Action run = [weak, action, segue](BarButtonItem& sender) {
                sendAction(weak, action, segue, sender.shared_from_this());
            };
            // A system item wins over a title: with system "done" and title "Finish" the title is
            // not used. Without the key the name is empty, the lookup gives nullopt and the titled
            // form is made.
            auto system = named(kSystemItems, description.system);
            auto button = system
                ? std::make_shared<BarButtonItem>(*system, run)
                : std::make_shared<BarButtonItem>(localized(description.title), BarButtonItemStyle::Plain, run);
            // The outlet is set before the controller is woken, so awakeFromNib can already use
            // the button.
            connectOutlet(*controller, description.outlet, button);
            items.push_back(button);
        }
        return items;
    };
    // An empty list is not set, so buttons that the controller's class put there itself are kept.
    if (!scene.leftBarButtons.empty())
        item->setLeftBarButtonItems(barButtons(scene.leftBarButtons));
    if (!scene.rightBarButtons.empty())
        item->setRightBarButtonItems(barButtons(scene.rightBarButtons));
    // Queued after the contained controllers, which puts them ahead of this one when they are
    // woken, and only once nothing more can fail.
    m_awaitingAwake.push_back(controller);
    return controller;
}

// Builds a view with its whole subtree. Actions and segues go to owner, outlets to outletTarget:
// for a scene's views both are the controller, for views in a cell the outlets belong to the cell.
// The recursion is bounded by the depth limit applied while loading.
std::shared_ptr<View> Storyboard::makeView(
    const ViewDescription& description, ViewController& owner, Object& outletTarget)
{
    std::shared_ptr<View> view;
    if (ClassRegistry::shared().hasClass(description.className))
        view = ClassRegistry::shared().createAs<View>(description.className);
    else if (description.className == "View")
        view = std::make_shared<View>();
    else if (description.className == "Label")
        view = std::make_shared<Label>();
    else if (description.className == "Button")
        view = std::make_shared<Button>(ButtonType::System);
    else if (description.className == "ImageView")
        view = std::make_shared<ImageView>();
    else if (description.className == "ScrollView")
        view = std::make_shared<ScrollView>();
    else if (description.className == "TextView")
        view = std::make_shared<TextView>(Rect());
    else if (description.className == "TableView")
        view = std::make_shared<TableView>();
    if (!view) {
        // A missing view class leaves a plain view in its place, so the rest of the scene still shows.
        SystemConsoleLog::logf(LogLevel::Error, kLogSubsystem, "Storyboard scene \"%s\": no view class \"%s\"",
            owner.storyboardIdentifier().c_str(), description.className.c_str());
        view = std::make_shared<View>();
    }
    // Without a frame the view keeps the one its class gave it.
    if (description.frame)
        view->setFrame(*description.frame);
    view->setHidden(description.hidden);
    view->setTag(description.tag);
    if (!description.identifier.empty())
        view->setAccessibilityIdentifier(description.identifier);
    std::string text = localized(description.text);
    auto image = description.image.empty() ? nullptr : Image::named(description.image, m_resources);
    std::weak_ptr<ViewController> weakOwner = std::static_pointer_cast<ViewController>(owner.shared_from_this());
    // The test is whether a text was given, not whether it is empty: an explicit empty text is
    // set, while an absent one leaves what a registered subclass chose for itself. The casts match
    // such subclasses as well.
    if (auto label = std::dynamic_pointer_cast<Label>(view); label && description.text)
        label->setText(text);
    if (auto textView = std::dynamic_pointer_cast<TextView>(view); textView && description.text)
        textView->setText(text);
    if (auto imageView = std::dynamic_pointer_cast<ImageView>(view); imageView && image)
        imageView->setImage(image);
    if (auto button = std::dynamic_pointer_cast<Button>(view)) {
        if (description.text)
            button->setTitle(text);
        std::string action = description.action, segue = description.segue;
        // A button with neither an action nor a segue gets no handler.
        if (!action.empty() || !segue.empty()) {
            button->addAction(
                [weakOwner, action, segue](
                    Control& control) { sendAction(weakOwner, action, segue, control.shared_from_this()); },
                ControlEvents::kTouchUpInside);
        }
    }
    for (const auto& child : description.subviews)
        view->addSubview(makeView(child, owner, outletTarget));
    if (auto table = std::dynamic_pointer_cast<TableView>(view))
        registerPrototypes(*table, description.prototypes, owner);
    // Connected after the subtree is built, so an outlet receives a view that already has its
    // subviews, and the children's outlets are set before their parent's.
    connectOutlet(outletTarget, description.outlet, view);
    return view;
}

// Makes no cells; it leaves one factory per prototype with the table, to be run when a cell is
// wanted. The factory holds storyboard and controller weakly, since the table usually sits in that
// controller's own view tree, and copies the prototype so that it does not depend on the
// storyboard's data.
void Storyboard::registerPrototypes(
    TableView& table, const std::vector<PrototypeDescription>& prototypes, ViewController& owner)
{
    std::weak_ptr<Storyboard> weakSelf = std::static_pointer_cast<Storyboard>(shared_from_this());
    std::weak_ptr<ViewController> weakOwner = std::static_pointer_cast<ViewController>(owner.shared_from_this());
    for (const auto& prototype : prototypes) {
        table.registerCellFactory(prototype.reuseIdentifier,
            [weakSelf, weakOwner, prototype](const std::string&) -> std::shared_ptr<TableViewCell> {
                auto self = weakSelf.lock();
                auto owner = weakOwner.lock();
                // With either of them gone there is nothing to localize with or to send actions
                // to, so no cell is made.
                if (!self || !owner)
                    return nullptr;
                std::shared_ptr<TableViewCell> cell;
                if (ClassRegistry::shared().hasClass(prototype.className))
                    cell = ClassRegistry::shared().createAs<TableViewCell>(prototype.className);
                else if (prototype.className == "TableViewCell")
                    cell = std::make_shared<TableViewCell>();
                // As with views, an unknown class is logged and replaced by the plain one, so the
                // table still gets a cell.
                if (!cell) {
                    SystemConsoleLog::logf(LogLevel::Error, kLogSubsystem,
                        "Storyboard prototype \"%s\": no cell class \"%s\"", prototype.reuseIdentifier.c_str(),
                        prototype.className.c_str());
                    cell = std::make_shared<TableViewCell>();
                }
                // The style name was checked while loading, so the fallback applies just to a
                // prototype that gives none.
                cell->adoptPrototype(named(kCellStyles, prototype.style).value_or(TableViewCellStyle::Default),
                    prototype.reuseIdentifier);
                if (prototype.text)
                    cell->textLabel()->setText(self->localized(prototype.text));
                if (prototype.detailText)
                    cell->detailTextLabel()->setText(self->localized(prototype.detailText));
                cell->setAccessoryType(
                    named(kAccessories, prototype.accessory).value_or(TableViewCellAccessoryType::None));
                // Outlets go to the cell, because one prototype makes many cells and each would
                // overwrite a single outlet on the controller. Actions and segues still go to the
                // controller.
                for (const auto& view : prototype.views)
                    cell->contentView()->addSubview(self->makeView(view, *owner, *cell));
                if (!prototype.segue.empty()) {
                    std::string segue = prototype.segue;
                    // The cell ends up in the controller's table, so the trigger holds the
                    // controller weakly too. It passes the selected cell as sender, from which the
                    // controller can tell which row was chosen.
                    cell->setSelectionTrigger([weakOwner, segue](TableViewCell& selected) {
                        if (auto owner = weakOwner.lock())
                            (void)owner->performSegueWithIdentifierSender(segue, selected.shared_from_this());
                    });
                }
                // Comes last, when texts, subviews and outlets are in place. Cells are woken here
                // directly and do not use the waiting list of the controllers.
                cell->awakeFromNib();
                return cell;
            });
    }
}

// Fills a view that already exists: without a loaded view, or for a controller whose identifier
// names no scene here, it does nothing. Call it once per loaded view, since each call makes and
// adds a new set of subviews.
void Storyboard::loadSceneContent(ViewController& controller)
{
    const SceneDescription* description = scene(controller.storyboardIdentifier());
    auto view = controller.viewIfLoaded();
    if (!description || !view)
        return;
    for (const auto& child : description->views)
        view->addSubview(makeView(child, controller, controller));
    // Prototypes listed on the scene itself belong to the table of a table view controller; a
    // table among the scene's views gets its own in makeView.
    if (auto* tableController = dynamic_cast<TableViewController*>(&controller))
        registerPrototypes(*tableController->tableView(), description->prototypes, controller);
    // The root view is woken after its children are added and their outlets connected.
    view->awakeFromNib();
}

}
