#pragma once

#include <string>

namespace vyra {
class Button;
}

// Makes a button a translucent pill of at least `width` points with the title centred in it.
void brv_setTitlePillButtonWidth(vyra::Button& button, const std::string& title, double width);
