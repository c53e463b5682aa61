/*
 * Feeds raw terminal bytes into a KeyDecoder and compares the keys that come out. The first three
 * tests go through decode(), which feeds a whole string before asking for any key, so they check
 * what the bytes mean and in which order. The last two drive a decoder by hand, because they
 * depend on what next() gives between feeds. Most also check empty(), since bytes left inside
 * would spoil the keys that follow.
 */
#include "platform/key_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnivello::platform {
namespace {

// All keys that the bytes give, the short wait for an ESC passed at the end.
std::vector<Key> decode(const std::string& bytes) {
  // A fresh decoder for each call, so a failing case leaves no bytes behind for the next one.
  KeyDecoder decoder;
  // Where char is signed, "\xb3" is -77; the cast makes it 179, the value the table expects.
  for (char c : bytes) decoder.feed(static_cast<std::uint8_t>(c));
  std::vector<Key> keys;
  while (auto key = decoder.next(true)) keys.push_back(*key);
  // Leftover bytes fail the test even when the keys match. It has to be EXPECT: gtest's ASSERT
  // macros return without a value, which a function returning a vector cannot do.
  EXPECT_TRUE(decoder.empty());
  return keys;
}

Key alt(char c) { return Key{KeyName::alt_key, static_cast<std::uint8_t>(c), 0, Modifier::alt}; }

struct Case {
  // A std::string, not a char pointer, so that a case can hold a zero byte; the literal "\0" would
  // convert to an empty string, hence std::string(1, '\0') in the table.
  std::string bytes;
  Key key;
};

TEST(KeyDecoder, EachSequenceGivesItsKey) {
  using N = KeyName;
  using M = Modifier;
  // A hex escape takes every hex digit after it, so "\x1b7" would be one escape; ESC followed by 7
  // has to be written as two literals, "\x1b" "7".
  const Case cases[] = {
      // plain bytes
      {"a", Key::of_byte('a')},
      {"\r", Key::of_byte(13)},
      {"\n", Key::of_byte(13)},
      {"\x7f", Key::of_byte(8)},
      {"\b", Key::of_byte(8)},
      {"\t", Key::of_byte(9)},
      {"\x03", Key::of_byte(3)},
      {"\x1d", Key::of_byte(29)},
      {std::string(1, '\0'), Key::named(N::ctrl_2)},
      {"\xb3", Key::of_byte(179)},
      {"\xff", Key::of_byte(255)},
      {"\x1b", Key::of_byte(27)},
      // Alt
      {"\x1b" "x", alt('x')},
      {"\x1b" "7", alt('7')},
      {"\x1b" "=", alt('=')},
      {"\x1bO", alt('O')},
      // arrows, CSI and SS3
      {"\x1b[A", Key::named(N::up)},
      {"\x1b[B", Key::named(N::down)},
      {"\x1b[C", Key::named(N::right)},
      {"\x1b[D", Key::named(N::left)},
      {"\x1bOA", Key::named(N::up)},
      {"\x1bOD", Key::named(N::left)},
      // Home and End in all their forms
      {"\x1b[H", Key::named(N::home)},
      {"\x1bOH", Key::named(N::home)},
      {"\x1b[1~", Key::named(N::home)},
      {"\x1b[7~", Key::named(N::home)},
      {"\x1b[F", Key::named(N::end)},
      {"\x1bOF", Key::named(N::end)},
      {"\x1b[4~", Key::named(N::end)},
      {"\x1b[8~", Key::named(N::end)},
      // the editing block
      {"\x1b[2~", Key::named(N::insert)},
      {"\x1b[3~", Key::named(N::del)},
      {"\x1b[5~", Key::named(N::page_up)},
      {"\x1b[6~", Key::named(N::page_down)},
      {"\x1b[Z", Key::named(N::shift_tab)},
      // modifiers
      {"\x1b[1;5D", Key::named(N::left, M::ctrl)},
      {"\x1b[1;5C", Key::named(N::right, M::ctrl)},
      {"\x1b[1;2A", Key::named(N::up, M::shift)},
      {"\x1b[1;3B", Key::named(N::down, M::alt)},
      {"\x1b[1;5H", Key::named(N::home, M::ctrl)},
      {"\x1b[1;5F", Key::named(N::end, M::ctrl)},
      {"\x1b[4;5~", Key::named(N::end, M::ctrl)},
      {"\x1b[5;5~", Key::named(N::page_up, M::ctrl)},
      {"\x1b[6;5~", Key::named(N::page_down, M::ctrl)},
      {"\x1b[3;2~", Key::named(N::del, M::shift)},
      {"\x1b[1;6D", Key::named(N::left, M::ctrl)},  // Ctrl-Shift counts as Ctrl
      {"\x1b[1;4D", Key::named(N::left, M::alt)},   // Alt-Shift counts as Alt
      {"\x1b\x1b[A", Key::named(N::up, M::alt)},    // rxvt and screen's Alt
      // function keys
      {"\x1bOP", Key::function(1)},
      {"\x1bOS", Key::function(4)},
      {"\x1b[11~", Key::function(1)},
      {"\x1b[14~", Key::function(4)},
      {"\x1b[[A", Key::function(1)},
      {"\x1b[[E", Key::function(5)},
      {"\x1b[15~", Key::function(5)},
      {"\x1b[17~", Key::function(6)},
      {"\x1b[21~", Key::function(10)},
      {"\x1b[23~", Key::function(11)},
      {"\x1b[24~", Key::function(12)},
      {"\x1b[1;2P", Key::function(1, M::shift)},
      {"\x1b[1;5S", Key::function(4, M::ctrl)},
      {"\x1b[15;5~", Key::function(5, M::ctrl)},
      {"\x1b[24;3~", Key::function(12, M::alt)},
      {"\x1bO5P", Key::function(1, M::ctrl)},
      // the keypad in application mode
      {"\x1bOM", Key::of_byte(13)},
      {"\x1bOp", Key::of_byte('0')},
      {"\x1bOk", Key::of_byte('+')},
      // sequences no key stands for
      {"\x1b[99~", Key::named(N::no_use)},
      {"\x1b[22~", Key::named(N::no_use)},
      {"\x1b[?1;2c", Key::named(N::no_use)},
      {"\x1b[2 q", Key::named(N::no_use)},
      {"\x1b[5A", Key::named(N::no_use)},
      {"\x1b[200~", Key::named(N::no_use)},
      {"\x1b[1;5X", Key::named(N::no_use)},
      {"\x1b[", Key::named(N::no_use)},
  };
  for (const Case& c : cases) {
    std::vector<Key> keys = decode(c.bytes);
    // ASSERT, because keys[0] below needs an element; a wrong count therefore ends the test, and
    // later cases are not run. A wrong key at the right count only fails its own case.
    ASSERT_EQ(keys.size(), 1u) << testing::PrintToString(c.bytes);
    EXPECT_EQ(keys[0], c.key) << testing::PrintToString(c.bytes);
  }
}

// The x ends the sequence, so parameters and final byte together give a single no_use, and a and b
// are still read as plain keys.
TEST(KeyDecoder, UnknownSequenceIsConsumedWhole) {
  std::vector<Key> keys = decode("\x1b[99;7;1xab");
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0], Key::named(KeyName::no_use));
  EXPECT_EQ(keys[1], Key::of_byte('a'));
  EXPECT_EQ(keys[2], Key::of_byte('b'));
}

