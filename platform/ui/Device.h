#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/TraitCollection.h"

#include <memory>
#include <string>

namespace vyra {

// Posted on the default EventCenter with the device as object when its orientation changes.
inline constexpr const char* kDeviceOrientationDidChangeNotification = "DeviceOrientationDidChangeNotification";

enum class DeviceOrientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, FaceUp, FaceDown };
// What the device says it is (DeviceInfo's device class): a device that does not say counts as a phone wherever
// a size depends on the kind.
enum class DeviceKind { Phone, Tablet, Unspecified };

// The device the program runs on: its kind and system version (from DeviceInfo, read on each query) and the
// orientation it is held in (the launcher's "rotate" line and tests turn it). When the orientation changes the
// application turns its interface to match, if the front controller and the app allow it.
class Device : public Object {
public:
    static std::shared_ptr<Device> currentDevice();
    std::string className() const override { return "Device"; }

    DeviceKind kind() const;
    // Pad for a tablet, Phone otherwise (an untold kind too).
    UserInterfaceIdiom userInterfaceIdiom() const;
    std::string systemVersion() const;

    DeviceOrientation orientation() const { return m_orientation; }
    // Posts the did-change notice when the orientation changes, then lets the application follow.
    void setOrientation(DeviceOrientation orientation);
    // The interface orientation a device orientation shows; Unknown for the flat and unknown ones.
    static InterfaceOrientation interfaceOrientationFor(DeviceOrientation orientation);

private:
    DeviceOrientation m_orientation = DeviceOrientation::Portrait;
};

}
