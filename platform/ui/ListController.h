#pragma once

#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/ListAppearance.h"
#include "platform/ui/ListFile.h"
#include "platform/ui/MethodTable.h"
#include "platform/ui/ScrollOffsetRestoring.h"
#include "platform/ui/SettingsController.h"
#include "platform/ui/Specifier.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

class BarButtonItem;
class ListTableCell;

// A page of a settings list: a table whose rows are the cached specifier list. Groups start sections (rows
// before the first group form a section of their own). Subclasses build the rows in specifiers() on first
// request, from list files and code, and keep them until reloadSpecifiers(). Rows read and write their
// values through the named getters and setters of their target (this page, usually).
class ListController : public ViewController,
                       public MethodTarget,
                       public SettingsController,
                       public ScrollOffsetRestoring,
                       public TableViewDataSource,
                       public TableViewDelegate {
public:
    ListController();
    ~ListController() override;
    std::string className() const override { return "ListController"; }

    // Named methods: readPreferenceValue:, setPreferenceValue:specifier:, and the confirmation actions.
    static const MethodTable& classMethodTable();
    const MethodTable& methodTable() const override { return classMethodTable(); }

    // The rows. The default answers the cached rows (none until set). Overrides build them when
    // hasCachedSpecifiers() is false and store them with setCachedSpecifiers().
    virtual SpecifierList specifiers();
    // The rows, built through specifiers() when nothing is cached.
    const SpecifierList& loadedSpecifiers();
    bool hasCachedSpecifiers() const { return m_specifiersLoaded; }
    const SpecifierList& cachedSpecifiers() const { return m_specifiers; }
    // Forgets the rows without touching the table (pages that build them anew on every request).
    void clearCachedSpecifiers()
    {
        m_specifiers.clear();
        m_specifiersLoaded = false;
    }
    // Stores the rows without touching the table (for use inside specifiers()).
    void setCachedSpecifiers(SpecifierList specifiers);
    // Stores the rows and reloads the table.
    void setSpecifiers(SpecifierList specifiers);

    // Drops the cache, builds again and reloads the table.
    virtual void reloadSpecifiers();
    // Reloads one row (its cell shows its getter's value again) or, for a group, its section.
    void reloadSpecifier(const SpecifierPtr& specifier, bool animated = false);
    void reloadSpecifierID(std::string_view identifier, bool animated = false);
    void reloadSpecifierAtIndex(size_t index, bool animated = false);

    // Row edits; the table follows with matching updates.
    void insertSpecifier(const SpecifierPtr& specifier, size_t index, bool animated = false);
    void insertSpecifierAfterSpecifier(const SpecifierPtr& specifier, const SpecifierPtr& after, bool animated = false);
    void insertSpecifierAfterSpecifierID(
        const SpecifierPtr& specifier, std::string_view identifier, bool animated = false);
    void insertContiguousSpecifiers(const SpecifierList& specifiers, size_t index, bool animated = false);
    void insertContiguousSpecifiersAfterSpecifier(
        const SpecifierList& specifiers, const SpecifierPtr& after, bool animated = false);
    void addSpecifier(const SpecifierPtr& specifier, bool animated = false);
    void addSpecifiers(const SpecifierList& specifiers, bool animated = false);
    void removeSpecifier(const SpecifierPtr& specifier, bool animated = false);
    void removeSpecifierID(std::string_view identifier, bool animated = false);
    void removeSpecifierAtIndex(size_t index, bool animated = false);
    void removeContiguousSpecifiers(const SpecifierList& specifiers, bool animated = false);
    void replaceContiguousSpecifiers(const SpecifierList& old, const SpecifierList& replacement, bool animated = false);
    void removeAllSpecifiers(bool animated = false);

    // Lookup.
    SpecifierPtr specifierForID(std::string_view identifier);
    std::optional<size_t> indexOfSpecifier(const SpecifierPtr& specifier);
    std::optional<size_t> indexOfSpecifierID(std::string_view identifier);
    bool containsSpecifier(const SpecifierPtr& specifier) { return indexOfSpecifier(specifier).has_value(); }
    SpecifierPtr specifierAtIndex(size_t index);
    size_t numberOfSpecifiers() { return loadedSpecifiers().size(); }

    // Groups and table positions.
    size_t numberOfGroups();
    SpecifierPtr specifierAtIndexPath(const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForSpecifier(const SpecifierPtr& specifier);
    std::optional<IndexPath> indexPathForIndex(size_t index);
    std::optional<size_t> indexForIndexPath(const IndexPath& indexPath);
    // The group row of a section; null for a section without one (rows before the first group).
    SpecifierPtr groupSpecifierForSection(size_t section);
    // The group a row belongs to; null when it is in no group.
    SpecifierPtr groupSpecifierForSpecifier(const SpecifierPtr& specifier);
    SpecifierList specifiersInGroup(size_t section);
    std::optional<size_t> sectionOfGroupSpecifier(const SpecifierPtr& group);
    void reloadGroup(std::string_view groupIdentifier, bool animated = false);

    // The value a row shows: its getter's answer (the stored preference for rows bound to it).
    Value valueForSpecifier(const SpecifierPtr& specifier);
    // What a control of a row does with a new value: the row's setter.
    void setValueForSpecifier(const Value& value, const SpecifierPtr& specifier);

    // SettingsController.
    std::shared_ptr<ViewController> parentController() const override { return m_parentController.lock(); }
    void setParentController(const std::shared_ptr<ViewController>& parent) override { m_parentController = parent; }
    std::shared_ptr<ViewController> rootController() const override { return m_rootController.lock(); }
    void setRootController(const std::shared_ptr<ViewController>& root) override { m_rootController = root; }
    SpecifierPtr specifier() const override { return m_specifier; }
    void setSpecifier(const SpecifierPtr& specifier) override;
    void showController(const std::shared_ptr<ViewController>& controller, bool animated) override;
    using SettingsController::showController;
    void handleURL(const Dictionary& url) override;
    Value readPreferenceValue(Specifier& specifier) override;
    void setPreferenceValueSpecifier(const Value& value, Specifier& specifier) override;
    virtual bool shouldReloadSpecifiersOnResume() const { return true; }

    // The page a row opens: its detail class made through the class registry, given this page as parent,
    // the same root and the row. Null (logged) for an unknown class.
    virtual std::shared_ptr<ViewController> controllerForSpecifier(const SpecifierPtr& specifier);
    // Opens the detail page of a row (what tapping a link row does).
    void showControllerForSpecifier(const SpecifierPtr& specifier, bool animated = true);
    // Whether a settings position naming this row should open it as a tap does (the row's page is made by
    // the selection itself) rather than by pushing controllerForSpecifier().
    virtual bool shouldDeferPushForSpecifierID(const std::string&) { return false; }

    // ScrollOffsetRestoring.
    double verticalContentOffset() override;
    void setDesiredVerticalContentOffset(double offset) override;
    void setDesiredScrollTargetSpecifierID(const std::string& identifier) override;
    // Brings the row with this identifier to the top of the table now (nothing for an unknown row).
    void scrollToSpecifierID(const std::string& identifier);

    // Resources: list files, strings tables and images of the page's bundle.
    virtual std::filesystem::path bundleResourcePath() const { return m_bundleResourcePath; }
    void setBundleResourcePath(std::filesystem::path path) { m_bundleResourcePath = std::move(path); }
    // The bundle at bundleResourcePath(), or the program's main bundle when none is set.
    std::shared_ptr<ResourceBundle> bundle() const;
    // The text of a key in a strings table (empty: "Localizable") of the bundle, in the preferred language;
    // the key itself when no table has it.
    virtual std::string localizedString(const std::string& key, const std::string& table) const;
    // Rows of the list file "<name>.plist" in the bundle, bound to `target` (this page when null). Sets the
    // page title from the file when it has one. A missing file gives no rows (logged).
    SpecifierList loadSpecifiersFromListFile(const std::string& name, std::shared_ptr<MethodTarget> target = nullptr);
    // Why a list file of the page that exists could not be used (malformed, or rows of the wrong type); none
    // while every file read so far was sound. The page is then broken, not merely empty.
    const std::optional<Error>& listFileError() const { return m_listFileError; }

    // Confirmation of a row with a confirmation (button rows ask it before their action).
    void showConfirmationViewForSpecifier(const SpecifierPtr& specifier);
    virtual void confirmationViewAcceptedForSpecifier(const SpecifierPtr& specifier);
    virtual void confirmationViewCancelledForSpecifier(const SpecifierPtr& specifier);

    // Puts the text a row shows as its value on the general pasteboard (what a long press on a copyable row
    // does).
    void copySpecifierValue(const SpecifierPtr& specifier);

    // A spinner in the navigation bar while work runs, kept under an identifier: starting puts it in place of
    // the right bar item, stopping that identifier gives the item back. Starting a running one does nothing.
    void startNavigationBarSpinner(const std::string& identifier);
    void stopNavigationBarSpinner(const std::string& identifier);
    bool isNavigationBarSpinnerRunning(const std::string& identifier) const;

    // The table.
    std::shared_ptr<TableView> table();
    virtual TableViewStyle tableViewStyle() const { return TableViewStyle::Grouped; }
    // The table the page's view is made of (subclasses may answer a table subclass).
    virtual std::shared_ptr<TableView> newTableView() const;
    // The cell for a row: the row's cell class when the registry has it, else the list cell of its kind.
    virtual std::shared_ptr<ListTableCell> cellForSpecifier(const SpecifierPtr& specifier);

    // The colours of the list: the companion palette, or what the list controllers' appearance proxy sets.
    const ListAppearance& listAppearance() const { return m_listAppearance; }

    // ViewController.
    void loadView() override;
    void applyAppearance(const AppearanceSettings& settings) override;
    void viewWillAppear(bool animated) override;
    // A scroll target waits for the table's layout.
    void viewDidAppear(bool animated) override;

    // TableViewDataSource.
    long numberOfSectionsInTableView(TableView&) override;
    long tableViewNumberOfRowsInSection(TableView&, long section) override;
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const IndexPath&) override;
    std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, long section) override;
    std::optional<std::string> tableViewTitleForFooterInSection(TableView&, long section) override;
    bool tableViewCanEditRowAtIndexPath(TableView&, const IndexPath&) override { return false; }

    // TableViewDelegate.
    // A row's kHeight, else the table's row height.
    double tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) override;
    std::shared_ptr<View> tableViewViewForFooterInSection(TableView&, long section) override;
    // A group's header view (kHeaderView), sized by its preferred height.
    std::shared_ptr<View> tableViewViewForHeaderInSection(TableView&, long section) override;
    double tableViewHeightForHeaderInSection(TableView&, long section) override;
    double tableViewHeightForFooterInSection(TableView&, long section) override;
    bool tableViewShouldHighlightRowAtIndexPath(TableView&, const IndexPath&) override;
    std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView&, const IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath&) override;

