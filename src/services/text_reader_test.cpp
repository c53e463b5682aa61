#include "services/text_reader.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/fakes/memory_file_system.hpp"
#include "services/failure.hpp"
#include "testing/service_fixtures.hpp"

namespace tarnivello {
namespace {

using platform::HostError;
using testing::failure_of;
using namespace std::string_literals;

// One call on the channel and what it must give.
struct Read {
  // Picks the reader call to make and with it the field below that is compared: value_text for
  // lines and text fields, value for numbers and end tests.
  enum Kind { a_line, a_text_field, a_number_field, an_end_test } kind;
  std::string value_text;  // line or text field value
  float value = 0;         // number field value, or end_of_file result
  // 0 means the read must succeed, which is also what failure_of gives when nothing is raised.
  // With another number no value is compared.
  int failure = 0;    // the failure it raises instead
};

Read line(std::string value) { return {Read::a_line, std::move(value)}; }
Read text(std::string value) { return {Read::a_text_field, std::move(value)}; }
Read number(float value) { return {Read::a_number_field, {}, value}; }
// The end test shares the float with number fields; -1 and 0 are exact in it, so comparing for
// equality is sound.
Read at_end(int value) { return {Read::an_end_test, {}, static_cast<float>(value)}; }
Read fails(Read::Kind kind, int failure) { return {kind, {}, 0, failure}; }

// The reads run in order on one open channel, so each starts where the one before it stopped, a
// failed one included.
struct ReadCase {
  const char* name;
  // A literal holding a NUL needs the s suffix, as in "a\n\0\rb"s; without it the string would be
  // cut at the NUL.
  std::string bytes;
  std::vector<Read> reads;
};

// The members are declared in the order they depend on each other: the table is built on the file
// system and the reader on the table. Reordering them would hand a constructor an object that does
// not exist yet.
class ReaderTest : public ::testing::Test {
 protected:
  platform::MemoryFileSystem fs;
  ChannelTable channels{fs};
  TextReader reader{channels};

  // Stores the bytes under the full path but opens them by the bare name, so name completion runs
  // too. The channel must be free, so a test that calls this again for the same channel has to
  // close it first.
  void open_file(const std::string& bytes, int channel = 1) {
    fs.add_file("/T.TXT", bytes);
    reader.open_input("T.TXT", channel);
  }
};

// Each case is named in the test's name and described on one line in the
// test log: its bytes, escaped and cut after the first few.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& param_info) {
  // GoogleTest makes this part of the test's name, so the names in a table must be unique and hold
  // letters, digits and underscores alone.
  return param_info.param.name;
}

std::string shown_bytes(const std::string& bytes) {
  // Counts bytes of the input, not characters shown: one byte can become four characters, as \x1A
  // does.
  constexpr std::size_t most = 20;
  std::string shown = "\"";
  for (std::size_t i = 0; i < bytes.size() && i < most; ++i) {
    // Where char is signed, byte 200 would be negative, fail the range test below for the wrong
    // reason and index the digits out of bounds.
    const auto byte = static_cast<unsigned char>(bytes[i]);
    switch (byte) {
      case '\r': shown += "\\r"; break;
      case '\n': shown += "\\n"; break;
      case '\t': shown += "\\t"; break;
      case '"': shown += "\\\""; break;
      case '\\': shown += "\\\\"; break;
      default:
        if (byte >= 32 && byte < 127) {
          shown += static_cast<char>(byte);
        } else {
          const char digits[] = "0123456789ABCDEF";
          // The high four bits give the first digit and the low four the second: 26 is 1 * 16 +
          // 10, shown as \x1A.
          shown += std::string("\\x") + digits[byte >> 4] + digits[byte & 15];
        }
    }
  }
  shown += "\"";
  // The 303 bytes of LongLineNotCut show as twenty q, the closing quote and "... (303 bytes)".
  if (bytes.size() > most) shown += "... (" + std::to_string(bytes.size()) + " bytes)";
  return shown;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase; otherwise the log would show the raw bytes of the object.
void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << shown_bytes(c.bytes) << ", " << c.reads.size()
       << (c.reads.size() == 1 ? " read" : " reads");
}

class ReadSequence : public ReaderTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadSequence, GivesEachItemInTurn) {
  open_file(GetParam().bytes);
  int index = 0;
  for (const Read& read : GetParam().reads) {
    SCOPED_TRACE("read " + std::to_string(index++));
    std::string got_text;
    float got_number = 0;
    // The call runs inside failure_of so that a raised Failure becomes a number to compare. The
    // results live outside the lambda and keep their empty values when the call raises.
    int failure = failure_of([&] {
      switch (read.kind) {
        case Read::a_line: got_text = reader.read_line(1); break;
        case Read::a_text_field: got_text = reader.read_text_field(1); break;
        case Read::a_number_field: got_number = reader.read_number_field(1); break;
        case Read::an_end_test: got_number = static_cast<float>(reader.end_of_file(1)); break;
      }
    });
    // Stops the case at once: after a wrong outcome the position is off, and later mismatches
    // would tell nothing.
    ASSERT_EQ(failure, read.failure);
    if (failure) continue;
    if (read.kind == Read::a_line || read.kind == Read::a_text_field) {
      EXPECT_EQ(got_text, read.value_text);
    } else {
      EXPECT_EQ(got_number, read.value);
    }
  }
}

