#pragma once

#include "platform/runtime/EventCenter.h"
#include "platform/ui/ListController.h"
#include "plugins/VeskClockBridgeSettings/VCBSWorldCityDisplayListModel.h"

// The world-clock cities, one link row each showing its abbreviation; rebuilt whenever the model reloads.
class VCBSCityAbbreviationsListViewController : public vyra::ListController {
public:
    explicit VCBSCityAbbreviationsListViewController(
        std::shared_ptr<VCBSWorldCityDisplayListModel> model = VCBSWorldCityDisplayListModel::sharedInstance());
    // Observes the model's change (needs the page's own pointer).
    void didCreate();
    std::string className() const override { return "VCBSCityAbbreviationsListViewController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    vyra::SpecifierList specifiers() override;
    vyra::Value getCityAbbrev(vyra::Specifier& row);
    std::shared_ptr<vyra::ViewController> controllerForSpecifier(const vyra::SpecifierPtr& specifier) override;

    // The city index a row of this list carries; none for another row.
    static std::optional<size_t> cityIndexOfSpecifier(const vyra::Specifier& row);

private:
    std::shared_ptr<VCBSWorldCityDisplayListModel> m_model;
    vyra::EventCenter::TokenPtr m_listChangedToken;
};
