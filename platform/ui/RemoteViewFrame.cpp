/*
 * Captures a window as a picture plus a flat list of its labelled views, and converts such frames
 * to and from dictionaries. Capture renders the window and then walks its view tree. Encoding
 * writes the fields under fixed keys, and decoding reads the same keys back, refusing the whole
 * frame at the first field that is missing where required, of the wrong type or beyond its limit.
 */
#include "platform/ui/RemoteViewFrame.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace vyra {

namespace {

constexpr const char* kWidthKey = "Width";
constexpr const char* kHeightKey = "Height";
constexpr const char* kPictureKey = "PNG";
constexpr const char* kElementsKey = "Elements";
constexpr const char* kTextKey = "Text";
constexpr const char* kIdentifierKey = "Identifier";
constexpr const char* kXKey = "X";
constexpr const char* kYKey = "Y";

Error refuse(const std::string& why)
{
    return Error::withDescription(kPlatformErrorDomain, kErrorParse, "remote view frame: " + why);
}

// Null stands for a missing key, which lets callers tell absent from present but wrong.
const Value* field(const Dictionary& dictionary, const char* key)
{
    auto found = dictionary.find(key);
    return found == dictionary.end() ? nullptr : &found->second;
}

// A number of the frame: finite and within the largest extent (origins may lie left of or above the frame).
bool extentOf(const Dictionary& dictionary, const char* key, bool signedValue, double& out)
{
    const Value* value = field(dictionary, key);
    if (!value || !value->isNumber())
        return false;
    // Written before the range is checked, so the value counts only when the answer is true.
    out = value->toReal();
    return std::isfinite(out) && out <= RemoteViewFrame::kMaxExtent
        && (signedValue ? out >= -RemoteViewFrame::kMaxExtent : out >= 0);
}

bool textOf(const Dictionary& dictionary, const char* key, std::string& out)
{
    const Value* value = field(dictionary, key);
    // A missing text is accepted and leaves the output as it was; a present one must be a string
    // within the byte limit.
    if (!value)
        return true;
    if (!value->isString() || value->string().size() > RemoteViewFrame::kMaxTextBytes)
        return false;
    out = value->string();
    return true;
}

// Walks depth first and lists a parent before its subviews. The root stays the same through the
// recursion, as it is the coordinate space for the listed rectangles.
void collect(View& view, View& root, std::vector<RemoteViewElement>& elements)
{
    // Returning here drops the subviews too, so nothing below a hidden or fully transparent view
    // is listed.
    if (view.isHidden() || view.alpha() <= 0)
        return;
    // A button's title label is the button's text already.
    bool titleOfButton = dynamic_cast<const Button*>(view.superview().get()) != nullptr;
    // The accessibility label wins; a label's displayed text or a button's title is used only when
    // it is empty.
    std::string text = view.accessibilityLabel();
    if (auto* label = dynamic_cast<const Label*>(&view); label && text.empty() && !titleOfButton)
        text = label->displayedText();
    if (auto* button = dynamic_cast<const Button*>(&view); button && text.empty())
        text = button->currentTitle();
    // A view with an identifier is listed even without text. Past the element limit the walk goes
    // on but adds nothing, and the text is cut to the length that decode accepts.
    if ((!text.empty() || !view.accessibilityIdentifier().empty()) && elements.size() < RemoteViewFrame::kMaxElements)
        elements.push_back({ text.substr(0, RemoteViewFrame::kMaxTextBytes), view.accessibilityIdentifier(),
            view.convertRectToView(view.bounds(), &root) });
    for (const auto& subview : view.subviews())
        collect(*subview, root, elements);
}

}

Dictionary RemoteViewFrame::encode() const
{
    Array encoded;
    for (const auto& element : elements) {
        encoded.push_back(
            Value(Dictionary { { kTextKey, Value(element.text) }, { kIdentifierKey, Value(element.identifier) },
                { kXKey, Value(element.frame.origin.x) }, { kYKey, Value(element.frame.origin.y) },
                { kWidthKey, Value(element.frame.size.width) }, { kHeightKey, Value(element.frame.size.height) } }));
    }
    // The picture key is written even when there are no bytes, because decode refuses a frame
    // without it but accepts empty data.
    return Dictionary { { kWidthKey, Value(size.width) }, { kHeightKey, Value(size.height) },
        { kPictureKey, Value(png) }, { kElementsKey, Value(encoded) } };
}

Result<RemoteViewFrame> RemoteViewFrame::decode(const Dictionary& frame)
{
    RemoteViewFrame decoded;
    if (!extentOf(frame, kWidthKey, false, decoded.size.width)
        || !extentOf(frame, kHeightKey, false, decoded.size.height))
        return refuse("no size");
    const Value* picture = field(frame, kPictureKey);
    if (!picture || !picture->isData() || picture->data().size() > kMaxPictureBytes)
        return refuse("no picture");
    decoded.png = picture->data();
    const Value* elements = field(frame, kElementsKey);
    // The count is checked before the loop, so an oversized list is refused without building its
    // elements.
    if (!elements || !elements->isArray() || elements->array().size() > kMaxElements)
        return refuse("no elements");
    for (const auto& value : elements->array()) {
        if (!value.isDictionary())
            return refuse("an element is no dictionary");
        const auto& entry = value.dictionary();
        RemoteViewElement element;
        // X and Y may be negative for an element that starts left of or above the frame; width and
        // height may not.
        if (!textOf(entry, kTextKey, element.text) || !textOf(entry, kIdentifierKey, element.identifier)
            || !extentOf(entry, kXKey, true, element.frame.origin.x)
            || !extentOf(entry, kYKey, true, element.frame.origin.y)
            || !extentOf(entry, kWidthKey, false, element.frame.size.width)
            || !extentOf(entry, kHeightKey, false, element.frame.size.height))
            return refuse("a malformed element");
        decoded.elements.push_back(std::move(element));
    }
    return decoded;
}

RemoteViewFrame RemoteViewFrame::capture(Window& window)
{
    RemoteViewFrame frame;
    frame.size = window.bounds().size;
    // When rendering or PNG encoding fails, the picture stays empty and the elements are still
    // collected.
    if (auto image = ViewRenderer::renderImage(window, kPictureScale)) {
        if (auto png = image->pngData(); png.ok())
            frame.png = std::move(*png);
    }
    // The window is both start and root, so it can be listed itself and the rectangles are in its
    // coordinates.
    collect(window, window, frame.elements);
    return frame;
}

}
