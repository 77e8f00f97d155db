#pragma once

#include <string>
#include <vector>

namespace vyra {

// The health store's log: levelled lines (3 = error) to the console log, the recent ones kept for tests.
class HealthLog {
public:
    static void log(int level, const std::string& text);
    static std::vector<std::string> recentLines();
    static void clearRecentLines();
};

}
