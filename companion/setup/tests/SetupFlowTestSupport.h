/*
 * Lets a test play both sides of the setup flow: the pages answer the flow from public fields and
 * report back through their delegate, while the host keeps what it is told in fields the test
 * reads afterwards. The two Scoped classes swap entries in shared registries, from which pages and
 * other classes are created by name, and restore them on destruction. Two such objects for the
 * same name must therefore be destroyed in reverse order of creation. A test usually registers its
 * classes first, lets the flow create the pages, then changes their fields or calls done().
 */
#pragma once

// Small stand-ins for the setup pages and the application object, so the flow driver runs on its own.

#include "companion/setup/flow/BRVGandleController.h"
#include "companion/setup/flow/BRVGandleControllerClass.h"
#include "companion/setup/flow/BRVSetupController.h"
#include "companion/setup/flow/BRVSetupFlowHost.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/ViewController.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SetupChannelController.h"
#include "platform/watch/SimulatedWatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra::testing {

// A page that is its own view controller, with answers a test can set.
class TestSetupPage : public vyra::ViewController, public BRVGandleController {
public:
    explicit TestSetupPage(std::string name)
        : m_name(std::move(name))
    {
        // Reads m_name because the parameter has already been moved from.
        setTitle(m_name);
    }
    std::string className() const override { return m_name; }

    // Held weakly, so this returns null before a delegate is set and after the delegate is
    // destroyed.
    std::shared_ptr<BRVGandleControllerDelegate> delegate() const override { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<BRVGandleControllerDelegate> delegate) override { m_delegate = std::move(delegate); }
    bool controllerAllowsNavigatingBackTo() override { return allowsBackTo; }
    bool controllerAllowsNavigatingBackFrom() override { return allowsBackFrom; }
    bool holdBeforeDisplaying() override { return holds; }
    bool respondsToRemoveFromNavHierarchy() const override { return leavesHierarchy; }
    // Counts the call and leaves the navigation stack as it is, so a test checks the request and
    // not its effect.
    void removeFromNavHierarchyOf(const std::shared_ptr<vyra::NavigationController>&) override
    {
        ++removedFromHierarchy;
    }

    // The page must already be owned by a shared_ptr, so this cannot be called from a constructor.
    // The cast goes to the concrete class, which then converts to its BRVGandleController base.
    std::shared_ptr<BRVGandleController> self() { return std::static_pointer_cast<TestSetupPage>(shared_from_this()); }
    // This and the two calls below use the delegate without a null check, so call them only after
    // setDelegate and while that delegate is alive.
    void done() { delegate()->gandleControllerDone(self()); }
    void doneWithNext(const std::string& name) { delegate()->gandleControllerDoneNextControllerClass(self(), name); }
    void release() { delegate()->gandleControllerReleaseHold(self()); }

    bool allowsBackTo = true;
    bool allowsBackFrom = true;
    bool holds = false;
    bool leavesHierarchy = false;
    int removedFromHierarchy = 0;

private:
    std::string m_name;
    std::weak_ptr<BRVGandleControllerDelegate> m_delegate;
};

// Fixes its name to the one SetupPagesTest::SetUp registers, so the flow gets this page when it
// asks for that class. Resets are counted, and startedPairing is whatever the test sets.
class TestCapturePage : public TestSetupPage, public BRVSetupCapturePage {
public:
    TestCapturePage()
        : TestSetupPage("BRVPindleCaptureViewController")
    {
    }
    void reset() override { ++resets; }
    void invalidateTimers() override { }
    bool hasStartedPairing() const override { return startedPairing; }
    int resets = 0;
    bool startedPairing = false;
};

// Carries only a class name on top of the BRVRemoteSetupPage type, for tests where the type itself
// is what matters.
class TestRemotePageController : public vyra::ViewController, public BRVRemoteSetupPage {
public:
    std::string className() const override { return "TestRemotePageController"; }
};

// A plain controller that supplies the view controller pushed for it (like the terms page).
class TestSupplyingPage : public vyra::Object, public BRVGandleController {
public:
    explicit TestSupplyingPage(std::string name)
        : m_name(std::move(name))
    {
    }
    std::string className() const override { return m_name; }
    std::shared_ptr<BRVGandleControllerDelegate> delegate() const override { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<BRVGandleControllerDelegate> delegate) override { m_delegate = std::move(delegate); }
    bool suppliesViewController() const override { return true; }
    // Null until the test fills in supplied, so set it before the flow asks for the view
    // controller.
    std::shared_ptr<vyra::ViewController> viewController() override { return supplied; }
    bool holdBeforeDisplaying() override { return holds; }
    bool controllerAllowsNavigatingBackFrom() override { return allowsBackFrom; }
    bool respondsToRemoveFromNavHierarchy() const override { return leavesHierarchy; }
    void removeFromNavHierarchyOf(const std::shared_ptr<vyra::NavigationController>&) override
    {
        ++removedFromHierarchy;
    }
    std::shared_ptr<BRVGandleController> self()
    {
        return std::static_pointer_cast<TestSupplyingPage>(shared_from_this());
    }