// Two cases show how an LF shields a CR in a line. In "a\n\rb\rc" the first CR comes directly
// after the LF and is stored, so the line runs to the second CR. In "a\n\0\rb" the dropped NUL
// stands between them and resets that state, so the CR ends the line as "a\n". In TypeMarks the
// fields that fail with 13 and 6 are collected before they are converted, so they are used up and
// the next read gets the next field.
const ReadCase read_cases[] = {
    {"EmptyFile", "",
     {at_end(-1), fails(Read::a_line, 62), fails(Read::a_text_field, 62), fails(Read::a_number_field, 62)}},
    {"NoLineEnd", "abc", {line("abc"), at_end(-1), fails(Read::a_line, 62)}},
    {"CrAlone", "a\rb\r", {line("a"), line("b"), at_end(-1)}},
    {"CrCrLf", "a\r\r\nb", {line("a"), line(""), line("b"), at_end(-1)}},
    {"LfInLine", "a\nb\r\nc", {line("a\nb"), line("c")}},
    {"LfOnlyFileIsOneLine", "x\ny\nz\n", {line("x\ny\nz\n"), at_end(-1)}},
    {"LfCrInLineIsKept", "a\n\rb\rc", {line("a\n\rb"), line("c")}},
    {"LfNulCrEndsLine", "a\n\0\rb"s, {line("a\n"), line("b")}},
    {"LfInTextField", "a\nb\r\nc", {text("ab"), text("c")}},
    {"LfCrInTextFieldDropped", "a\n\rb,c", {text("ab"), text("c")}},
    {"LfInNumberField", "1\n2\r\n3", {number(12), number(3)}},
    {"EndMark", "ab\x1a" "cd\r\n", {line("ab"), at_end(-1), fails(Read::a_line, 62)}},
    {"EndMarkAfterLastLine", "a\r\nb\r\n\x1a", {line("a"), line("b"), at_end(-1)}},
    {"EndOfFileUsesNothing", "first\r\n", {at_end(0), at_end(0), line("first"), at_end(-1)}},
    {"CommaSplitsTextField", "C:\\DIR,XYZ\r\nNEXT\r\n",
     {text("C:\\DIR"), text("XYZ"), text("NEXT")}},
    {"CommaInLine", "a,b \"c\"\r\n", {line("a,b \"c\"")}},
    {"QuotedFieldWithComma", "\"a, b\" ,c\r\n", {text("a, b"), text("c"), at_end(-1)}},
    {"QuotedFieldKeepsBlanks", "\"  x  \"\r\nz", {text("  x  "), text("z")}},
    {"QuotedFieldLeavesRest", "\"ab\"cd\r\n", {text("ab"), text("cd"), at_end(-1)}},
    {"QuotedFieldRunsOverLineEnds", "\"a\r\nb,c\"\r\n", {text("a\r\nb,c"), at_end(-1)}},
    {"QuotedFieldUnclosed", "\"abc\r\ndef", {text("abc\r\ndef"), at_end(-1)}},
    {"QuoteAfterTabEndsUnquoted", "\t\"ab\"cd,e", {text("ab"), text("e")}},
    {"BlanksInTextAndLine", "   abc   \r\n   abc   \r\n", {text("abc"), line("   abc   ")}},
    {"TabsInTextField", "\tab\t\r\n", {text("ab\t")}},
    {"EmptyLineEachWay", "\r\n\r\n\r\n", {text(""), number(0), line(""), at_end(-1)}},
    {"NumberForms", "12abc,  7 \r\nabc\r\n1e1,1D2,.5,-3,&HF,&HFFFF\r\n",
     {number(12), number(7), number(0), number(10), number(100), number(0.5f), number(-3),
      number(15), number(-1)}},
    {"NumberEndsAtCommaOrBlank", "1,2\r\n1 2\r\n", {number(1), number(2), number(1), number(2)}},
    {"BlanksBeforeLineEndUsedUp", "7   \r\nx", {number(7), line("x")}},
    {"BlankThenOtherByteLeftForNext", "7  x", {number(7), line("x")}},
    {"TypeMarks", "7%,7.5%,1E39,3.4E38",
     {number(7), fails(Read::a_number_field, 13), fails(Read::a_number_field, 6), number(3.4E38f)}},
    {"NulDropped", "a\0b\r\na\0b\r\n"s, {text("ab"), line("ab")}},
    {"BlanksOnlyRemainder", "x\r\n   ",
     {line("x"), at_end(0), fails(Read::a_text_field, 62), at_end(-1), fails(Read::a_line, 62)}},
    {"BlanksOnlyRemainderAsLine", "   ", {line("   "), at_end(-1)}},
    {"BlanksOnlyRemainderAsNumber", "   ", {fails(Read::a_number_field, 62)}},
    {"FieldEndsAtEndOfData", "abc", {text("abc"), at_end(-1), fails(Read::a_text_field, 62)}},
    {"LongLineNotCut", std::string(300, 'q') + "\r\nz", {line(std::string(300, 'q')), line("z")}},
    {"LongFieldNotCut", std::string(600, 'q') + ",z", {text(std::string(600, 'q')), text("z")}},
};

INSTANTIATE_TEST_SUITE_P(Bytes, ReadSequence, ::testing::ValuesIn(read_cases),
                         case_name<ReadCase>);

// An LF that a CR follows is a row of the line, not an LF alone.
TEST_F(ReaderTest, LinesTellAnLfAloneButNotAnLfCr) {
  struct Case {
    const char* bytes;
    bool lone_line_feed;
  };
  const Case cases[] = {
      {"a\n\rb\n\r\n\rc\r\n", false}, {"a\nb\r\n", true},  {"a\n\n\rb\r\n", true},
      {"a\n\r", false},                   {"a\n", true},          {"a\r\nb", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown_bytes(c.bytes));
    open_file(c.bytes);
    reader.read_line(1);
    EXPECT_EQ(reader.line_shape(1).lone_line_feed, c.lone_line_feed);
    reader.close_all();
  }
}

TEST_F(ReaderTest, LinesAcrossBlockBordersAreWhole) {
  // Lines of varied length so that line ends and CR LF pairs straddle the
  // 512-byte blocks.
  std::string bytes;
  std::vector<std::string> lines;
  // The lengths i * 7 % 61 run through 0 to 60 in scattered order, empty lines among them, so line
  // ends drift across the block borders.
  for (int i = 0; i < 200; ++i) {
    lines.push_back(std::string(static_cast<std::size_t>(i * 7 % 61), char('a' + i % 26)));
    bytes += lines.back() + "\r\n";
  }
  open_file(bytes);
  for (const auto& expected : lines) ASSERT_EQ(reader.read_line(1), expected);
  EXPECT_EQ(reader.end_of_file(1), -1);
  for (std::size_t request : fs.read_requests) EXPECT_EQ(request, 512u);
  // The file has 5954 bytes of text and 400 of line ends, 6354 in all: 12 full blocks, one of 210
  // bytes and the empty read that shows the end, 14 requests. The formula holds because 6354 is no
  // multiple of 512; a multiple would need one request less.
  EXPECT_EQ(fs.read_requests.size(), bytes.size() / 512 + 2);  // the last gives nothing
}

