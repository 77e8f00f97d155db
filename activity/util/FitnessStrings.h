#pragma once

#include <string>

// Texts of the app's "Localizable" table; a key the table lacks reads as itself.
namespace FitnessStrings {
std::string localized(const std::string& key);
}
