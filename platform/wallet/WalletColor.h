#pragma once

namespace vyra {

// A colour of a wallet pass (its drawing colour's components, 0...1).
struct WalletColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
    friend bool operator==(const WalletColor&, const WalletColor&) = default;
};

}