// A byte below 32 (or above 127) at every place of a long run of ordinary
// bytes, near a block border or not: the line scan must stop exactly at the
// bytes that matter and pass over the rest.
TEST_F(ReaderTest, EveryByteThatMattersIsSeenWhereverItStands) {
  const std::string tail(33, 'y');
  // With 490 filler bytes and their CR LF the tested part begins at 492, so offset 20 puts the
  // byte at 512, the first place of the second block. Smaller offsets leave it in the first block,
  // and without filler it stands near the start of the file.
  for (std::size_t filler : {0u, 490u}) {
    for (std::size_t offset = 0; offset <= 40; ++offset) {
      for (int byte : {0, 9, 10, 13, 26, 31, 127, 200}) {
        SCOPED_TRACE("filler " + std::to_string(filler) + ", offset " +
                     std::to_string(offset) + ", byte " + std::to_string(byte));
        const std::string head(offset, 'x');
        const std::string first(filler, 'f');
        std::string bytes = first + (filler ? "\r\n" : "") + head + char(byte) + tail + "\r\nz\r\n";
        fs.add_file("/T.TXT", bytes);
        reader.open_input("T.TXT", 1);
        if (filler) {
          ASSERT_EQ(reader.read_line(1), first);
        }
        std::vector<std::string> expected;
        // NUL vanishes and joins the two halves, CR splits them, and 26 hides what follows it.
        // Byte 10 falls under the default: the LF is kept in the line, and the 33 tail bytes keep
        // it away from the CR that ends the line.
        switch (byte) {
          case 0: expected = {head + tail, "z"}; break;
          case 13: expected = {head, tail, "z"}; break;
          // At offset 0 the mark is the first byte of the line, so no line is left to read, not
          // even an empty one.
          case 26: expected = offset ? std::vector<std::string>{head} : std::vector<std::string>{}; break;
          default: expected = {head + char(byte) + tail, "z"}; break;
        }
        for (const auto& line : expected) ASSERT_EQ(reader.read_line(1), line);
        EXPECT_EQ(reader.end_of_file(1), -1);
        // Frees channel 1 for the next round, whose open would otherwise fail with 55.
        reader.close_all();
      }
    }
  }
}

// Whether a text field began with a double quote, which ended it: a
// quote after leading tabs does not (the field runs to its comma), nor
// does one inside the field.
TEST_F(ReaderTest, TellsWhetherATextFieldWasQuoted) {
  open_file("\"Hello\", caller\r\n  \"Quote\" of\r\n\t\"a\", b\r\nx \"y\"\r\n\"\r\n");
  const std::pair<std::string, bool> fields[] = {
      {"Hello", true}, {"caller", false}, {"Quote", true}, {"of", false},
      {"a", false},    {"b", false},      {"x \"y\"", false},
  };
  for (const auto& [value, quoted] : fields) {
    SCOPED_TRACE(value);
    EXPECT_EQ(reader.read_text_field(1), value);
    EXPECT_EQ(reader.last_field_quoted(), quoted);
  }
  reader.read_text_field(1);  // an open quote runs to the end of the file
  EXPECT_TRUE(reader.last_field_quoted());
  EXPECT_EQ(failure_of([&] { reader.read_text_field(1); }), 62);
  EXPECT_FALSE(reader.last_field_quoted());
}

// The line ends a read used up, told apart: a CR with its LF, and a CR
// that another byte followed (inside an editor's line). A CR at the end of
// the data is neither.
TEST_F(ReaderTest, TellsCrLfEndsFromCrsInsideALine) {
  struct Case {
    const char* what;
    std::string bytes;
    std::uint64_t line_ends, after_cr, lone;
  };
  const Case cases[] = {
      {"CR LF ends", "a\r\nb\r\nc\r\n", 3, 3, 0},
      {"a CR inside the second line", "a\r\nb\rtail\r\nc\r\n", 4, 3, 1},
      {"two CRs at a line's end", "a\r\r\nb\r\n", 3, 2, 1},
      {"CRs alone", "a\rb\rc\r", 3, 0, 2},
      {"the last CR at the data's end", "a\r\nb\r", 2, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::MemoryFileSystem files;
    files.add_file("/T.TXT", c.bytes);
    ChannelTable table{files};
    TextReader read{table};
    read.open_input("T.TXT", 1);
    while (read.end_of_file(1) == 0) read.read_text_field(1);
    LineShape shape = read.line_shape(1);
    EXPECT_EQ(shape.line_ends, c.line_ends);
    EXPECT_EQ(shape.line_feeds_after_cr, c.after_cr);
    EXPECT_EQ(shape.lone_carriage_returns, c.lone);
  }
}

TEST_F(ReaderTest, ReopeningStartsAtTheTop) {
  open_file("one\r\ntwo\r\n");
  EXPECT_EQ(reader.read_line(1), "one");
  reader.close_channel(1);
  // The first read already brought both lines into the buffer, so "one" comes back only if closing
  // drops the buffer and position. The lower-case name must reach the same file.
  reader.open_input("t.txt", 1);
  EXPECT_EQ(reader.read_line(1), "one");
}

TEST_F(ReaderTest, OneFileOnSeveralChannels) {
  open_file("a\r\nb\r\n", 1);
  reader.open_input("T.TXT", 2);
  EXPECT_EQ(reader.read_line(1), "a");
  EXPECT_EQ(reader.read_line(1), "b");
  // Channel 1 has gone through the whole file by now; channel 2 still gives the first line because
  // position and buffer belong to the channel, not to the file.
  EXPECT_EQ(reader.read_line(2), "a");
}

// A disk file is read in the blocks its file system asks for; the line
// rules do not see where one block ends.
TEST_F(ReaderTest, DiskFilesAreReadInTheHostsBlocks) {
  std::vector<std::string> lines;
  std::string bytes;
  for (std::size_t i = 0; i < 300; ++i) {
    lines.push_back(std::string(i % 50, 'q'));
    bytes += lines.back() + "\r\n";
  }
  // Blocks of 1 and 7 bytes part a CR from its LF, so finishing a line has to fetch the next block
  // to find the LF. 65536 holds the whole file of 7950 bytes at once.
  for (std::size_t block : {1u, 7u, 4096u, 65536u}) {
    SCOPED_TRACE(block);
    fs.read_block = block;
    // Clears the record of the previous block size, since the whole list of requests is compared
    // below.
    fs.read_requests.clear();
    open_file(bytes);
    for (const auto& expected : lines) ASSERT_EQ(reader.read_line(1), expected);
    EXPECT_EQ(reader.end_of_file(1), -1);
    // The last request gives nothing.
    const std::size_t requests = (bytes.size() + block - 1) / block + 1;
    // Checks size and number together. For 7950 bytes in blocks of 4096 that is two requests with
    // data and one empty, three in all; in blocks of 1 it is 7951.
    EXPECT_EQ(fs.read_requests, std::vector<std::size_t>(requests, block));
    reader.close_all();
  }
}

// This host reads regular files only: a device at the name fails at its
// open with 75, the cause saying what it is and why it must be a file.
TEST_F(ReaderTest, ADeviceAtTheNameIsRefused) {
  fs.add_device("/NUL");
  try {
    reader.open_input("NUL", 1, "the list is read twice, so it must be a regular file");
    ADD_FAILURE() << "opened";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), 75);
    EXPECT_EQ(failure.cause().path, "/NUL");
    EXPECT_EQ(failure.cause().reason,
              "not a regular file; the list is read twice, so it must be a regular file");
  }
  EXPECT_EQ(channels.find(1), nullptr);
  EXPECT_EQ(fs.open_handles(), 0);
}

TEST_F(ReaderTest, DeviceReadsOneByteAtATime) {
  fs.reads_devices = true;
  fs.add_device("/NUL");
  reader.open_input("NUL", 1);
  EXPECT_EQ(failure_of([&] { reader.read_line(1); }), 62);
  EXPECT_EQ(fs.read_requests, std::vector<std::size_t>{1});
}

