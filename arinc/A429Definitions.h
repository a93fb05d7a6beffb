// The definitions sheet of the ARINC-429 recording converter: per label and equipment ID the bit fields
// of a word, read from a workbook's "Sheet1", indexed by label, and each field's value as the CSV shows it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "engine/NumberText.h"

namespace cvx {

enum class A429FieldType : std::uint8_t { Binary = 0, Unsigned = 1, Bcd = 2, Discrete = 3 };

struct A429LabelDefinition {
  A429FieldType type = A429FieldType::Binary;
  bool enabled = false;
  // 1 is the word's least significant bit. Kept as read: bits past 32 are cut when the field is taken.
  std::int32_t startBit = 0;
  std::int32_t stopBit = 0;
  std::uint8_t label = 0;
  double resolution = 0.0;
  // Windows-1252, without commas or line breaks, so that they cannot split a CSV line.
  char units[32] = {};
  char name[64] = {};
};

// The enabled definitions of one receive channel by label, each label's in sheet order.
class A429ChannelDefinitions {
 public:
  void Clear();
  void Add(const A429LabelDefinition& definition);
  std::span<const A429LabelDefinition> ForLabel(std::uint8_t label) const { return byLabel_[label]; }
  std::size_t Count() const { return count_; }

 private:
  std::array<std::vector<A429LabelDefinition>, 256> byLabel_;
  std::size_t count_ = 0;
};

enum class A429DefinitionsLoad {
  Loaded,
  CannotOpen,     // not a .xls or .xlsx file, or it could not be read
  QueryFailed,    // "Error opening configuration file query."
  StartAfterStop  // "Start bit is greater than End bit."
};

// Rebuilds definitions from the rows of "Sheet1" whose EQUIP_ID equals equipmentId in its low 16 bits.
// A row's label cell that cannot be read takes the label of the row before it; a row without EQUIP_ID is
// skipped. Rows whose texts, bits or type are missing, or whose type is unknown, are never used.
A429DefinitionsLoad LoadDefinitions(const std::string& path, std::uint32_t equipmentId,
                                    A429ChannelDefinitions& definitions);

// The decimal value of packed BCD digits, one per 4 bits, least significant in bits 3-0. Pairs of digits,
// then pairs of those and so on, each step for all the pairs at once; exact for any digit of 0..15, as the
// sum of each digit times its power of ten.
inline std::uint32_t BcdToInt(std::uint32_t bcd) {
  const std::uint32_t tens = (bcd & 0x0F0F0F0F) + ((bcd >> 4) & 0x0F0F0F0F) * 10;
  const std::uint32_t hundreds = (tens & 0x00FF00FF) + ((tens >> 8) & 0x00FF00FF) * 100;
  return (hundreds & 0xFFFF) + (hundreds >> 16) * 10000;
}

// Writes the field's value as the decoded CSV line carries it, with its ", " after it, and returns the
// end. Needs kA429ValueTextMax bytes at out.
inline constexpr std::size_t kA429ValueTextMax = 400;
char* WriteA429FieldValue(char* out, const A429LabelDefinition& definition, std::uint32_t word);

// A definition's field and the form of its value, worked out once for the lines of a whole conversion.
class A429FieldValue {
 public:
  explicit A429FieldValue(const A429LabelDefinition& definition);
  // As WriteA429FieldValue. Inline, in the loop of a conversion's decoded lines, of which it is a part.
  char* Write(char* out, std::uint32_t word) const {
    const std::uint32_t bits = (word >> shift_) & mask_;
    switch (type_) {
      case A429FieldType::Discrete:
        std::memcpy(out, "0b", 2);
        out = WriteBitsInRoom(out + 2, bits, width_);
        break;
      case A429FieldType::Binary: {
        const bool negative = (word & signBit_) != 0 && width_ < 32;
        out = WriteNumber(out, static_cast<std::int32_t>(negative ? bits | ~((1u << width_) - 1) : bits));
        break;
      }
      case A429FieldType::Unsigned:
        out = WriteNumber(out, bits);
        break;
      case A429FieldType::Bcd:
        out = WriteNumber(out, BcdToInt(bits));
        break;
    }
    std::memcpy(out, ", ", 2);
    return out + 2;
  }

 private:
  // The field itself, the field times a whole resolution, or the product's fixed-point text.
  enum class Number : std::uint8_t { Field, WholeProduct, Fixed };

  char* WriteNumber(char* out, std::int64_t field) const {
    switch (number_) {
      case Number::Field: return WriteDecimalInRoom(out, field);
      case Number::WholeProduct: return WriteDecimalInRoom(out, field * wholeResolution_);
      case Number::Fixed: break;
    }
    return WriteFixedInRoom(out, static_cast<double>(field) * resolution_, precision_);
  }

  A429FieldType type_;
  Number number_ = Number::Field;
  int precision_ = 0;
  int shift_ = 0;
  int width_ = 0;
  std::uint32_t mask_ = 0;
  // The word's stop bit, which makes a binary field negative; none past bit 32.
  std::uint32_t signBit_ = 0;
  std::int64_t wholeResolution_ = 0;
  double resolution_ = 0.0;
};

}  // namespace cvx
