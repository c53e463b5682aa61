#include "platform/translation/key_decoder.hpp"

#include <gtest/gtest.h>

#include "platform/translation/cp437.hpp"

#include <string>
#include <vector>

namespace tarnivello::platform {
namespace {

// All keys that the bytes give, the short wait for an ESC passed at the end.
std::vector<Key> decode(const std::string& bytes) {
  KeyDecoder decoder;
  for (char c : bytes) decoder.feed(static_cast<std::uint8_t>(c));
  std::vector<Key> keys;
  while (auto key = decoder.next(true)) keys.push_back(*key);
  EXPECT_TRUE(decoder.empty());
  return keys;
}

Key alt(char c) { return Key{KeyName::alt_key, static_cast<std::uint8_t>(c), 0, Modifier::alt}; }

struct Case {
  std::string bytes;
  Key key;
};

TEST(KeyDecoder, EachSequenceGivesItsKey) {
  using N = KeyName;
  using M = Modifier;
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
    ASSERT_EQ(keys.size(), 1u) << testing::PrintToString(c.bytes);
    EXPECT_EQ(keys[0], c.key) << testing::PrintToString(c.bytes);
  }
}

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
  EXPECT_EQ(decode("a\x1b[Db\x1b\x1b\x1b\r\x1b\x15\x1b\x7f\x1b\t"), expected);
}

TEST(KeyDecoder, IncompleteSequenceWaitsForItsRest) {
  KeyDecoder decoder;
  for (char c : std::string("\x1b[1;5")) decoder.feed(static_cast<std::uint8_t>(c));
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_FALSE(decoder.empty());
  decoder.feed('D');
  EXPECT_EQ(decoder.next(), Key::named(KeyName::left, Modifier::ctrl));
  EXPECT_TRUE(decoder.empty());

  decoder.feed(27);
  EXPECT_EQ(decoder.next(), std::nullopt);  // may begin a sequence
  EXPECT_EQ(decoder.next(true), Key::of_byte(27));
}

TEST(KeyDecoder, EndlessSequenceIsGivenUp) {
  KeyDecoder decoder;
  decoder.feed(27);
  decoder.feed('[');
  for (int i = 0; i < 100; ++i) decoder.feed('1');
  EXPECT_EQ(decoder.next(), Key::named(KeyName::no_use));
  EXPECT_TRUE(decoder.empty());
  decoder.feed('z');
  EXPECT_EQ(decoder.next(), Key::of_byte('z'));
}

std::vector<Key> bytes_as_keys(std::initializer_list<int> bytes) {
  std::vector<Key> keys;
  for (int b : bytes) keys.push_back(Key::of_byte(static_cast<std::uint8_t>(b)));
  return keys;
}

const Key no_use = Key::named(KeyName::no_use);

TEST(KeyDecoder, UtfEightCharacterIsItsCodePageByte) {
  const Case cases[] = {
      {"\xc3\xa9", Key::of_byte(130)},          // é
      {"\xc2\xbd", Key::of_byte(171)},          // ½
      {"\xc3\xbc", Key::of_byte(129)},          // ü
      {"\xc2\xa3", Key::of_byte(156)},          // £
      {"\xe2\x94\x80", Key::of_byte(196)},      // ─
      {"\xc3\x87", Key::of_byte(128)},          // Ç
      {"\xe2\x82\xa7", Key::of_byte(158)},      // ₧
      {"\xc3\x9f", Key::of_byte(225)},          // ß
      {"\xc2\xb5", Key::of_byte(230)},          // µ
      {"\xe2\x96\xa0", Key::of_byte(254)},      // ■
      // the pictures of control bytes: never the byte, never its action
      {"\xe2\x98\xba", no_use},  // ☺ 1
      {"\xe2\x99\xa5", no_use},  // ♥ 3, the break
      {"\xe2\x97\x98", no_use},  // ◘ 8, Backspace
      {"\xe2\x99\xaa", no_use},  // ♪ 13, Enter
      {"\xc2\xa7", no_use},      // § 21, which wipes the line
      {"\xe2\x86\x92", no_use},  // → 26, the end-of-file mark
      {"\xe2\x86\x90", no_use},  // ← 27, Esc
      {"\xe2\x8c\x82", no_use},  // ⌂ 127
      // characters the code page cannot hold: one key each
      {"\xc2\xa0", no_use},          // no-break space (0 and 255 are drawn as a blank, not as it)
      {"\xe2\x82\xac", no_use},      // €
      {"\xe2\x84\xa6", no_use},      // the ohm sign, not the omega of 234
      {"\xcc\x88", no_use},          // a combining diaeresis
      {"\xef\xbf\xbf", no_use},      // U+FFFF
      {"\xf0\x9f\x98\x80", no_use},  // an emoji
      {"\xf4\x8f\xbf\xbf", no_use},  // U+10FFFF
      // Alt with a UTF-8 character, like Alt with a printable byte
      {"\x1b\xc3\xa9", Key{KeyName::alt_key, 130, 0, Modifier::alt}},
      {"\x1b\xe2\x94\x80", Key{KeyName::alt_key, 196, 0, Modifier::alt}},
      {"\x1b\xe2\x82\xac", no_use},
      {"\x1b\xe2\x98\xba", no_use},
  };
  for (const Case& c : cases) {
    std::vector<Key> keys = decode(c.bytes);
    ASSERT_EQ(keys.size(), 1u) << testing::PrintToString(c.bytes);
    EXPECT_EQ(keys[0], c.key) << testing::PrintToString(c.bytes);
  }
  // The whole upper half of the code page and every picture of a control byte.
  for (int byte = 1; byte < 255; ++byte) {
    if (byte >= 32 && byte < 127) continue;
    std::string glyph(cp437_glyph(static_cast<std::uint8_t>(byte)));
    Key expected = byte >= 128 ? Key::of_byte(static_cast<std::uint8_t>(byte)) : no_use;
    EXPECT_EQ(decode(glyph), std::vector<Key>{expected}) << "byte " << byte;
  }
  EXPECT_EQ(decode("Caf\xc3\xa9 \xc2\xbd \xc3\xbc" "ber"),
            bytes_as_keys({'C', 'a', 'f', 130, ' ', 171, ' ', 129, 'b', 'e', 'r'}));
}

