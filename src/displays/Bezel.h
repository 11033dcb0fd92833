#pragma once

namespace lunessa {

// The width of a display's frame in points: `horizontal` at the left and right
// edges, `vertical` at the top and bottom edges.
struct Bezel {
    double horizontal = 0;
    double vertical = 0;

    bool operator==(const Bezel&) const = default;
};

} // namespace lunessa
