#pragma once
// What the console banner and the two quote screens are made of: their
// fixed texts and the code page 437 box-drawing bytes.
#include <cstddef>

#include "services/text.hpp"

namespace tarnivello {

// The banner on the console.
inline constexpr char banner_title[] = "Tarnivello version 1.5";
inline constexpr char banner_author[] = "By Ostravelin";
// Exactly 31 characters: the maker's board and its (fictional) number.
inline constexpr char banner_maker[] = "The Velin Den BBS (212)555-0142";

// Box drawing in code page 437.
inline constexpr char box_top_left = '\xD5';      // 213 ╒
inline constexpr char box_top_right = '\xB8';     // 184 ╕
inline constexpr char box_bottom_left = '\xD4';   // 212 ╘
inline constexpr char box_bottom_right = '\xBE';  // 190 ╛
inline constexpr char double_rule = '\xCD';       // 205 ═
inline constexpr char single_rule = '\xC4';       // 196 ─
inline constexpr char vertical = '\xB3';          // 179 │
inline constexpr char key_corner = '\xD9';        // 217 ┘

// The screens' texts: the title in the box (the author under it is the
// banner's), and the closing line "Press (<─┘) To Continue ", the key sign
// between its two pieces. The closing line ends with the byte 1.
inline constexpr char screen_title[] = "Tarnivello! v1.5";
inline constexpr char press_text[] = "Press (";
inline constexpr char key_sign[] = {'<', single_rule, key_corner, '\0'};
inline constexpr char continue_text[] = ") To Continue ";
inline constexpr int closing_byte = 1;

// The box stands this many columns in from the left on both screens.
inline constexpr int box_indent = 21;

inline Text repeat(int count, char byte) { return Text(static_cast<std::size_t>(count), byte); }

}  // namespace tarnivello
