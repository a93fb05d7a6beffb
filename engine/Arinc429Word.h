// An ARINC-429 word as the system holds it: its fields, its parity, its seven display kinds as text and
// the operator's text in each kind read back into the data field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cvx {

// Display kinds: 100 plus the index of the "Display Units" choice.
inline constexpr std::int32_t kA429Hex19Ls = 100;
inline constexpr std::int32_t kA429Hex19Ms = 101;
inline constexpr std::int32_t kA429Hex32 = 102;
inline constexpr std::int32_t kA429Bin19Ls = 103;
inline constexpr std::int32_t kA429Bin19Ms = 104;
inline constexpr std::int32_t kA429Binary32 = 105;
inline constexpr std::int32_t kA429Eng = 106;

// The kind's name ("HEX19LS" .. "ENG"), empty for a code outside 100..106.
std::string_view Arinc429KindName(std::int32_t kind);

// Bits 0-7 label, 8-9 SDI, 10-28 data field, 29-30 SSM, 31 parity.
inline constexpr std::uint32_t kA429FieldMask = 0x7FFFF;
inline constexpr std::uint32_t kA429FieldBits = 19;
inline constexpr std::uint32_t Arinc429Label(std::uint32_t word) { return word & 0xFF; }
inline constexpr std::uint32_t Arinc429DataField(std::uint32_t word) { return (word >> 10) & kA429FieldMask; }
inline constexpr std::uint32_t Arinc429WithDataField(std::uint32_t word, std::uint32_t field) {
  return (word & ~(kA429FieldMask << 10)) | ((field & kA429FieldMask) << 10);
}
// The 19 bits of a field in reverse order: bit i becomes bit 18 - i (its own inverse).
std::uint32_t ReversedArinc429Field(std::uint32_t field);

// 1 when the word has an odd number of set bits, else 0.
std::uint32_t BitParity(std::uint32_t word);

enum class Arinc429Parity { Odd = 0, Even = 1 };
// Bit 31 set by the parity over bits 0-30: ODD sets it when they hold an even number of ones, EVEN when
// an odd number, so the whole word then has an odd or even count.
std::uint32_t WithArinc429Parity(std::uint32_t word, Arinc429Parity parity);
// The parity the word's own bit 31 gives it: ODD when the whole word holds an odd number of ones.
Arinc429Parity ParityOfArinc429Word(std::uint32_t word);

// The word as the interactive window shows it in a kind (" %05Xh ", "  <19 bits>b  ", ...); empty for a
// kind outside 100..106.
std::string FormatArinc429Word(std::uint32_t word, std::int32_t kind);

// The text of a channel-grid value cell: label, SDI, the data in the kind, SSM and parity
// ("132  00  00003h   11 0 "); kinds without a text of their own show HEX32. slotValue receives the
// value the entry's shared-memory slot carries. Writes at most 49 characters and no NUL; returns the end.
char* WriteArinc429CellText(char* out, std::uint32_t word, std::int32_t kind, std::uint32_t& slotValue);

// The operator's text in a kind read back: the data field, and the messages to show (in order) when the
// text was too long or not what the kind takes; the field is then the truncated value or 0.
struct Arinc429FieldText {
  std::uint32_t field = 0;
  std::vector<std::string> messages;
};
Arinc429FieldText ReadArinc429FieldText(std::string_view text, std::int32_t kind);

// The caption of those messages.
inline constexpr const char* kArinc429MessageCaption = "Corvexanth A429 Parameter Processing";

}  // namespace cvx