TEST(KeyDecoder, BytesInARowGiveKeysInOrder) {
  // ESC before ESC or a control byte is Esc alone, not Alt; ESC before
  // Enter, Tab or Backspace is that key with Alt.
  std::vector<Key> expected = {Key::of_byte('a'),
                               Key::named(KeyName::left),
                               Key::of_byte('b'),
                               Key::of_byte(27),
                               Key::of_byte(27),
                               Key{KeyName::alt_key, 13, 0, Modifier::alt},
                               Key::of_byte(27),
                               Key::of_byte(21),
                               Key{KeyName::alt_key, 127, 0, Modifier::alt},
                               Key{KeyName::alt_key, 9, 0, Modifier::alt}};
  // After b, three ESCs and Enter give 27, 27 and Alt with 13. ESC and 0x15 give two keys, 27 and
  // 21. Alt with Backspace keeps the raw 127, whereas 0x7f alone gives 8.
  EXPECT_EQ(decode("a\x1b[Db\x1b\x1b\x1b\r\x1b\x15\x1b\x7f\x1b\t"), expected);
}

TEST(KeyDecoder, IncompleteSequenceWaitsForItsRest) {
  KeyDecoder decoder;
  for (char c : std::string("\x1b[1;5")) decoder.feed(static_cast<std::uint8_t>(c));
  EXPECT_EQ(decoder.next(), std::nullopt);
  // The five bytes fed so far are still held; the D then completes them as Ctrl-Left.
  EXPECT_FALSE(decoder.empty());
  decoder.feed('D');
  EXPECT_EQ(decoder.next(), Key::named(KeyName::left, Modifier::ctrl));
  EXPECT_TRUE(decoder.empty());

  // Without the argument a lone ESC gives nothing, and it is not lost by asking: next(true) then
  // returns it as key 27.
  decoder.feed(27);
  EXPECT_EQ(decoder.next(), std::nullopt);  // may begin a sequence
  EXPECT_EQ(decoder.next(true), Key::of_byte(27));
}

// The digits never end the sequence, so a decoder that waited for a final byte would hold them
// forever. Even without next(true), all 102 bytes must come out as one no_use.
TEST(KeyDecoder, EndlessSequenceIsGivenUp) {
  KeyDecoder decoder;
  decoder.feed(27);
  decoder.feed('[');
  for (int i = 0; i < 100; ++i) decoder.feed('1');
  EXPECT_EQ(decoder.next(), Key::named(KeyName::no_use));
  EXPECT_TRUE(decoder.empty());
  // Shows that the decoder is back at its start: were the sequence still open, z would be taken as
  // its final byte and lost.
  decoder.feed('z');
  EXPECT_EQ(decoder.next(), Key::of_byte('z'));
}

}  // namespace
}  // namespace tarnivello::platform
