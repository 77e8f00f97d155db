#pragma once

#include "platform/ui/Color.h"

#include <map>
#include <optional>
#include <string>

namespace vyra {

// The appearance defaults of the wallet service's views, set once by the app that hosts them (the companion
// app draws them in its own palette). Unset values leave the views' own colours.
class WalletAppearance {
public:
    enum class View { CardOptionCell, PassTableCell, LinkedAppView };
    struct LabelColors {
        std::optional<Color> mainLabel;
        std::optional<Color> subTextLabel;
        std::optional<Color> highlight;
    };

    static LabelColors labelColors(View view);
    static void setLabelColors(View view, LabelColors colors);
    // The normal-state title colour of the buttons inside the pass detail page.
    static std::optional<Color> detailPageButtonTitleColor();
    static void setDetailPageButtonTitleColor(Color color);
    // The colour of activity indicators inside the views of a class (by class name).
    static std::optional<Color> activityIndicatorColor(const std::string& containerClass);
    static void setActivityIndicatorColor(const std::string& containerClass, Color color);
    static void resetForTesting();
};

}
