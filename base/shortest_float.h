#pragma once

#include <cstddef>

namespace veldmark {

// The room WriteShortest needs: the longest text is 14 characters ("-1.2345678e-38"), but it
// writes its digits in fixed steps that may reach 18 bytes past `at`, beyond the end it returns.
inline constexpr size_t kShortestFloatRoom = 24;

// Writes at `at` the bytes std::to_chars(at, at + kShortestFloatRoom, value) writes: the fewest
// digits that read back to `value`, in fixed or scientific notation, whichever is shorter (fixed
// on a tie), "inf", "-inf", "nan" or "-nan" for what is not finite. Returns the end of the text.
// The digits come from fmt's Dragonbox, which is faster than libstdc++'s Ryu.
char* WriteShortest(char* at, float value);

}  // namespace veldmark
