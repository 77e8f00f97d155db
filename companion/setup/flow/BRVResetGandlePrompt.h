#pragma once

#include <memory>

namespace vyra {
class ViewController;
}

// The prompt of a page the user backs out of past a point of no return (the wrist choices, a created
// passcode): start over (the reset entry point with the user-reset event) or stay.
void BRVPresentResetGandlePrompt(const std::shared_ptr<vyra::ViewController>& presenter);
