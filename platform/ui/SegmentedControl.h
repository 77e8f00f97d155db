/*
 * Declares a control that keeps its segments in one vector and the selection as a separate signed
 * index into it. Callers address segments by position, so inserting or removing one shifts the
 * positions of those behind it. Layout, hit testing, touch handling and drawing are methods over
 * that same state.
 */
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"

#include <string>
#include <vector>

namespace vyra {

// A row of segments, one selected; a tap on a segment selects it and sends value-changed.
class SegmentedControl : public Control {
public:
    // Lies outside the valid positions, which start at 0. Test for it before converting a
    // selection to size_t, where -1 would become a huge index.
    static constexpr long kNoSegment = -1;

    SegmentedControl();
    explicit SegmentedControl(std::vector<std::string> titles);
    std::string className() const override { return "SegmentedControl"; }

    size_t numberOfSegments() const { return m_segments.size(); }
    void insertSegmentWithTitle(std::string title, size_t index, bool animated = false);
    void insertSegmentWithImage(ImagePtr image, size_t index, bool animated = false);
    void removeSegmentAtIndex(size_t index, bool animated = false);
    void removeAllSegments();
    void setTitleForSegmentAtIndex(std::string title, size_t index);
    std::string titleForSegmentAtIndex(size_t index) const;
    void setImageForSegmentAtIndex(ImagePtr image, size_t index);
    ImagePtr imageForSegmentAtIndex(size_t index) const;
    void setEnabledForSegmentAtIndex(bool enabled, size_t index);
    bool isEnabledForSegmentAtIndex(size_t index) const;
    long selectedSegmentIndex() const { return m_selected; }
    void setSelectedSegmentIndex(long index);
    bool isMomentary() const { return m_momentary; }
    // Stores the flag and nothing else: the current selection stays as it is.
    void setMomentary(bool value) { m_momentary = value; }

    long segmentIndexAtPoint(Point point) const;
    Rect rectForSegmentAtIndex(size_t index) const;

    Size sizeThatFits(Size size) const override;
    void tapEndedInside(Point point) override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string screenTextLine() const override;

private:
    // Has room for a title and an image at once; a new segment starts enabled.
    struct Segment {
        std::string title;
        ImagePtr image;
        bool enabled = true;
    };
    std::vector<Segment> m_segments;
    long m_selected = kNoSegment;
    bool m_momentary = false;
};

}
