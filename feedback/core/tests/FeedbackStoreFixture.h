/*
 * Sets up the process-wide state that store tests share and hands out one context to import into.
 * The constructor installs the test resource bundle and preference domain, drops cached constants
 * and any earlier shared store, then takes the new store's main queue context. import() feeds a
 * JSON body through the model's importer, and the destructor drops the store and puts the earlier
 * bundle back.
 */
#pragma once

// A data manager on a scoped root with the app's resources, for the readers' and the model's tests.
#include "feedback/core/model/PLXManagedFeedbackObject.h"
#include "feedback/core/settings/PLXSharedConstants.h"
#include "feedback/core/store/PLXData.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gtest/gtest.h>

using vyra::Value;

inline Value json(const char* text)
{
    auto parsed = vyra::Json::parse(text);
    EXPECT_TRUE(parsed) << text;
    // Text that fails to parse marks the test as failed but still gives a null value, so the
    // caller runs on.
    return parsed ? *parsed : Value();
}

class FeedbackStoreTest : public ::testing::Test {
protected:
    FeedbackStoreTest()
    {
        m_previousBundle = vyra::ResourceBundle::mainBundle();
        vyra::ResourceBundle::setMainBundle(vyra::ResourceBundle::bundleWithHostPath(PLEXA_RESOURCE_DIR));
        vyra::PrefsDomainStore::setApplicationDomain("com.quelm.ondrel.Plexa");
        PLXSharedConstants::resetCachedValues();
        PLXData::resetSharedInstance();
        m_context = PLXData::sharedInstance()->mainQueueContext();
    }
    ~FeedbackStoreTest() override
    {
        PLXData::resetSharedInstance();
        vyra::ResourceBundle::setMainBundle(m_previousBundle);
    }
    template <typename T> std::shared_ptr<T> import(const std::string& entity, const Value& body)
    {
        auto object = PLXManagedFeedbackObject::importFromJSONObjectIntoContext(entity, body, *m_context);
        EXPECT_TRUE(object) << (object ? "" : object.error().description());
        return object ? std::dynamic_pointer_cast<T>(*object) : nullptr;
    }

    // Declared first, so the root is in place before the constructor body opens the store.
    vyra::testing::ScopedRoot m_root;
    vyra::testing::TaskEnvironment m_environment;
    vyra::ResourceBundlePtr m_previousBundle;
    vyra::ObjectContextPtr m_context;
};