// A file system whose every file is a character device, so that a device
// can deliver chosen bytes.
class DeviceFileSystem : public platform::MemoryFileSystem {
 public:
  bool is_stream(platform::Handle) override { return true; }
};

// On a character device byte 26 is an ordinary byte, in lines and fields
// alike; only the end of the data ends it.
TEST(DeviceReader, EndMarkIsAnOrdinaryByte) {
  DeviceFileSystem fs;
  ChannelTable channels{fs};
  TextReader reader{channels};
  // The literals are split after \x1a because a b directly behind it would be read as a further
  // hex digit.
  fs.add_file("/D", "a\x1a" "b\r\nx\x1a,y\r\n\x1a");
  reader.open_input("D", 1);
  EXPECT_EQ(reader.read_line(1), "a\x1a" "b");
  EXPECT_EQ(reader.read_text_field(1), "x\x1a");
  EXPECT_EQ(reader.read_text_field(1), "y");
  // The last 26 still counts as a waiting byte here; in a disk file this test would give -1.
  EXPECT_EQ(reader.end_of_file(1), 0);
  // This line has no CR; the end of the data closes it.
  EXPECT_EQ(reader.read_line(1), "\x1a");
  EXPECT_EQ(reader.end_of_file(1), -1);
  for (std::size_t request : fs.read_requests) EXPECT_EQ(request, 1u);
}

// The longest field or line holds 32766 bytes; the byte after that fails.
TEST_F(ReaderTest, ItemLimit) {
  const std::string longest(longest_item, 'x');
  // Two items of exactly the limit, then a line and a field that each run two bytes over it. The y
  // is the byte refused and the z shows where reading goes on.
  open_file(longest + "\r\n" + longest + "\r\n" + longest + "yz\r\nnext\r\n" + longest + "yz,n");
  Text target = "old";
  reader.read_line_into(1, target);
  EXPECT_EQ(target, longest);
  EXPECT_EQ(reader.read_text_field(1), longest);

  target = "old";
  EXPECT_EQ(failure_of([&] { reader.read_line_into(1, target); }), 5);
  // The collected line is swapped into the target only once it is complete, so a failure on the
  // way leaves the old text.
  EXPECT_EQ(target, "old");
  // The channel stays open after the bytes used up, the refused one included.
  EXPECT_EQ(reader.read_line(1), "z");
  EXPECT_EQ(reader.read_line(1), "next");

  EXPECT_EQ(failure_of([&] { reader.read_text_field(1); }), 5);
  // As with the line, the refused y is used up, so the next field starts at z and ends at the
  // comma.
  EXPECT_EQ(reader.read_text_field(1), "z");
}

// The opening quote is stored with the field and takes one of the 32766 places. 32765 x and the
// quote just fit and give a value of 32765 bytes; one x more is refused with 5.
TEST_F(ReaderTest, QuotedFieldLimitCountsTheOpeningQuote) {
  open_file("\"" + std::string(longest_item - 1, 'x') + "\"\r\n\"" +
            std::string(longest_item, 'x') + "\"");
  EXPECT_EQ(reader.read_text_field(1).size(), longest_item - 1);
  EXPECT_EQ(failure_of([&] { reader.read_text_field(1); }), 5);
}