TEST(KeyDecoder, BytesThatMakeNoCharacterAreKeysOneByOne) {
  struct Bytes {
    std::string bytes;
    std::vector<Key> keys;
  };
  const Bytes cases[] = {
      {"\x80", bytes_as_keys({0x80})},  // lone continuation bytes
      {"\xbf\xbf", bytes_as_keys({0xbf, 0xbf})},
      {"\xc0\x80", bytes_as_keys({0xc0, 0x80})},  // overlong forms
      {"\xc1\xbf", bytes_as_keys({0xc1, 0xbf})},
      {"\xe0\x80\xaf", bytes_as_keys({0xe0, 0x80, 0xaf})},
      {"\xf0\x80\x80\xaf", bytes_as_keys({0xf0, 0x80, 0x80, 0xaf})},
      {"\xed\xa0\x80", bytes_as_keys({0xed, 0xa0, 0x80})},  // a surrogate
      {"\xf4\x90\x80\x80", bytes_as_keys({0xf4, 0x90, 0x80, 0x80})},  // beyond U+10FFFF
      {"\xf5\x80\x80\x80", bytes_as_keys({0xf5, 0x80, 0x80, 0x80})},
      {"\xfe\xff", bytes_as_keys({0xfe, 0xff})},
      {"\xc3" "A", bytes_as_keys({0xc3, 'A'})},  // a lead byte before ASCII
      {"\xe2\x94" "A", bytes_as_keys({0xe2, 0x94, 'A'})},
      {"\xf0\x9f\x98" "A", bytes_as_keys({0xf0, 0x9f, 0x98, 'A'})},
      {"\xc3\r", bytes_as_keys({0xc3, 13})},
      {"\xc3\xc3\xa9", bytes_as_keys({0xc3, 130})},  // a character right after the broken one
      {"\xc3\x1b[A", {Key::of_byte(0xc3), Key::named(KeyName::up)}},
      {"\x1b\xc3" "A", bytes_as_keys({27, 0xc3, 'A'})},  // Esc, then the bytes
      {"\x1b\x80", bytes_as_keys({27, 0x80})},
  };
  for (const Bytes& c : cases) {
    EXPECT_EQ(decode(c.bytes), c.keys) << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoder, CharacterCutByTheWaitIsTakenByteByByte) {
  KeyDecoder decoder;
  // Completed within the wait: one key.
  decoder.feed(0xe2);
  decoder.feed(0x94);
  EXPECT_EQ(decoder.next(), std::nullopt);
  decoder.feed(0x80);
  EXPECT_EQ(decoder.next(), Key::of_byte(196));
  EXPECT_TRUE(decoder.empty());

  // Cut: once the wait has passed, each byte alone, with no second wait,
  // and a byte that comes later cannot complete it.
  decoder.feed(0xe2);
  decoder.feed(0x94);
  EXPECT_EQ(decoder.next(true), Key::of_byte(0xe2));
  EXPECT_EQ(decoder.next(), Key::of_byte(0x94));
  EXPECT_TRUE(decoder.empty());
  decoder.feed(0x80);
  EXPECT_EQ(decoder.next(), Key::of_byte(0x80));

  // ESC before a cut character: Esc, then the byte, with no second wait.
  decoder.feed(27);
  decoder.feed(0xc3);
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_EQ(decoder.next(true), Key::of_byte(27));
  EXPECT_EQ(decoder.next(), Key::of_byte(0xc3));
  EXPECT_TRUE(decoder.empty());

  // Alt with a character that comes in pieces within the wait.
  decoder.feed(27);
  decoder.feed(0xc3);
  EXPECT_EQ(decoder.next(), std::nullopt);
  decoder.feed(0xa9);
  EXPECT_EQ(decoder.next(), (Key{KeyName::alt_key, 130, 0, Modifier::alt}));

  // Two ESCs cut by the wait: both are Esc at once.
  decoder.feed(27);
  decoder.feed(27);
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_EQ(decoder.next(true), Key::of_byte(27));
  EXPECT_EQ(decoder.next(), Key::of_byte(27));
  EXPECT_TRUE(decoder.empty());
  // After that, an ESC waits again.
  decoder.feed(27);
  EXPECT_EQ(decoder.next(), std::nullopt);
  decoder.clear();

  // The wait passes for the bytes then held, and a whole ESC ESC [ sequence
  // in them leaves nothing behind that was held.
  for (char c : std::string("\x1b\x1b[A\xc3")) decoder.feed(static_cast<std::uint8_t>(c));
  EXPECT_EQ(decoder.next(true), Key::named(KeyName::up, Modifier::alt));
  EXPECT_EQ(decoder.next(), Key::of_byte(0xc3));
  decoder.feed(0xc3);
  EXPECT_EQ(decoder.next(), std::nullopt);  // fed after the wait: waits itself
}

}  // namespace
}  // namespace tarnivello::platform
