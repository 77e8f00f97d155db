/*
 * Answers what device the program runs on and passes on changes of the way it is held. Kind and
 * version come from DeviceInfo, while the orientation is the one piece of state kept here, in the
 * single shared instance that currentDevice() hands out.
 */
#include "platform/ui/Device.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/Application.h"

namespace vyra {

std::shared_ptr<Device> Device::currentDevice()
{
    static auto device = std::make_shared<Device>();
    return device;
}

DeviceKind Device::kind() const
{
    std::string deviceClass = DeviceInfo::deviceClass();
    if (deviceClass == "Phone")
        return DeviceKind::Phone;
    if (deviceClass == "Tablet")
        return DeviceKind::Tablet;
    return DeviceKind::Unspecified;
}

UserInterfaceIdiom Device::userInterfaceIdiom() const
{
    return kind() == DeviceKind::Tablet ? UserInterfaceIdiom::Pad : UserInterfaceIdiom::Phone;
}

std::string Device::systemVersion() const
{
    return DeviceInfo::productVersion();
}

void Device::setOrientation(DeviceOrientation orientation)
{
    if (orientation == m_orientation)
        return;
    // Stored before anyone is told, so observers and then the application already read the new
    // orientation. Setting the same value again tells nobody.
    m_orientation = orientation;
    auto keep = shared_from_this();
    EventCenter::defaultCenter().post(kDeviceOrientationDidChangeNotification, keep);
    if (auto app = Application::shared())
        app->deviceOrientationDidChange(orientation);
}

InterfaceOrientation Device::interfaceOrientationFor(DeviceOrientation orientation)
{
    switch (orientation) {
    case DeviceOrientation::Portrait:
        return InterfaceOrientation::Portrait;
    case DeviceOrientation::PortraitUpsideDown:
        return InterfaceOrientation::PortraitUpsideDown;
    case DeviceOrientation::LandscapeLeft:
        return InterfaceOrientation::LandscapeLeft;
    case DeviceOrientation::LandscapeRight:
        return InterfaceOrientation::LandscapeRight;
    // Unknown, face up and face down say nothing about which edge is on top.
    default:
        return InterfaceOrientation::Unknown;
    }
}

}
