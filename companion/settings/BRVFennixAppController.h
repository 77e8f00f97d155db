#pragma once

#include "companion/settings/BRVNotificationAppController.h"

// The notification pane of an add-on app: the pane base's rows for its section, the show-on-watch switch,
// and the app's own rows from the "Settings.bundle" of its container app.
class BRVFennixAppController : public BRVNotificationAppController {
public:
    std::string className() const override { return "BRVFennixAppController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    // Rebuilt on every request.
    vyra::SpecifierList specifiers() override;
    vyra::Value fennixAppShows(vyra::Specifier&);
    void setFennixAppShowsSpecifier(const vyra::Value& value, vyra::Specifier& specifier);
    // The app's own settings rows, from the settings bundle of the installed app of that identifier.
    vyra::SpecifierList fennixSpecifiersForIdentifier(const std::string& identifier);

private:
    int64_t installState() const;
};
