#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"

#include <string>
#include <vector>

namespace vyra {

class Window;

// One frame of a view drawn in another process (an extension's remote view): the picture and, for whatever
// reads or taps the screen, the elements on it with their texts and places. Frames cross a process boundary, so
// decoding one checks every field and its size.
//
//   auto frame = RemoteViewFrame::capture(*window);            // in the extension
//   connection.send(frame.encode());
//   auto received = RemoteViewFrame::decode(message);           // in the host: an error for anything malformed
struct RemoteViewElement {
    std::string text;
    std::string identifier;
    // In the frame's coordinates.
    Rect frame;
    bool operator==(const RemoteViewElement&) const = default;
};

struct RemoteViewFrame {
    static constexpr size_t kMaxPictureBytes = 32 * 1024 * 1024;
    static constexpr size_t kMaxElements = 4096;
    static constexpr size_t kMaxTextBytes = 4096;
    static constexpr double kMaxExtent = 16384;
    // Pixels per point of a captured picture (the screens' own scale); the host draws it into its view's bounds.
    static constexpr double kPictureScale = 2;

    Size size;
    // PNG bytes; empty for a frame without picture.
    Data png;
    std::vector<RemoteViewElement> elements;

    Dictionary encode() const;
    static Result<RemoteViewFrame> decode(const Dictionary& frame);

    // What the window shows now: its picture and every visible view with a text or identifier.
    static RemoteViewFrame capture(Window& window);
};

}