protected:
    // Sections as ranges of the row list: [first row, end) with the group row (if any) first.
    struct Section {
        size_t begin = 0; // index of the group row, or of the first row when there is none
        size_t end = 0;
        bool hasGroup = false;
        size_t firstRow() const { return hasGroup ? begin + 1 : begin; }
        size_t rowCount() const { return end - firstRow(); }
    };
    const std::vector<Section>& sections();
    void invalidateSections() { m_sectionsValid = false; }
    void reloadTableIfLoaded();
    // Radio groups: the row of the current value gets the checkmark; tapping a choice sets the group's value.
    void selectRadioChoice(const SpecifierPtr& group, const SpecifierPtr& choice);
    bool isChoiceChecked(const SpecifierPtr& choice);

private:
    static constexpr const char* kLogSubsystem = "SettingsListKit";

    void performActionForSpecifier(const SpecifierPtr& specifier);
    // The view of a group's footer view class, made and handed the group; none without such a class.
    std::shared_ptr<View> footerViewForGroup(const SpecifierPtr& group);
    static std::string footerViewClassOf(const SpecifierPtr& group);
    // A group's header view: its object, else one made from its header class (kept on the group, so the
    // table's height and view questions meet the same view); none without either.
    std::shared_ptr<View> headerViewForGroup(const SpecifierPtr& group);
    // A view of the named class that is a ListHeaderFooterView, handed the group; none (logged) otherwise.
    std::shared_ptr<View> makeHeaderFooterView(const std::string& className, const SpecifierPtr& group);
    // The height a self-sizing header or footer view wants at the table's width, once laid out there.
    static double selfSizedHeight(View& view, TableView& table);
    void openFooterLink(const SpecifierPtr& group);
    void applyDesiredScrollPosition();

    SpecifierList m_specifiers;
    bool m_specifiersLoaded = false;
    std::optional<Error> m_listFileError;
    bool m_building = false;
    std::vector<Section> m_sections;
    bool m_sectionsValid = false;
    std::weak_ptr<ViewController> m_parentController;
    std::weak_ptr<ViewController> m_rootController;
    SpecifierPtr m_specifier;
    std::shared_ptr<TableView> m_table;
    std::filesystem::path m_bundleResourcePath;
    mutable std::filesystem::path m_resolvedBundlePath;
    mutable std::shared_ptr<ResourceBundle> m_resolvedBundle;
    ListAppearance m_listAppearance;
    std::optional<double> m_desiredVerticalOffset;
    std::string m_spinnerIdentifier;
    std::shared_ptr<BarButtonItem> m_itemUnderSpinner;
    std::string m_desiredScrollTarget;
};

using ListControllerPtr = std::shared_ptr<ListController>;

}
