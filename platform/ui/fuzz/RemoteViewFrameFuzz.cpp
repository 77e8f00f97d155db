// Frames of remote views, as an extension process (crashed, or hostile) may send them: a property list that
// should be a frame. Any input gives a frame or an error; a frame survives its own encoding and is shown by a
// remote view (its picture decoded, its elements laid out) without a crash.
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/ui/Image.h"
#include "platform/ui/RemoteViewController.h"

using namespace vyra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto value = PropertyListCodec::parse(Data(data, data + size));
    if (!value.ok() || !value->isDictionary())
        return 0;
    auto frame = RemoteViewFrame::decode(value->dictionary());
    if (!frame.ok())
        return 0;
    auto again = RemoteViewFrame::decode(frame->encode());
    VYRA_FUZZ_CHECK(again.ok());
    VYRA_FUZZ_CHECK(again->size == frame->size && again->png == frame->png && again->elements == frame->elements);
    auto view = std::make_shared<RemoteView>();
    view->setFrame(Rect(0, 0, 320, 480));
    view->displayFrame(*frame);
    VYRA_FUZZ_CHECK(view->subviews().size() == frame->elements.size());
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    RemoteViewFrame frame;
    frame.size = { 40, 30 };
    if (auto png = Image::solid(Color { 1, 0, 0, 1 }, frame.size)->pngData(); png.ok())
        frame.png = *png;
    frame.elements = { { "Finish", "finish", Rect(2, 2, 20, 10) }, { "", "sheet", Rect(-4, 0, 44, 30) } };
    std::vector<std::string> seeds;
    for (auto format : { PropertyListCodec::Format::Xml, PropertyListCodec::Format::Binary }) {
        if (auto bytes = PropertyListCodec::serialize(Value(frame.encode()), format); bytes.ok())
            seeds.push_back(fuzz::bytesText(*bytes));
    }
    return seeds;
}