// NULs are dropped but count toward the limit, in every kind of read: an
// item of 32766 bytes, NULs among them, is read without them; one byte
// more (a NUL or not) fails as an over-long item without NULs does.
TEST_F(ReaderTest, NulBytesCountTowardTheItemLimit) {
  const std::string nuls(1000, '\0');
  const std::string body(longest_item - nuls.size(), 'x');
  struct Case {
    const char* what;
    std::string item;  // what one read is given
    Read::Kind kind;
    std::string value;  // what it gives, or "" when it fails
  };
  const Case cases[] = {
      {"a line at the limit", nuls + body, Read::a_line, body},
      {"a line one NUL past it", nuls + body + '\0', Read::a_line, ""},
      {"a line one byte past it", nuls + body + 'x', Read::a_line, ""},
      {"a line of NULs alone at the limit", std::string(longest_item, '\0'), Read::a_line, "-"},
      {"a line of NULs alone past it", std::string(longest_item + 1, '\0'), Read::a_line, ""},
      {"NULs that end a line at the limit", body + nuls, Read::a_line, body},
      {"NULs that end a line past it", body + nuls + '\0', Read::a_line, ""},
      {"a text field at the limit", body + nuls, Read::a_text_field, body},
      {"a text field past it", body + nuls + '\0', Read::a_text_field, ""},
      {"a quoted field at the limit", "\"" + body.substr(1) + nuls + "\"", Read::a_text_field,
       body.substr(1)},
      {"a quoted field past it", "\"" + body + nuls + "\"", Read::a_text_field, ""},
      {"a number field at the limit", "7" + nuls + body.substr(1), Read::a_number_field, "7"},
      {"a number field past it", "7" + nuls + body, Read::a_number_field, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs.add_file("/T.TXT", c.item + "\r\nnext\r\n");
    reader.open_input("T.TXT", 1);
    Text got;
    std::optional<Failure> failure = testing::caught([&] {
      if (c.kind == Read::a_line) got = reader.read_line(1);
      if (c.kind == Read::a_text_field) got = reader.read_text_field(1);
      if (c.kind == Read::a_number_field) got = std::to_string(int(reader.read_number_field(1)));
    });
    if (c.value.empty()) {
      ASSERT_TRUE(failure);
      EXPECT_EQ(failure->number(), 5);
      EXPECT_EQ(failure->cause().reason,
                "line 1 is longer than 32766 bytes; its NUL bytes count too");
    } else {
      ASSERT_FALSE(failure) << failure->cause().reason;
      EXPECT_EQ(got, c.value == "-" ? "" : c.value);
      EXPECT_EQ(reader.read_line(1), "next");
    }
    reader.close_all();
  }
}

// A sparse file of NULs alone fails at its first line, having read no
// more than the limit and a block, however large it is.
TEST_F(ReaderTest, AnEndlessRunOfNulsEndsAtTheLimit) {
  fs.add_file("/T.TXT", std::string(4 * longest_item, '\0'));
  for (auto read : {&TextReader::read_line, &TextReader::read_text_field}) {
    fs.read_requests.clear();
    reader.open_input("T.TXT", 1);
    EXPECT_EQ(failure_of([&] { (reader.*read)(1); }), 5);
    EXPECT_LE(fs.read_requests.size() * block_size, longest_item + 2 * block_size);
    reader.close_all();
  }
}

// A channel that is not open fails with 52, whether its number is in range or not. One open for
// writing depends on the use: reads fail with 62, the end test with 54.
TEST_F(ReaderTest, ChannelChecks) {
  EXPECT_EQ(failure_of([&] { reader.read_line(1); }), 52);
  EXPECT_EQ(failure_of([&] { reader.read_text_field(0); }), 52);
  EXPECT_EQ(failure_of([&] { reader.read_number_field(256); }), 52);
  EXPECT_EQ(failure_of([&] { reader.end_of_file(3); }), 52);
  EXPECT_EQ(failure_of([&] { reader.end_of_file(-1); }), 52);

  auto output = std::make_unique<OutputChannel>();
  // Put straight into the table, so the test needs no file for it.
  channels.add(4, std::move(output));
  EXPECT_EQ(failure_of([&] { reader.read_line(4); }), 62);
  EXPECT_EQ(failure_of([&] { reader.read_text_field(4); }), 62);
  EXPECT_EQ(failure_of([&] { reader.end_of_file(4); }), 54);
  // The checks come before any block is fetched, so none of these calls may have asked the host
  // for data.
  EXPECT_TRUE(fs.read_requests.empty());

  reader.close_channel(9);  // not open: passed over
}

struct OpenCase {
  const char* name;
  std::string file_name;
  int channel;
  int failure;
};

void PrintTo(const OpenCase& c, std::ostream* out) {
  *out << shown_bytes(c.file_name) << " on channel " << c.channel << ": failure " << c.failure;
}

class OpenFailure : public ReaderTest, public ::testing::WithParamInterface<OpenCase> {};

// An open checks the name first, then the channel, then whether the name is a device, and asks the
// host last. Where a case breaks two rules, the number tells which check came first.
TEST_P(OpenFailure, RaisesInOrder) {
  fs.add_file("/BBS/QUOTES.BBS", "q\r\n");
  fs.add_file("/IN.USE", "");
  // Occupies channel 7, which the cases expecting 55 then ask for.
  reader.open_input("IN.USE", 7);
  EXPECT_EQ(failure_of([&] { reader.open_input(GetParam().file_name, GetParam().channel); }),
            GetParam().failure);
  // A failed open must leave the table as it was: channel 7 keeps its file, and the channel asked
  // for in the other cases stays closed.
  EXPECT_EQ(channels.find(GetParam().channel) != nullptr, GetParam().channel == 7);
}

// "A+B" on channel 0 gives 64, not 52, because completing the name comes before looking at the
// channel. "kybd:" on channel 7 gives 55, not 68, because a device name skips completion and is
// refused only after the channel check.
const OpenCase open_cases[] = {
    {"EmptyName", "", 1, 52},
    {"EmptyNameBeforeBadChannel", "", 0, 52},
    {"BadChannelLow", "\\BBS\\QUOTES.BBS", 0, 52},
    {"BadChannelHigh", "\\BBS\\QUOTES.BBS", 256, 52},
    {"BadNameBeforeBadChannel", "A+B", 0, 64},
    {"ChannelInUse", "\\BBS\\QUOTES.BBS", 7, 55},
    {"MissingFile", "\\BBS\\NONE.BBS", 1, 53},
    {"MissingDirectory", "\\NONE\\QUOTES.BBS", 1, 76},
    {"Directory", "\\BBS", 1, 75},
    {"OtherDrive", "D:\\BBS\\QUOTES.BBS", 1, 68},
    {"OtherDriveRelative", "D:QUOTES.BBS", 1, 68},
    {"DeviceName", "SCRN:", 1, 68},
    {"DeviceNameChannelChecksFirst", "kybd:", 7, 55},
    {"DeviceNameBadChannel", "LPT1:x", 300, 52},
};

INSTANTIATE_TEST_SUITE_P(Names, OpenFailure, ::testing::ValuesIn(open_cases),
                         case_name<OpenCase>);

struct HostReportCase {
  HostError report;
  int failure;
};

// What each report becomes is host_failures_test's; these show the reader
// asks about the right operation and keeps its channel state.
TEST_F(ReaderTest, OpenReportsBecomeFailures) {
  const HostReportCase cases[] = {
      {HostError::path_not_found, 76},
      {HostError::too_many_open_files, 53},
      {HostError::not_ready, 71},
  };
  fs.add_file("/T.TXT", "x");
  for (const auto& c : cases) {
    fs.fail_open = c.report;
    EXPECT_EQ(failure_of([&] { reader.open_input("T.TXT", 1); }), c.failure)
        << static_cast<int>(c.report);
    // The channel is entered in the table only after the host has opened the file. An entry left
    // behind would make the next round fail with 55 instead of its own number.
    EXPECT_EQ(channels.find(1), nullptr);
  }
}

TEST_F(ReaderTest, BlockReadReportsBecomeFailures) {
  const HostReportCase disk_cases[] = {
      {HostError::access_denied, 75},
      {HostError::not_ready, 71},
  };
  open_file("line\r\n");
  for (const auto& c : disk_cases) {
    fs.fail_read = c.report;
    EXPECT_EQ(failure_of([&] { reader.read_line(1); }), c.failure)
        << static_cast<int>(c.report);
  }
  // Still open, and nothing was used up.
  EXPECT_EQ(reader.read_line(1), "line");

  const HostReportCase device_cases[] = {
      {HostError::access_denied, 57},
      {HostError::not_ready, 24},
  };
  fs.reads_devices = true;
  fs.add_device("/CON");
  reader.open_input("CON", 2);
  for (const auto& c : device_cases) {
    fs.fail_read = c.report;
    EXPECT_EQ(failure_of([&] { reader.end_of_file(2); }), c.failure)
        << static_cast<int>(c.report);
  }
}

// A failure of a read names the channel's file and says what is wrong.
TEST_F(ReaderTest, FailuresNameTheFileAndSayWhy) {
  struct Case {
    const char* what;
    std::string bytes;
    std::function<void(TextReader&)> read;
    int number;
    std::string reason;
  };
  const Case cases[] = {
      {"field past the end", "", [](TextReader& r) { r.read_text_field(1); }, 62,
       "the file ends before this value"},
      {"line past the end", "", [](TextReader& r) { r.read_line(1); }, 62,
       "the file ends before this line"},
      {"line too long", std::string(longest_item + 1, 'x'),
       [](TextReader& r) { r.read_line(1); }, 5, "line 1 is longer than 32766 bytes"},
      {"number too large", "1E39\r\n", [](TextReader& r) { r.read_number_field(1); }, 6,
       "\"1E39\": the number is too large"},
      {"type mark", " 7.5%\r\n", [](TextReader& r) { r.read_number_field(1); }, 13,
       "\"7.5%\": a number marked % must be whole, from -32768 to 32767"},
      {"read refused", "x", [](TextReader& r) {
         r.read_line(1);
       }, 57, "input/output error"},
  };
  // A new file system, table and reader for each case keep an open channel or a planted report
  // from reaching the next one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::MemoryFileSystem files;
    ChannelTable table{files};
    TextReader one{table};
    // Stored in mixed case but opened in capitals: the cause must name the path as completed from
    // the request, "/BBS/TN.CFG", not as the file is stored.
    files.add_file("/Bbs/Tn.Cfg", c.bytes);
    one.open_input("\\BBS\\TN.CFG", 1);
    // Planted after the open, so that the block read is what meets it. The expected number 57
    // marks the case that wants it.
    if (c.number == 57) files.fail_read = HostError::io_error;
    auto failure = testing::caught([&] { c.read(one); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number(), c.number);
    // The reading code raises these failures without a path; the reader adds the channel's path on
    // the way out.
    EXPECT_EQ(failure->cause().path, "/BBS/TN.CFG");
    EXPECT_EQ(failure->cause().reason, c.reason);
  }
  // An open that the host refuses names the path it tried.
  auto missing = testing::caught([&] { reader.open_input("\\NONE\\QUOTES.BBS", 1); });
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->number(), 76);
  EXPECT_EQ(missing->cause().path, "/NONE/QUOTES.BBS");
  EXPECT_EQ(missing->cause().reason, "a directory of the path does not exist");
  // A channel that is not open has no file to name.
  auto closed = testing::caught([&] { reader.read_line(3); });
  ASSERT_TRUE(closed);
  // This failure comes from looking the channel up, before there is a record whose path could be
  // added.
  EXPECT_EQ(closed->cause().path, "");
  EXPECT_EQ(closed->cause().reason, "channel 3 is not open");
}

