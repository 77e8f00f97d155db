#pragma once

#include <string>

namespace vyra {

// Frameworks the programs load at run time rather than link. Every framework of the platform is present unless
// it was taken away (a test, or a launcher world without it); loading one that is not there writes the soft-link
// failure line with its path and answers NO. Thread-safe.
class RuntimeFramework {
public:
    static bool load(const std::string& frameworkPath);
    // Whether the framework is there, without logging.
    static bool isPresent(const std::string& frameworkPath);
    static void setAvailable(const std::string& frameworkPath, bool available);
    static void resetForTesting();
};

}
