#pragma once

#include "signin/Mobile/Common/Sources/ZRMFactoryProtocol.h"

#include <memory>

// The process's default factory: the engine that registered itself last, held without being kept alive (an
// engine that goes away leaves none).
class ZRMFactory {
public:
    static std::shared_ptr<ZRMFactoryProtocol> defaultFactory();
    static void setDefaultFactory(std::weak_ptr<ZRMFactoryProtocol> factory);
    // Whether the dialogs take their newer look: the default factory's system information, else this device's.
    static bool isRunningOnModernMobileSystem();
};