TEST_F(ReaderTest, FailedReadKeepsTargetAndPosition) {
  open_file("ab,c");
  Text target = "kept";
  reader.read_line_into(1, target);
  EXPECT_EQ(target, "ab,c");
  EXPECT_EQ(failure_of([&] { reader.read_line_into(1, target); }), 62);
  EXPECT_EQ(target, "ab,c");
}

// Lines taken at once against the same lines read one at a time: two
// readers of the same list, one taking what it can at once, the other
// reading as many lines, must give the same last line and stand at the
// same place with the same host reads; then both read the next line the
// byte-exact way. Every scan, over lists that mix every line end, NUL,
// byte 26 and lines around the longest, in blocks from 64 bytes to 256 KiB.
class LinesAtOnce : public ::testing::Test {
 protected:
  // A complete stack for one reader, so that the host requests of the two sides are recorded apart
  // and can be compared.
  struct Side {
    // The block size is set before a file is opened, so the channel is opened with it in force.
    explicit Side(std::size_t block) { files.read_block = block; }
    platform::MemoryFileSystem files;
    ChannelTable channels{files};
    TextReader reader{channels};

    // Valid only while channel 1 is open for reading: the result of find is used without a null
    // check, and the cast relies on the mode.
    const InputChannel& channel() { return static_cast<const InputChannel&>(*channels.find(1)); }
  };

  // Compares everything a later read could notice.
  static void expect_same_place(Side& fast, Side& exact) {
    // The assertion leaves just this function; compare goes on and has to look at HasFailure
    // itself.
    ASSERT_NE(fast.channels.find(1), nullptr);
    EXPECT_EQ(fast.channel().position, exact.channel().position);
    EXPECT_EQ(fast.channel().fill, exact.channel().fill);
    EXPECT_EQ(fast.channel().more_data, exact.channel().more_data);
    // Catches a bulk take that goes one line too far. When a CR is the last byte of the buffer,
    // read_line fetches the next block to look for the LF, so taking that line in bulk would leave
    // the fast side one request behind.
    EXPECT_EQ(fast.files.read_requests, exact.files.read_requests);
  }

  // Gives how many lines were taken at once.
  static std::uint64_t compare(const std::string& list, std::size_t block, LineScan scan,
                               const std::vector<std::uint64_t>& limits) {
    std::uint64_t at_once = 0;
    Side fast(block), exact(block);
    fast.reader.use_line_scan(scan);
    exact.reader.use_line_scan(LineScan::none);
    for (Side* side : {&fast, &exact}) {
      side->files.add_file("/Q.BBS", list);
      side->reader.open_input("Q.BBS", 1);
    }
    // The bound stops a reader that makes no progress from looping for ever; it is reported below.
    for (std::size_t round = 0; round < 100'000; ++round) {
      // The limits are used in turn, one a round: {all_lines, 5, 1} gives all_lines, 5, 1,
      // all_lines and so on.
      const std::uint64_t limit = limits[round % limits.size()];
      // Both start alike, so they still agree when no line is taken and neither text is written.
      Text fast_last = "before", exact_last = "before";
      // Takes nothing in the first round, because no block has been read yet; the end test and the
      // single read below fill the buffer for the rounds after it.
      const std::uint64_t taken = fast.reader.take_plain_lines(1, limit, fast_last);
      EXPECT_LE(taken, limit);
      at_once += taken;
      for (std::uint64_t i = 0; i < taken; ++i) {
        EXPECT_EQ(failure_of([&] { exact.reader.read_line_into(1, exact_last); }), 0);
      }
      EXPECT_EQ(fast_last, exact_last) << "after " << taken << " lines at once";
      expect_same_place(fast, exact);
      if (::testing::Test::HasFailure()) return at_once;

      const int fast_end = fast.reader.end_of_file(1);
      EXPECT_EQ(fast_end, exact.reader.end_of_file(1));
      // Gets past what the bulk take refuses, such as a line that crosses the buffer's end, and
      // makes the fast side go on from the position the bulk take left.
      const int fast_failure = failure_of([&] { fast.reader.read_line_into(1, fast_last); });
      EXPECT_EQ(fast_failure, failure_of([&] { exact.reader.read_line_into(1, exact_last); }));
      EXPECT_EQ(fast_last, exact_last);
      expect_same_place(fast, exact);
      // The end was tested before the last read, so the failing read at the end of the data has
      // been compared too.
      if (fast_end == -1 || ::testing::Test::HasFailure()) return at_once;
    }
    ADD_FAILURE() << "the list never ended";
    return at_once;
  }
};

// The largest 64-bit count, which leaves the buffer as the only bound on a take.
constexpr std::uint64_t all_lines = ~std::uint64_t{0};

TEST_F(LinesAtOnce, GiveWhatReadingThemOneByOneGives) {
  for (LineScan scan : testing::line_scans_here()) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
      const std::string list = testing::mixed_quote_list(seed, 400, seed % 3 == 0, false);
      for (std::size_t block : {64u, 100u, 512u, 4096u, 256u * 1024u}) {
        SCOPED_TRACE(std::string(line_scan_name(scan)) + ", list " + std::to_string(seed) +
                     ", block " + std::to_string(block));
        // The count must be above 0, or the test would pass with no line taken in bulk. The limit
        // 0 in the list asks for a take that may change nothing.
        EXPECT_GT(compare(list, block, scan, {all_lines, 1, 2, 0, 7, 3}), 0u);
        if (HasFailure()) return;
      }
    }
  }
}

