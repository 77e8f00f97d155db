#pragma once

#include "platform/wallet/WalletColor.h"

#include <cstdint>
#include <optional>

namespace vyra {

// How a pass is drawn: its colours, the images it shows and its style.
struct WalletPassDisplayProfile {
    // The style whose default colours are grey and white.
    static constexpr int64_t kGreyStyle = 6;

    std::optional<WalletColor> backgroundColor;
    std::optional<WalletColor> foregroundColor;
    std::optional<WalletColor> labelColor;
    std::optional<WalletColor> stripColor;
    bool showsBackgroundImage = false;
    bool showsStripImage = false;
    int64_t passStyle = 0;
};

// The summary of a pass that lists show: its colours, whether it has a background image, its style.
struct WalletPassDescription {
    std::optional<WalletColor> backgroundColor;
    std::optional<WalletColor> foregroundColor;
    std::optional<WalletColor> labelColor;
    bool hasBackgroundImage = false;
    int64_t passStyle = 0;
};

}
