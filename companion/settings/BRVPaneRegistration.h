#pragma once

#include "platform/ui/ClassRegistry.h"

#include <memory>
#include <string>

// Registers a pane whose set-up needs the pane's own shared pointer (writers and completions that hold it
// weakly), so the registry makes it through T::create() instead of the bare constructor.
template <typename T> struct BRVCreatedPaneRegistrar {
    explicit BRVCreatedPaneRegistrar(const std::string& name)
    {
        vyra::ClassRegistry::shared().registerClass(
            name, [] { return std::static_pointer_cast<vyra::Object>(T::create()); });
    }
};
