// Numbers typed into the windows, read in the "C" locale with the conversion errors the operator sees
// when a text is not one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cvx {

// A decimal number, with an optional sign and exponent and blanks around it; nothing for any other text
// ("inf", "nan", "2,5" and "0x1F" included).
std::optional<double> TypedFloat(std::string_view text);
// A decimal integer with an optional sign and blanks around it, inside the 32-bit range.
std::optional<std::int32_t> TypedInteger(std::string_view text);

// "'<text>' is not a valid floating point value" and "'<text>' is not a valid integer value".
std::string NotAFloatMessage(std::string_view text);
std::string NotAnIntegerMessage(std::string_view text);

}  // namespace cvx
