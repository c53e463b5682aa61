#pragma once
// What the console banner and the two quote screens are made of.

namespace tarnivello {

// The banner on the console.
inline constexpr char banner_title[] = "Tarnivello version 1.5";
inline constexpr char banner_author[] = "By Ostravelin";
// Exactly 31 characters: the maker's board and its (fictional) number.
inline constexpr char banner_maker[] = "The Velin Den BBS (212)555-0142";

}  // namespace tarnivello