// Lines around the longest, put by a prefix at every place in a 64-byte
// block and, in 32 KiB blocks, at every place around a block's end.
TEST_F(LinesAtOnce, LongestLinesAtEveryAlignment) {
  for (LineScan scan : testing::line_scans_here()) {
    // Lengths 32765 to 32768: the first two fit, the last two are too long and must fail alike on
    // both sides.
    for (std::size_t length = longest_item - 1; length <= longest_item + 2; ++length) {
      for (std::size_t shift = 0; shift < 70; ++shift) {
        const std::string list = std::string(shift, 'p') + "\r\n" + std::string(length, 'x') +
                                 "\r\nnext\r\n" + std::string(length, 'y') + "\rlast";
        // In a block of 32832 bytes an x line of 32766 has its CR at 32768 + shift. At shift 62
        // the LF is the block's last byte, at 63 the CR is, and from 64 on the line end lies in
        // the next block. The largest block holds the whole list.
        for (std::size_t block : {std::size_t{32768}, std::size_t{32768 + 64},
                                  std::size_t{256 * 1024}}) {
          SCOPED_TRACE(std::string(line_scan_name(scan)) + ", length " + std::to_string(length) +
                       ", shift " + std::to_string(shift) + ", block " + std::to_string(block));
          EXPECT_GT(compare(list, block, scan, {all_lines, 1}), 0u);
          if (HasFailure()) return;
        }
      }
    }
  }
}

TEST_F(LinesAtOnce, MixedListsWithLongLinesAndEndMarks) {
  for (LineScan scan : testing::line_scans_here()) {
    for (unsigned seed = 100; seed < 106; ++seed) {
      const std::string list = testing::mixed_quote_list(seed, 300, true, true);
      for (std::size_t block : {512u, 40000u, 256u * 1024u}) {
        SCOPED_TRACE(std::string(line_scan_name(scan)) + ", list " + std::to_string(seed) +
                     ", block " + std::to_string(block));
        // The sum of lines taken over the whole list is tested, not that of a single round, since
        // a round may rightly take none.
        EXPECT_GT(compare(list, block, scan, {all_lines, 5, 1}), 0u);
        if (HasFailure()) return;
      }
    }
  }
}

// Where the lines cannot be taken at once, nothing is taken and nothing
// happens: a channel that is not open or is open for writing, a device,
// a buffer not read yet, the end of the data.
TEST_F(ReaderTest, TakesNoLineWhereReadLineMustRun) {
  Text last = "kept";
  EXPECT_EQ(reader.take_plain_lines(1, all_lines, last), 0u);
  channels.add(4, std::make_unique<OutputChannel>());
  EXPECT_EQ(reader.take_plain_lines(4, all_lines, last), 0u);
  fs.reads_devices = true;
  fs.add_device("/CON");
  reader.open_input("CON", 2);
  EXPECT_EQ(reader.take_plain_lines(2, all_lines, last), 0u);
  open_file("a\r\nb\r\nc\r\n");
  EXPECT_EQ(reader.take_plain_lines(1, all_lines, last), 0u);  // nothing read yet
  EXPECT_EQ(last, "kept");
  EXPECT_EQ(reader.read_line(1), "a");
  EXPECT_EQ(reader.take_plain_lines(1, all_lines, last), 2u);
  EXPECT_EQ(last, "c");
  EXPECT_EQ(reader.end_of_file(1), -1);
  EXPECT_EQ(reader.take_plain_lines(1, all_lines, last), 0u);
  EXPECT_TRUE(fs.read_requests.size() == 2u);
}

// Line marks. Where each line starts and ends by the byte rules, worked
// out apart from the reader: a CR ends a line (with an LF right after it)
// unless it directly follows an LF of the line; a 26 ends the data.
struct LineSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // after its line end; 0 for a last line without one
};

std::vector<LineSpan> line_spans(const std::string& bytes) {
  std::vector<LineSpan> spans;
  std::uint64_t start = 0;
  bool after_line_feed = false;
  for (std::size_t at = 0; at < bytes.size() && bytes[at] != '\x1a'; ++at) {
    const char byte = bytes[at];
    if (byte == '\r' && !after_line_feed) {
      if (at + 1 < bytes.size() && bytes[at + 1] == '\n') ++at;
      spans.push_back({start, at + 1});
      start = at + 1;
      continue;
    }
    after_line_feed = byte == '\n';
  }
  return spans;
}

class LineMarksTest : public ::testing::Test {
 protected:
  platform::MemoryFileSystem fs;
  ChannelTable channels{fs};
  TextReader reader{channels};

  // Reads the file at /Q.BBS through, marking, the way the pick counts it:
  // lines at once where they can go, the rest one at a time.
  LineMarks count(std::uint64_t below = ~std::uint64_t{0}) {
    reader.open_input("Q.BBS", 1);
    reader.mark_lines(1, below);
    Text last;
    while (true) {
      reader.take_plain_lines(1, all_lines, last);
      if (reader.end_of_file(1) != 0) break;
      reader.read_line_into(1, last);
    }
    LineMarks marks = reader.take_line_marks(1);
    reader.close_channel(1);
    return marks;
  }

  // Reopens the file and reads k lines from the start, passing over what
  // a mark allows; gives the last line read and the line after it, and how
  // many lines the mark passed over.
  struct Second {
    std::uint64_t passed = 0;
    Text last = "before";
    Text next;
    int next_failure = 0;
  };
  Second read_to(const LineMarks& marks, std::uint64_t k) {
    Second second;
    reader.open_input("Q.BBS", 1);
    second.passed = reader.take_lines_from_mark(1, marks, k, second.last);
    for (std::uint64_t done = second.passed; done < k;) {
      std::uint64_t taken = reader.take_plain_lines(1, k - done, second.last);
      if (taken == 0) {
        reader.read_line_into(1, second.last);
        taken = 1;
      }
      done += taken;
    }
    second.next_failure = failure_of([&] { second.next = reader.read_line(1); });
    reader.close_channel(1);
    return second;
  }
};

