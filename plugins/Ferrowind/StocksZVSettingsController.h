#pragma once

#include "platform/ui/GlanceSettingsStore.h"
#include "platform/ui/ListController.h"

// The stocks app's pane: its glance, the default stock (a chooser page) and what the complication shows. Both
// values are the stocks app's shared preferences; the watch app's extension is woken before every read and
// write, and every write is announced.
class StocksZVSettingsController : public vyra::ListController, public vyra::GlanceSettingsListDelegate {
public:
    StocksZVSettingsController();
    ~StocksZVSettingsController() override;
    void didCreate();
    std::string className() const override { return "StocksZVSettingsController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    std::string localizedPaneTitle() const { return localizedString("STOCKS_TITLE", "Ferrowind"); }
    void viewWillAppear(bool animated) override;
    vyra::SpecifierList specifiers() override;

    vyra::Value defaultStockChoice(vyra::Specifier&);
    // The radio group's value: the stored mode, or none for a mode no row offers.
    vyra::Value complicationDisplayMode(vyra::Specifier&);
    void setComplicationDisplayDefault(const vyra::Value& mode, vyra::Specifier&);

    const std::shared_ptr<vyra::GlanceSettingsStore>& manager() const { return m_manager; }

private:
    std::shared_ptr<vyra::GlanceSettingsStore> m_manager;
};
