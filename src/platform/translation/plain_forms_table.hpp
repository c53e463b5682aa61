#pragma once
// The table of plain forms as tools/plain_forms.py writes it from the
// Unicode character database (plain_forms_table.cpp); read through
// plain_forms.hpp.
#include <cstddef>
#include <cstdint>

namespace tarnivello::platform::plain_forms_table {

// The characters first to first + span, sorted and apart, each written
// as the `length` bytes of `text` from `offset`; with the step flag, a
// one-byte form that counts up from first. Eight bytes an entry.
struct Entry {
  std::uint32_t first : 21;
  std::uint32_t span : 11;
  std::uint16_t offset;
  std::uint8_t length;
  std::uint8_t flags;
};

// A Greek letter that, standing alone, is written as this code page 437
// sign (π, Σ, µ): sorted by code.
struct Sign {
  char32_t code;
  std::uint8_t byte;
};

// A letter of the code page made of a letter of it and a combining mark
// (é of e and U+0301): sorted by mark, then base.
struct Composition {
  char32_t mark;
  std::uint8_t base;
  std::uint8_t composed;
};

extern const char text[];
extern const Entry entries[];
extern const std::size_t entry_count;
extern const Sign signs[];
extern const std::size_t sign_count;
extern const Composition compositions[];
extern const std::size_t composition_count;

}  // namespace tarnivello::platform::plain_forms_table
