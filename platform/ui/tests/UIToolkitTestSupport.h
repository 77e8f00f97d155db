#pragma once

// What the toolkit's suites share: the manual clock, a phone-sized window and controllers that record their
// lifecycle callbacks.

#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vyra::testing {

using Log = std::vector<std::string>;

// Records its lifecycle callbacks into a shared log.
class RecordingController : public vyra::ViewController {
public:
    RecordingController(std::string name, std::shared_ptr<Log> log)
        : m_name(std::move(name))
        , m_log(std::move(log))
    {
        setTitle(m_name);
    }
    void viewDidLoad() override { m_log->push_back(m_name + " didLoad"); }
    void viewWillAppear(bool) override { m_log->push_back(m_name + " willAppear"); }
    void viewDidAppear(bool) override { m_log->push_back(m_name + " didAppear"); }
    void viewWillDisappear(bool) override { m_log->push_back(m_name + " willDisappear"); }
    void viewDidDisappear(bool) override { m_log->push_back(m_name + " didDisappear"); }

private:
    std::string m_name;
    std::shared_ptr<Log> m_log;
};

class UIToolkitTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingController> make(const std::string& name)
    {
        return std::make_shared<RecordingController>(name, log);
    }
    // The log so far, emptied.
    Log take()
    {
        Log out = *log;
        log->clear();
        return out;
    }

    TaskEnvironment env;
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<vyra::Window> window = std::make_shared<vyra::Window>(vyra::Rect(0, 0, 320, 568));
};

}
