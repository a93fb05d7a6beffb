#include "engine/Arinc429Word.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/FormatText.h"
#include "engine/NumberText.h"

namespace cvx {

namespace {

constexpr const char* kTooLarge19 =
    "The entered data is too large for 19-bits, The data will be truncated and may not be what you desired.";
constexpr const char* kTooLarge32 =
    "The entered data is too large for 32-bits, The data will be truncated and may not be what you desired.";
constexpr const char* kNotBinary = "The entered data is not binary, The field will be returned to 0. Please Try again";
constexpr const char* kNotHex =
    "The entered data is not hexadecimal, The field will be returned to 0. Please Try again";

char* Append(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* WriteTwoBits(char* out, std::uint32_t word, int low) { return WriteBits(out, word, low + 1, 2, true); }

std::string BitsText(std::uint32_t value, int first, int count, bool msbFirst) {
  char text[32];
  return std::string(text, WriteBits(text, value, first, count, msbFirst));
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A hexadecimal number after leading blanks, with an optional "0x"; whatever follows its digits (an "h")
// is not read. Its low 32 bits, and whether the whole number is above the 19-bit field.
struct HexNumber {
  bool found = false;
  std::uint32_t low32 = 0;
  bool above19Bits = false;
};

HexNumber ReadHexNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      HexDigitValue(text[i + 2]) >= 0) {
    i += 2;
  }
  HexNumber number;
  // Held just above the field's range, so a long text cannot overflow it.
  std::uint32_t capped = 0;
  for (; i < text.size() && HexDigitValue(text[i]) >= 0; ++i) {
    const auto digit = static_cast<std::uint32_t>(HexDigitValue(text[i]));
    number.found = true;
    number.low32 = number.low32 << 4 | digit;
    capped = std::min<std::uint32_t>(capped << 4 | digit, kA429FieldMask + 1);
  }
  number.above19Bits = capped > kA429FieldMask;
  return number;
}

std::string_view FirstToken(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  std::size_t end = start;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  return text.substr(start, end - start);
}

bool AllBinary(std::string_view digits, std::size_t count) {
  return digits.size() >= count && std::all_of(digits.begin(), digits.begin() + static_cast<std::ptrdiff_t>(count),
                                               [](char c) { return c == '0' || c == '1'; });
}

// A token of count digits and an optional "b": longer ones are cut to their digits with the message.
bool TooLong(std::string_view token, std::size_t count) {
  return token.size() > count + 1 || (token.size() == count + 1 && token[count] != 'b');
}

Arinc429FieldText ReadHexField(std::string_view text, bool whole, bool reversed) {
  Arinc429FieldText result;
  const HexNumber number = ReadHexNumber(text);
  if (!number.found) {
    result.messages.push_back(kNotHex);
    return result;
  }
  if (whole) {
    result.field = Arinc429DataField(number.low32);
    return result;
  }
  if (number.above19Bits) result.messages.push_back(kTooLarge19);
  const std::uint32_t value = number.low32 & kA429FieldMask;
  result.field = reversed ? ReversedArinc429Field(value) : value;
  return result;
}

Arinc429FieldText ReadBinary19Field(std::string_view text, bool lsFirst) {
  Arinc429FieldText result;
  const std::string_view token = FirstToken(text);
  if (TooLong(token, kA429FieldBits)) result.messages.push_back(kTooLarge19);
  if (!AllBinary(token, kA429FieldBits)) {
    result.messages.push_back(kNotBinary);
    return result;
  }
  for (std::uint32_t k = 0; k < kA429FieldBits; ++k) {
    if (token[k] == '1') result.field |= 1u << (lsFirst ? k : kA429FieldBits - 1 - k);
  }
  return result;
}

// Characters 3..21 are word bits 28..10, the data field's bits 18..0.
Arinc429FieldText ReadBinary32Field(std::string_view text) {
  Arinc429FieldText result;
  const std::string_view token = FirstToken(text);
  if (TooLong(token, 32)) result.messages.push_back(kTooLarge32);
  if (!AllBinary(token, 32)) {
    result.messages.push_back(kNotBinary);
    return result;
  }
  for (std::uint32_t c = 3; c <= 21; ++c) {
    if (token[c] == '1') result.field |= 1u << (21 - c);
  }
  return result;
}

}  // namespace

std::string_view Arinc429KindName(std::int32_t kind) {
  constexpr std::string_view kNames[] = {"HEX19LS", "HEX19MS", "HEX32", "BIN19LS", "BIN19MS", "BINARY32", "ENG"};
  return (kind >= kA429Hex19Ls && kind <= kA429Eng) ? kNames[kind - kA429Hex19Ls] : std::string_view();
}

std::uint32_t ReversedArinc429Field(std::uint32_t field) {
  std::uint32_t reversed = 0;
  for (std::uint32_t bit = 0; bit < kA429FieldBits; ++bit) {
    reversed |= ((field >> bit) & 1u) << (kA429FieldBits - 1 - bit);
  }
  return reversed;
}

std::uint32_t BitParity(std::uint32_t word) { return static_cast<std::uint32_t>(std::popcount(word) & 1); }

std::uint32_t WithArinc429Parity(std::uint32_t word, Arinc429Parity parity) {
  const std::uint32_t others = BitParity(word & 0x7FFFFFFFu);
  const bool set = (parity == Arinc429Parity::Odd) ? others == 0 : others == 1;
  return set ? (word | 0x80000000u) : (word & 0x7FFFFFFFu);
}

Arinc429Parity ParityOfArinc429Word(std::uint32_t word) {
  return BitParity(word) == 1 ? Arinc429Parity::Odd : Arinc429Parity::Even;
}

std::string FormatArinc429Word(std::uint32_t word, std::int32_t kind) {
  const std::uint32_t field = Arinc429DataField(word);
  switch (kind) {
    case kA429Hex19Ls: return FormatText(" %05Xh ", ReversedArinc429Field(field));
    case kA429Hex19Ms: return FormatText(" %05Xh ", field);
    case kA429Hex32: return FormatText(" %08Xh  ", word);
    case kA429Bin19Ls: return "  " + BitsText(field, 0, kA429FieldBits, false) + "b  ";
    case kA429Bin19Ms: return " " + BitsText(field, kA429FieldBits - 1, kA429FieldBits, true) + "b ";
    case kA429Binary32: return " " + BitsText(word, 31, 32, true) + "b ";
    case kA429Eng: return FormatText(" %08Xh ", word);
    default: return {};
  }
}

char* WriteArinc429CellText(char* out, std::uint32_t word, std::int32_t kind, std::uint32_t& slotValue) {
  const std::uint32_t field = Arinc429DataField(word);
  out = WriteOctal(out, Arinc429Label(word), 3);
  out = Append(out, "  ");
  out = WriteTwoBits(out, word, 8);
  out = Append(out, "  ");
  switch (kind) {
    case kA429Hex19Ls:
      slotValue = ReversedArinc429Field(field);
      out = Append(WriteHex(out, slotValue, 5, true), "h   ");
      break;
    case kA429Hex19Ms:
      slotValue = field;
      out = Append(WriteHex(out, slotValue, 5, true), "h   ");
      break;
    case kA429Bin19Ls:
      slotValue = ReversedArinc429Field(field);
      out = Append(WriteBits(out, field, 0, kA429FieldBits, false), "   ");
      break;
    case kA429Bin19Ms:
      slotValue = field;
      out = Append(WriteBits(out, field, kA429FieldBits - 1, kA429FieldBits, true), "   ");
      break;
    case kA429Binary32:
      slotValue = word;
      out = Append(WriteBits(out, word, 31, 32, true), "   ");
      break;
    default:  // HEX32 and kinds without a text of their own
      slotValue = word;
      out = Append(WriteHex(out, word, 8, true), "h  ");
      break;
  }
  out = WriteTwoBits(out, word, 29);
  *out++ = ' ';
  *out++ = (word >> 31) ? '1' : '0';
  *out++ = ' ';
  return out;
}

Arinc429FieldText ReadArinc429FieldText(std::string_view text, std::int32_t kind) {
  switch (kind) {
    case kA429Hex19Ls: return ReadHexField(text, false, true);
    case kA429Hex19Ms: return ReadHexField(text, false, false);
    case kA429Hex32:
    case kA429Eng: return ReadHexField(text, true, false);
    case kA429Bin19Ls: return ReadBinary19Field(text, true);
    case kA429Bin19Ms: return ReadBinary19Field(text, false);
    case kA429Binary32: return ReadBinary32Field(text);
    default: return {};
  }
}

}  // namespace cvx
