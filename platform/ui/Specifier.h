#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/ui/MethodTable.h"

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyra {

class Image;

// The kinds of row of a settings list.
enum class CellType {
    Group, // starts a section; a radio group when isRadioGroup()
    Link, // opens a detail page
    LinkList, // opens the choice list of its values and titles
    ListItem, // one choice of a radio group
    TitleValue, // a title and a read-only value
    Slider,
    Switch,
    StaticText,
    EditText,
    SecureEditText,
    Segment,
    Button,
    Spinner,
};
const char* cellTypeName(CellType type);
std::optional<CellType> cellTypeFromName(std::string_view name);

// Keys of a row's properties, as list files and row descriptions write them.
namespace SpecifierKey {
inline constexpr const char* kCell = "cell";
inline constexpr const char* kLabel = "label";
inline constexpr const char* kIdentifier = "id";
inline constexpr const char* kGetter = "get";
inline constexpr const char* kSetter = "set";
inline constexpr const char* kAction = "action";
inline constexpr const char* kDetail = "detail";
inline constexpr const char* kEditPane = "pane";
inline constexpr const char* kCellClass = "cellClass";
inline constexpr const char* kKey = "key";
inline constexpr const char* kDefaults = "defaults";
inline constexpr const char* kDefault = "default";
inline constexpr const char* kValues = "validValues";
inline constexpr const char* kTitles = "validTitles";
inline constexpr const char* kShortTitles = "shortTitles";
inline constexpr const char* kEnabled = "enabled";
inline constexpr const char* kFooterText = "footerText";
inline constexpr const char* kFooterLinkText = "footerLinkText";
inline constexpr const char* kFooterLinkRange = "footerLinkRange";
inline constexpr const char* kFooterLinkURL = "footerLinkURL";
inline constexpr const char* kFooterLinkAction = "footerLinkAction";
inline constexpr const char* kFooterViewClass = "footerViewClass";
// A group's header view object (a View that is a ListHeaderFooterView) and the name of its class.
inline constexpr const char* kHeaderView = "headerView";
inline constexpr const char* kHeaderCellClass = "headerCellClass";
// The row's height in points (the table's row height when absent).
inline constexpr const char* kHeight = "height";
// A row whose value the user can copy (a long press puts it on the pasteboard).
inline constexpr const char* kIsCopyable = "isCopyable";
inline constexpr const char* kRadioGroup = "isRadioGroup";
inline constexpr const char* kValue = "value";
inline constexpr const char* kIcon = "icon";
inline constexpr const char* kHasIcon = "hasIcon";
inline constexpr const char* kBundle = "bundle";
inline constexpr const char* kIsController = "isController";
inline constexpr const char* kConfirmation = "confirmation";
inline constexpr const char* kMinimum = "min";
inline constexpr const char* kMaximum = "max";
// Slider rows that stop at evenly spaced values only: how many stops.
inline constexpr const char* kSegmentCount = "segmentCount";
inline constexpr const char* kPlaceholder = "placeholder";
inline constexpr const char* kKeyboard = "keyboard";
inline constexpr const char* kLiveUpdates = "liveUpdates";
inline constexpr const char* kBadge = "badge";
inline constexpr const char* kStringsTable = "strings";
inline constexpr const char* kPostNotification = "postNotification";
inline constexpr const char* kListFile = "file";
inline constexpr const char* kAppSettingsBundleIdentifier = "appSettingsBundleIdentifier";
inline constexpr const char* kLazyIconLoading = "lazyIconLoading";
inline constexpr const char* kLazyIconAppIdentifier = "lazyIconAppID";
inline constexpr const char* kLazyIconKeepLoaded = "lazyIconKeepLoaded";
inline constexpr const char* kSearchApplicationsBundlePath = "searchApplicationsBundlePath";
}

// The confirmation a row asks for before its action: an action sheet with a confirm and a cancel button.
struct Confirmation {
    std::string title;
    std::string prompt;
    std::string okTitle;
    std::string cancelTitle;
    bool destructive = false;
    // Methods of the row's target; when empty, confirming runs the row's action and cancelling does nothing.
    std::string confirmAction;
    std::string cancelAction;

    static Confirmation fromDictionary(const Dictionary& dictionary);
    Dictionary dictionary() const;
};

// A row of a settings list: what it shows, where its value comes from and goes to, what tapping it does.
// Every property lives in one dictionary (the row-description form), so list files, code and callers' own
// keys meet in one place; objects that are no Value (images, records) live beside it.
class Specifier : public Object {
public:
    Specifier();
    std::string className() const override { return "Specifier"; }

    // A row bound to `target`'s named getter and setter (either may be empty).
    static std::shared_ptr<Specifier> create(std::string name, const std::shared_ptr<MethodTarget>& target,
        std::string setter, std::string getter, std::string detailControllerClass, CellType cellType,
        std::string editPaneClass = {});
    static std::shared_ptr<Specifier> groupSpecifier(std::string name = {});
    static std::shared_ptr<Specifier> emptyGroupSpecifier() { return groupSpecifier(); }
    static std::shared_ptr<Specifier> groupSpecifierWithIdentifier(std::string identifier, std::string name = {});
    static std::shared_ptr<Specifier> buttonSpecifier(
        std::string name, const std::shared_ptr<MethodTarget>& target, std::string action);
    // A button that asks a destructive confirmation (title = the row's name) before it runs its action.
    static std::shared_ptr<Specifier> deleteButtonSpecifier(
        std::string name, const std::shared_ptr<MethodTarget>& target, std::string action);

    std::string name() const;
    void setName(std::string name);
    std::string identifier() const;
    void setIdentifier(std::string identifier);
    CellType cellType() const { return m_cellType; }
    void setCellType(CellType type);
    bool isGroup() const { return m_cellType == CellType::Group; }

    std::shared_ptr<MethodTarget> target() const { return m_target.lock(); }
    void setTarget(const std::shared_ptr<MethodTarget>& target) { m_target = target; }

    std::string getter() const { return stringProperty(SpecifierKey::kGetter); }
    void setGetter(std::string name) { setStringProperty(SpecifierKey::kGetter, std::move(name)); }
    std::string setter() const { return stringProperty(SpecifierKey::kSetter); }
    void setSetter(std::string name) { setStringProperty(SpecifierKey::kSetter, std::move(name)); }
    std::string action() const { return stringProperty(SpecifierKey::kAction); }
    void setAction(std::string name) { setStringProperty(SpecifierKey::kAction, std::move(name)); }
    std::string detailControllerClass() const { return stringProperty(SpecifierKey::kDetail); }
    void setDetailControllerClass(std::string name) { setStringProperty(SpecifierKey::kDetail, std::move(name)); }
    std::string editPaneClass() const { return stringProperty(SpecifierKey::kEditPane); }
    void setEditPaneClass(std::string name) { setStringProperty(SpecifierKey::kEditPane, std::move(name)); }
    std::string cellClass() const { return stringProperty(SpecifierKey::kCellClass); }
    void setCellClass(std::string name) { setStringProperty(SpecifierKey::kCellClass, std::move(name)); }

    // Values of a link list or segment row, with their titles (and the short titles shown in the row).
    Array values() const;
    std::vector<std::string> titles() const;
    std::vector<std::string> shortTitles() const;
    void setValuesAndTitles(Array values, std::vector<std::string> titles, std::vector<std::string> shortTitles = {});
    // The title of a value; the short title when asked and there is one; empty when the value is unknown.
    std::string titleForValue(const Value& value, bool preferShort = false) const;

    // Stored preference of the row: key in a preference domain, with the value used when it is absent.
    std::string key() const { return stringProperty(SpecifierKey::kKey); }
    void setKey(std::string key) { setStringProperty(SpecifierKey::kKey, std::move(key)); }
    std::string defaultsDomain() const { return stringProperty(SpecifierKey::kDefaults); }
    void setDefaultsDomain(std::string domain) { setStringProperty(SpecifierKey::kDefaults, std::move(domain)); }
    Value defaultValue() const { return property(SpecifierKey::kDefault); }
    void setDefaultValue(Value value) { setProperty(SpecifierKey::kDefault, std::move(value)); }

    bool enabled() const { return property(SpecifierKey::kEnabled).toBool(true); }
    void setEnabled(bool enabled) { setProperty(SpecifierKey::kEnabled, enabled); }

    // Group rows: footer text, or a footer with a link over part of its text.
    std::string footerText() const { return stringProperty(SpecifierKey::kFooterText); }
    void setFooterText(std::string text);
    struct HyperlinkFooter {
        std::string text;
        size_t location = 0;
        size_t length = 0;
        std::string url; // opened when the link is tapped, unless there is an action
        std::string action; // a method of the target, called with the group row
    };
    std::optional<HyperlinkFooter> hyperlinkFooter() const;
    void setHyperlinkFooter(const HyperlinkFooter& footer);

    bool isRadioGroup() const { return property(SpecifierKey::kRadioGroup).toBool(); }
    void setRadioGroup(bool radio) { setProperty(SpecifierKey::kRadioGroup, radio); }
    // The value of a choice row (ListItem) of a radio group, or the value a row carries for its page.
    Value value() const { return property(SpecifierKey::kValue); }
    void setValue(Value value) { setProperty(SpecifierKey::kValue, std::move(value)); }

    std::optional<Confirmation> confirmation() const;
    void setConfirmation(std::optional<Confirmation> confirmation);

    // The unread count shown by badged cells; 0 shows no badge.
    int64_t badgeNumber() const { return property(SpecifierKey::kBadge).toInteger(); }
    void setBadgeNumber(int64_t number) { setProperty(SpecifierKey::kBadge, number); }

    std::string stringsTable() const { return stringProperty(SpecifierKey::kStringsTable); }
    void setStringsTable(std::string table) { setStringProperty(SpecifierKey::kStringsTable, std::move(table)); }

    // Icon: a loaded image, or the name of one (list files name images).
    std::shared_ptr<Image> icon() const { return objectProperty<Image>(SpecifierKey::kIcon); }
    void setIcon(std::shared_ptr<Image> image);
    std::string iconImageName() const { return stringProperty(SpecifierKey::kIcon); }

    // Arbitrary properties, the callers' own keys included.
    Value property(std::string_view key) const;
    void setProperty(std::string_view key, Value value);
    void removeProperty(std::string_view key);
    bool hasProperty(std::string_view key) const;
    const Dictionary& properties() const { return m_properties; }
    // Replaces the properties (cell type and name are taken from them when present).
    void setProperties(Dictionary properties);
    std::string stringProperty(std::string_view key) const;
    void setStringProperty(std::string_view key, std::string value);

    // Objects that have no Value form (records, images, controllers' own state).
    template <typename T> std::shared_ptr<T> objectProperty(std::string_view key) const
    {
        auto it = m_objects.find(key);
        if (it == m_objects.end())
            return nullptr;
        if (auto* object = std::any_cast<std::shared_ptr<T>>(&it->second))
            return *object;
        return nullptr;
    }
    template <typename T> void setObjectProperty(std::string_view key, std::shared_ptr<T> object)
    {
        setAnyProperty(key, std::any(std::move(object)));
    }
    void setAnyProperty(std::string_view key, std::any object);
    const std::any* anyProperty(std::string_view key) const;
    void removeObjectProperty(std::string_view key);

    // What the row carries for the page it opens (a record, say).
    const std::any& userInfo() const { return m_userInfo; }
    void setUserInfo(std::any info) { m_userInfo = std::move(info); }

    // Calls through the target's method table. A missing target or method (logged once) answers null
    // and does nothing.
    Value performGetter();
    bool performSetter(const Value& value);
    bool performAction();
    bool performNamed(std::string_view name, MethodTable::Kind kind, const Value& argument = {});
    bool hasGetter() const { return !getter().empty(); }
    bool hasSetter() const { return !setter().empty(); }

    // Ordering of rows by title: the current locale's collation, case-insensitive (see Collation).
    static bool titleCompare(const Specifier& a, const Specifier& b);
    static void sortByTitle(std::vector<std::shared_ptr<Specifier>>& specifiers);

private:
    CellType m_cellType = CellType::Group;
    std::weak_ptr<MethodTarget> m_target;
    Dictionary m_properties;
    std::map<std::string, std::any, std::less<>> m_objects;
    std::any m_userInfo;
};

using SpecifierPtr = std::shared_ptr<Specifier>;
using SpecifierList = std::vector<SpecifierPtr>;

}
