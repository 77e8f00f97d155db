#pragma once

#include <string>

namespace vyra {

// What crash and hang reports say about the system they were taken on.
class CrashLogSupport {
public:
    // "<ProductName> <ProductVersion> (<ProductBuildVersion>)", from the device's system version.
    static std::string systemVersionText();

    // From the kernel's own identification (uname).
    struct KernelFacts {
        std::string machine; // "x86_64"
        std::string version; // "<release> <version>", as the kernel tells them
    };
    static KernelFacts kernelFacts();

    // Whether this device keeps the kernel's background tracing on for hang reports: internal installs do.
    static bool isHangTracingEnabled();
};

}
