#pragma once

#include "platform/launcher/LauncherCommands.h"
#include "platform/launcher/ScriptLine.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace vyra::launcher::testing {

// A window as the launcher tests drive it: a label "Shown" at the top; in the middle a label "Under" and a
// button "Cancel" (which counts its taps), and an opaque view "cover" over both, there until the test takes it
// away.
struct CoverStage {
    CoverStage()
    {
        window = std::make_shared<Window>(Rect { { 0, 0 }, { 375, 667 } });
        window->setBackgroundColor(Color::whiteColor());
        shown = std::make_shared<Label>(Rect { 20, 40, 335, 30 });
        shown->setText("Shown");
        under = std::make_shared<Label>(Rect { 20, 200, 335, 30 });
        under->setText("Under");
        button = Button::buttonWithType(ButtonType::System);
        button->setFrame({ 20, 300, 335, 44 });
        button->setTitle("Cancel");
        button->addAction([this](Control&) { ++taps; }, ControlEvents::kTouchUpInside);
        cover = std::make_shared<View>(Rect { 0, 150, 375, 250 });
        cover->setBackgroundColor(Color::black());
        cover->setAccessibilityIdentifier("cover");
        for (auto& view : std::initializer_list<std::shared_ptr<View>> { shown, under, button, cover })
            window->addSubview(view);
        window->makeKeyAndVisible();
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<Label> shown;
    std::shared_ptr<Label> under;
    std::shared_ptr<Button> button;
    std::shared_ptr<View> cover;
    int taps = 0;
};

// Runs script lines through the launcher's commands with a context of its own.
class CommandRunner {
public:
    CommandRunner(vyra::testing::UIDriver& driver, vyra::testing::TaskEnvironment& environment,
        std::filesystem::path screens = {})
        : context { driver, environment, [this](const std::string& text) { printed += text + "\n"; },
            [] { return Status::success(); }, {}, std::move(screens) }
    {
    }

    Status run(const std::string& text)
    {
        std::string error;
        auto line = ScriptLine::parse(text, 1, error);
        EXPECT_TRUE(line) << text << ": " << error;
        if (!line)
            return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, error);
        const auto* handler = LauncherCommands::find(line->command);
        EXPECT_NE(handler, nullptr) << text;
        if (!handler)
            return Error::withDescription(kPlatformErrorDomain, kErrorNotFound, "no command");
        return (*handler)(context, *line);
    }

    ScriptContext context;
    std::string printed;
};

// What the code under test writes to standard output and standard error, while the object lives.
class CapturedOutput {
public:
    CapturedOutput()
        : m_out(std::cout.rdbuf(m_outText.rdbuf()))
        , m_err(std::cerr.rdbuf(m_errText.rdbuf()))
    {
    }
    ~CapturedOutput()
    {
        std::cout.rdbuf(m_out);
        std::cerr.rdbuf(m_err);
    }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    std::string out() const { return m_outText.str(); }
    std::string err() const { return m_errText.str(); }

private:
    std::ostringstream m_outText;
    std::ostringstream m_errText;
    std::streambuf* m_out;
    std::streambuf* m_err;
};

}
