#pragma once

namespace ui {

// value * toPPI / fromPPI to the nearest integer, halves to the even neighbour, in exact
// integer arithmetic.
int ScaleToPPI(int value, int toPPI, int fromPPI);

} // namespace ui
