#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {
class ViewController;
}

// The about page of an opt-in page: title, header glyph, header text, bullets and footer, every text a key of
// the "OptinDescriptions" table; presented from `presenter`.
void BRVPresentOptinAboutPage(const std::shared_ptr<vyra::ViewController>& presenter, const std::string& titleKey,
    const std::string& glyphName, const std::string& headerKey, std::vector<std::string> bulletKeys = {},
    std::optional<std::string> footerKey = std::nullopt);