// Every stride-th line's place, whatever took it (a line at once or
// read_line, in blocks that cut lines anywhere), as the byte rules put it.
TEST_F(LineMarksTest, MarkEveryStridethLineWhereItLies) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    const std::string list = testing::mixed_quote_list(seed, 300, false, false, 60);
    const std::vector<LineSpan> spans = line_spans(list);
    fs.add_file("/Q.BBS", list);
    for (LineScan scan : {LineScan::none, best_line_scan()}) {
      for (std::size_t block : {16u, 64u, 512u, 4096u}) {
        for (std::uint64_t stride : {2u, 3u, 7u, 64u}) {
          SCOPED_TRACE("list " + std::to_string(seed) + ", " + line_scan_name(scan) + ", block " +
                       std::to_string(block) + ", every " + std::to_string(stride));
          reader.use_line_scan(scan);
          reader.mark_lines_every(stride);
          fs.read_block = block;
          const LineMarks marks = count();
          ASSERT_TRUE(marks.identity.has_value());
          std::vector<std::uint64_t> expected, got;
          for (std::uint64_t line = stride; line <= spans.size(); line += stride) {
            expected.insert(expected.end(), {line, spans[line - 1].start, spans[line - 1].end});
          }
          for (const LineMark& mark : marks.marks) {
            got.insert(got.end(), {mark.line, mark.start, mark.end});
          }
          EXPECT_EQ(got, expected);
          if (HasFailure()) return;
        }
      }
    }
  }
}

// From the last mark at or before line k, the same line k and the same
// line after it as a reading from the start gives, for every k.
TEST_F(LineMarksTest, ReadingFromAMarkGivesWhatReadingFromTheStartGives) {
  for (unsigned seed = 7; seed <= 10; ++seed) {
    const std::string list = testing::mixed_quote_list(seed, 200, seed % 2 == 0, false, 60);
    fs.add_file("/Q.BBS", list);
    fs.read_block = seed % 2 == 0 ? 64 : 4096;
    reader.mark_lines_every(0);
    const LineMarks none = count();
    EXPECT_TRUE(none.marks.empty());
    reader.mark_lines_every(5);
    const LineMarks marks = count();
    ASSERT_FALSE(marks.marks.empty());
    std::uint64_t passed_over = 0;
    for (std::uint64_t k = 1; k <= line_spans(list).size(); ++k) {
      SCOPED_TRACE("list " + std::to_string(seed) + ", k " + std::to_string(k));
      const Second from_start = read_to(none, k);
      const Second from_mark = read_to(marks, k);
      EXPECT_EQ(from_start.passed, 0u);
      EXPECT_LE(from_mark.passed, k);
      EXPECT_EQ(from_mark.last, from_start.last);
      EXPECT_EQ(from_mark.next, from_start.next);
      EXPECT_EQ(from_mark.next_failure, from_start.next_failure);
      passed_over += from_mark.passed;
      if (HasFailure()) return;
    }
    EXPECT_GT(passed_over, 0u);
  }
}

// Only the same file unchanged is read from a mark; at any doubt the
// second reading starts at the top: nothing taken, the channel as it
// was, its first line next.
TEST_F(LineMarksTest, AnyDoubtLeavesTheChannelAtTheTop) {
  const std::string list = "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\nseven\r\n";
  using Files = platform::MemoryFileSystem;
  const struct {
    const char* what;
    std::function<void(Files&)> between;
    std::uint64_t k;
    bool from_mark;
  } cases[] = {
      {"the same file", [](Files&) {}, 5, true},
      {"the same file, k at the mark", [](Files&) {}, 4, true},
      {"no mark at or before line k", [](Files&) {}, 3, false},
      {"replaced by the same bytes", [&](Files& f) { f.add_file("/Q.BBS", list); }, 5, false},
      {"a line end moved, identity kept",
       [](Files& f) {
         f.replace_keeping_identity("/Q.BBS", "oneX\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix\r\nsev");
       },
       5, false},
      {"the marked line longer, identity kept",
       [](Files& f) {
         f.replace_keeping_identity("/Q.BBS", "one\r\ntwo\r\nthree\r\nfourX\r\nfive\r\nsix\r\nsev");
       },
       5, false},
      {"the read at the mark fails", [](Files& f) { f.fail_read_at = HostError::io_error; }, 5,
       false},
      {"the seek fails", [](Files& f) { f.fail_seek = HostError::io_error; }, 5, false},
      {"a host that cannot tell files apart", [](Files& f) { f.tells_identity = false; }, 5,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs.tells_identity = true;
    fs.add_file("/Q.BBS", list);
    reader.mark_lines_every(4);
    const LineMarks marks = count();
    ASSERT_EQ(marks.marks.size(), 1u);
    c.between(fs);
    reader.open_input("Q.BBS", 1);
    Text last = "kept";
    const std::uint64_t passed = reader.take_lines_from_mark(1, marks, c.k, last);
    if (c.from_mark) {
      EXPECT_EQ(passed, 4u);
      EXPECT_EQ(last, "four");
      EXPECT_EQ(reader.read_line(1), "five");
      EXPECT_EQ(reader.line_shape(1).line_ends, 5u);
    } else {
      EXPECT_EQ(passed, 0u);
      EXPECT_EQ(last, "kept");
      const std::string now = fs.contents("/Q.BBS");
      EXPECT_EQ(reader.read_line(1), now.substr(0, now.find('\r')));
    }
    reader.close_channel(1);
  }
}

// A failure while the file is read drops the marks, even when the read
// that failed is made again and the reading goes on; so does a reading
// that never met the end, and a channel that was read before marking.
TEST_F(LineMarksTest, MarksOnlyFromAReadingWithoutTroubleToTheEnd) {
  std::string list;
  for (int line = 1; line <= 40; ++line) list += "line " + std::to_string(line) + "\r\n";
  fs.add_file("/Q.BBS", list);
  fs.read_block = 64;
  reader.mark_lines_every(4);
  EXPECT_EQ(count().marks.size(), 10u);

  reader.open_input("Q.BBS", 1);
  reader.mark_lines(1, all_lines);
  Text last;
  fs.fault = platform::MemoryFileSystem::Fault{fs.requests() + 3, HostError::io_error};
  while (true) {
    reader.take_plain_lines(1, all_lines, last);
    if (reader.end_of_file(1) != 0) break;
    failure_of([&] { reader.read_line_into(1, last); });
  }
  EXPECT_EQ(last, "line 40");  // the reading went on
  EXPECT_TRUE(reader.take_line_marks(1).marks.empty());
  reader.close_channel(1);

  reader.open_input("Q.BBS", 1);
  reader.mark_lines(1, all_lines);
  for (int line = 0; line < 20; ++line) reader.read_line(1);
  EXPECT_TRUE(reader.take_line_marks(1).marks.empty());  // not at the end
  reader.close_channel(1);

  reader.open_input("Q.BBS", 1);
  reader.read_line(1);
  reader.mark_lines(1, all_lines);
  while (reader.end_of_file(1) == 0) reader.read_line(1);
  EXPECT_TRUE(reader.take_line_marks(1).marks.empty());
  reader.close_channel(1);

  // Lines from `below` on are not marked.
  EXPECT_EQ(count(13).marks.size(), 3u);
}

}  // namespace
}  // namespace tarnivello
