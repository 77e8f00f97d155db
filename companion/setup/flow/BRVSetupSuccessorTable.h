#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Which page follows a finished page, by exact class name (a subclass is looked up under its own name).
class BRVSetupSuccessorTable {
public:
    static std::optional<std::string> successorOfClass(const std::string& className);
    static const std::vector<std::pair<std::string, std::string>>& entries();
};