    std::shared_ptr<vyra::ViewController> supplied;
    bool holds = false;
    bool allowsBackFrom = true;
    bool leavesHierarchy = false;
    int removedFromHierarchy = 0;

private:
    std::string m_name;
    std::weak_ptr<BRVGandleControllerDelegate> m_delegate;
};

// Registers a page class for the life of the object and puts back what was registered before.
class ScopedPageClass {
public:
    // The initialisers run before the body, so the earlier entry is saved before registerClass
    // replaces it, and the name is copied before pageClass is moved.
    explicit ScopedPageClass(BRVGandleControllerClass pageClass)
        : m_name(pageClass.name)
        , m_previous(BRVGandleControllerClassRegistry::shared().classNamed(pageClass.name))
    {
        BRVGandleControllerClassRegistry::shared().registerClass(std::move(pageClass));
    }
    // With no earlier entry the name is removed again. Order matters when two objects share a
    // name: if A saved nothing and B saved A's class, destroying A first clears the name and B
    // then puts A's class back for good.
    ~ScopedPageClass()
    {
        if (m_previous)
            BRVGandleControllerClassRegistry::shared().registerClass(*m_previous);
        else
            BRVGandleControllerClassRegistry::shared().unregisterClass(m_name);
    }
    ScopedPageClass(const ScopedPageClass&) = delete;
    ScopedPageClass& operator=(const ScopedPageClass&) = delete;

private:
    std::string m_name;
    std::optional<BRVGandleControllerClass> m_previous;
};

// Replaces (or, with an empty factory, removes) a class of vyra::ClassRegistry for the life of the object and
// puts back what was registered before.
class ScopedClass {
public:
    ScopedClass(std::string name, vyra::ClassRegistry::Factory factory)
        : m_name(std::move(name))
        , m_previous(vyra::ClassRegistry::shared().factory(m_name))
    {
        set(std::move(factory));
    }
    ~ScopedClass() { set(std::move(m_previous)); }
    ScopedClass(const ScopedClass&) = delete;
    ScopedClass& operator=(const ScopedClass&) = delete;

private:
    // An empty factory means "not registered" in both directions: the constructor uses it to hide
    // a class, and the destructor uses it when nothing was there before.
    void set(vyra::ClassRegistry::Factory factory)
    {
        if (factory)
            vyra::ClassRegistry::shared().registerClass(m_name, std::move(factory));
        else
            vyra::ClassRegistry::shared().unregisterClass(m_name);
    }

    // Must stay declared before m_previous, whose initialiser looks up the old factory by this
    // name.
    std::string m_name;
    vyra::ClassRegistry::Factory m_previous;
};

// The application object's part, recorded.
class TestSetupFlowHost : public BRVSetupFlowHost {
public:
    std::shared_ptr<vyra::SetupChannelController> bridgeController() const override { return channel; }
    vyra::PairedWatchDevicePtr pairedPindle() const override { return device; }
    // Counts every call, even one that sets the same device again, so a test can tell a repeated
    // set from a single one.
    void setPairedPindle(const vyra::PairedWatchDevicePtr& value) override
    {
        device = value;
        ++pairedPindleSets;
    }
    bool isUpdatingPindleInSetupFlow() const override { return updating; }
    void setIsUpdatingPindleInSetupFlow(bool value) override { updating = value; }
    void dismissSetupFlowCompleteAnimated(bool complete, bool animated) override
    {
        dismissals.push_back({ complete, animated });
    }
    // The reset is recorded before onReset runs, so the callback already finds it in resets.
    void resetSetupFlowAnimatedForEvent(bool animated, uint64_t event) override
    {
        resets.push_back({ animated, event });
        if (onReset)
            onReset(event);
    }

    void resetFlowForCameraExpiry() override { ++cameraExpiries; }

    std::shared_ptr<vyra::SetupChannelController> channel;
    // Tests may assign this directly, as SetupPagesTest::pairWatch does, which leaves
    // pairedPindleSets unchanged.
    vyra::PairedWatchDevicePtr device;
    int cameraExpiries = 0;
    int pairedPindleSets = 0;
    bool updating = false;
    // Each pair holds complete first, then animated.
    std::vector<std::pair<bool, bool>> dismissals;
    std::vector<std::pair<bool, uint64_t>> resets;
    // What the application object does on a reset besides recording it (resetting the pages, say).
    std::function<void(uint64_t event)> onReset;
};

// Pairs a simulated watch through the registry by its magic code; answers the paired device.
vyra::PairedWatchDevicePtr pairWatchByMagicCode(TaskEnvironment& env, const vyra::SimulatedWatchPtr& watch);

}
