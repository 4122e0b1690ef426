#pragma once
// Numbers written as text, the same way everywhere in the program.

#include <string>

namespace morvantix::numbers {

// Shortest text that reads back as the same double, in positional notation (never an exponent):
// 0.1 -> "0.1", 1e21 -> "1000000000000000000000", 1.0 -> "1", -0.0 -> "-0";
// NaN -> "NaN", infinities -> "inf" and "-inf".
std::string format_f64(double value);
void append_f64(std::string& out, double value);

// The same for a float: the shortest digits that read back as the same float (0.1f -> "0.1").
std::string format_f32(float value);

// As format_f64, but a finite whole number keeps a decimal point: 1.0 -> "1.0", 12.5 -> "12.5".
std::string format_f64_with_point(double value);

// Fixed number of decimals, correctly rounded (ties to even on exact halves): (2.345, 2) -> "2.35"
// when the double is above the half. NaN -> "NaN", infinities -> "inf" and "-inf".
std::string format_fixed(double value, int decimals);
// As format_fixed, but a value that rounds to zero is written without a sign: (-0.001, 2) -> "0.00".
std::string format_fixed_unsigned_zero(double value, int decimals);

// format_fixed with the decimals a magnitude deserves: none from 1000, one from 10, two from 1,
// else four (12345.6 -> "12346", 0.012345 -> "0.0123").
std::string format_magnitude(double value);

}  // namespace morvantix::numbers
