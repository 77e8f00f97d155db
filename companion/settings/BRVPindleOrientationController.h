#pragma once

#include <string>

// The orientation pane's shared reading: which wrist the watch is worn on.
class BRVPindleOrientationController {
public:
    // "RIGHT_HAND" or "LEFT_HAND" of the table "PindleOrientation", from `wornOnRightArm` in "com.quelm.vesk".
    static std::string wristChoice();
};
