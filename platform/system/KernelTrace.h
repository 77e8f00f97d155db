#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace vyra {

// Kernel trace points: a code and four arguments per point, for performance tools. On this machine the
// points go to an in-memory recorder (the most recent kCapacity points), which tools and tests read.
class KernelTrace {
public:
    struct Point {
        uint32_t code = 0;
        uint64_t arguments[4] = { 0, 0, 0, 0 };
        double time = 0; // platform clock
        friend bool operator==(const Point& a, const Point& b)
        {
            return a.code == b.code && a.arguments[0] == b.arguments[0] && a.arguments[1] == b.arguments[1]
                && a.arguments[2] == b.arguments[2] && a.arguments[3] == b.arguments[3];
        }
    };
    static constexpr size_t kCapacity = 4096;

    static void point(uint32_t code, uint64_t a1 = 0, uint64_t a2 = 0, uint64_t a3 = 0, uint64_t a4 = 0);
    // Oldest first.
    static std::vector<Point> recordedPoints();
    static std::vector<uint32_t> recordedCodes();
    static void clear();
};

}
