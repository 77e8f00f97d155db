/*
 * Declares a pane that overrides the base pane's identifier, title, footer and row hooks, and
 * offers one getter and setter pair for each of its two stored settings.
 */
#pragma once

#include "platform/ui/CompanionPaneController.h"

// A demonstration of a pane that adds its own rows; only a host list-file row that names it opens it.
class BRVSampleApplicationListController : public vyra::CompanionPaneController {
public:
    // The preferences domain for both keys below. It is separate from
    // applicationBundleIdentifier(), so changing one does not move the other.
    static constexpr const char* kDomain = "com.quelm.vesk-sample-app";
    static constexpr const char* kFeatureKey = "MyAwesomeFeatureKey";
    static constexpr const char* kLinkListKey = "MyLinkListKey";

    std::string className() const override { return "BRVSampleApplicationListController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    std::string applicationBundleIdentifier() const override { return "com.quelm.foo-app"; }
    std::string localizedPaneTitle() const override { return "Great Test App"; }
    std::string localizedMirroringDetailFooter() override;
    vyra::SpecifierList applicationGroupSpecifiers() override;

    // Getters take the row alone and setters take the new value first, in line with the "name:"
    // and "setName:specifier:" keys they are registered under.
    vyra::Value awesomeFeatureEnabled(vyra::Specifier&);
    void setAwesomeFeatureEnabled(const vyra::Value& value, vyra::Specifier&);
    vyra::Value linkListSelection(vyra::Specifier&);
    void setLinkListSelection(const vyra::Value& value, vyra::Specifier&);
};
