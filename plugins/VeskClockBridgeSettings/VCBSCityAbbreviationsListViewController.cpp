/*
 * Lists the model's cities with their abbreviations and opens an entry page for each. A row
 * carries its city's index as user info, which both this list and the entry page decode with
 * cityIndexOfSpecifier. Indexes hold only for the current order of cities, so a change
 * notification rebuilds the rows.
 */
#include "plugins/VeskClockBridgeSettings/VCBSCityAbbreviationsListViewController.h"

#include "platform/runtime/TaskQueues.h"
#include "plugins/VeskClockBridgeSettings/VCBSCityAbbreviationEntryViewController.h"

using namespace vyra;

VCBSCityAbbreviationsListViewController::VCBSCityAbbreviationsListViewController(
    std::shared_ptr<VCBSWorldCityDisplayListModel> model)
    : m_model(std::move(model))
{
}

void VCBSCityAbbreviationsListViewController::didCreate()
{
    // A weak pointer keeps the observer from holding the list alive. shared_from_this needs an
    // owning shared_ptr, so this cannot move into the constructor.
    std::weak_ptr<VCBSCityAbbreviationsListViewController> weakSelf
        = std::static_pointer_cast<VCBSCityAbbreviationsListViewController>(shared_from_this());
    // handleWorldCityListMutated: the cities changed, so every row is built again.
    m_listChangedToken = EventCenter::defaultCenter().observe(
        VCBSWorldCityDisplayListChangedNotification, [weakSelf](const Notification&) {
            // The lock fails once the list is gone, and the notification is then ignored.
            if (auto list = weakSelf.lock())
                list->reloadSpecifiers();
        });
}

const MethodTable& VCBSCityAbbreviationsListViewController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("VCBSCityAbbreviationsListViewController", &ListController::classMethodTable());
        t.add("_getCityAbbrev:", &VCBSCityAbbreviationsListViewController::getCityAbbrev);
        return t;
    }();
    return table;
}

SpecifierList VCBSCityAbbreviationsListViewController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    auto self = std::static_pointer_cast<ListController>(shared_from_this());
    SpecifierList rows;
    for (size_t index = 0; index < m_model->count(); ++index) {
        auto row = Specifier::create(
            m_model->cityDisplayNameForIndex(index), self, {}, "_getCityAbbrev:", {}, CellType::Link);
        row->setDetailControllerClass("VCBSCityAbbreviationEntryViewController");
        // Stored as an integer Value, the form cityIndexOfSpecifier expects; another type would
        // read as no city.
        row->setUserInfo(Value(int64_t(index)));
        rows.push_back(std::move(row));
    }
    setCachedSpecifiers(rows);
    return rows;
}

Value VCBSCityAbbreviationsListViewController::getCityAbbrev(Specifier& row)
{
    auto index = cityIndexOfSpecifier(row);
    return Value(index ? m_model->cityDisplayAbbreviationForIndex(*index) : std::string());
}

std::shared_ptr<ViewController> VCBSCityAbbreviationsListViewController::controllerForSpecifier(
    const SpecifierPtr& specifier)
{
    // The base class creates the page, which starts with the shared model by default. Replacing it
    // here, before the page is returned, keeps the row's index and the page's city in the same
    // model.
    auto controller = ListController::controllerForSpecifier(specifier);
    // The page edits a city of this list's model.
    if (auto entry = std::dynamic_pointer_cast<VCBSCityAbbreviationEntryViewController>(controller))
        entry->setModel(m_model);
    return controller;
}

std::optional<size_t> VCBSCityAbbreviationsListViewController::cityIndexOfSpecifier(const Specifier& row)
{
    // The pointer form of any_cast gives null on another type instead of throwing. A Value of 2
    // yields index 2, while -1, a string or missing user info yields nullopt. The sign is tested
    // before the cast, since -1 as size_t would become a huge index.
    auto index = std::any_cast<Value>(&row.userInfo());
    if (!index || !index->isInteger() || *index->ifInteger() < 0)
        return std::nullopt;
    return static_cast<size_t>(*index->ifInteger());
}
