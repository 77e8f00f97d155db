#include "plugins/Wistoria/HPRFWistoriaPickers.h"

using namespace vyra;

namespace {

// Views thinner than a point and wider than one are the pickers' hairlines.
void recolourHairlines(View& view)
{
    for (auto& subview : view.subviews()) {
        auto frame = subview->frame();
        if (frame.size.height < 1 && frame.size.width > 1)
            subview->setBackgroundColor(Color::rgb255(38, 38, 38));
        recolourHairlines(*subview);
    }
}

}

void _HPRFWistoriaDatePicker::layoutSubviews()
{
    DatePicker::layoutSubviews();
    recolourHairlines(*this);
}

void _HPRFWistoriaPickerView::layoutSubviews()
{
    PickerView::layoutSubviews();
    recolourHairlines(*this);
}
