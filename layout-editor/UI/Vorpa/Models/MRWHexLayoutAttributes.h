#pragma once

// What a layout says about one cell: where its icon's centre lies in field coordinates and how large the
// icon is, in points. `extra` is carried unchanged by every user; no layout sets it.
struct MRWHexLayoutAttributes {
    float x = 0;
    float y = 0;
    float diameter = 0;
    float extra = 0;

    friend bool operator==(const MRWHexLayoutAttributes&, const MRWHexLayoutAttributes&) = default;
};
