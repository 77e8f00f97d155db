#pragma once

namespace vyra {

// What the phone's mail app does when told that another program changed the include-mail choice in the watch
// mail domain: it pushes that key to the watch. This machine has no phone mail app, so the launcher and the
// tests install this stand-in in the process.
class PhoneMailAppStandIn {
public:
    static void install();
    static void uninstall();
};

}
