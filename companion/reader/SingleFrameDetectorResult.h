#pragma once

// What one frame gave: whether a payload block reached the fountain decoder, and the scale the detect stage measured
// for it (Q13 as a float: 1.0 is 8192).
struct SingleFrameDetectorResult {
    bool detected { false };
    float value { 0 };
};
