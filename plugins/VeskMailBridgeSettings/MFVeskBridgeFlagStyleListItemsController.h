#pragma once

#include "platform/ui/ChoiceListController.h"

// The two flag styles, each with its icon; the choice goes through the opening row's setter.
class MFVeskBridgeFlagStyleListItemsController : public vyra::ChoiceListController {
public:
    std::string className() const override { return "MFVeskBridgeFlagStyleListItemsController"; }
    vyra::SpecifierList specifiers() override;
};
