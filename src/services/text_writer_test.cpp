/*
 * Runs the channel writer and its channel table against an in-memory file system and a fake
 * terminal, so each test can see what reached the host, in what write sizes, and what stands at a
 * name afterwards. A typical test opens a name on a channel, writes items, closes or drops the
 * channel, then compares file contents, open handles or the failure number raised. Tests that
 * inject host faults from a table build a fresh file system, channel table and writer for each
 * case, so neither a fault nor a leftover file reaches the next one.
 */
#include "services/text_writer.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "platform/host/fakes/fake_terminal.hpp"
#include "platform/host/fakes/memory_file_system.hpp"
#include "services/console.hpp"
#include "services/failure.hpp"
#include "testing/service_fixtures.hpp"

namespace tarnivello {
namespace {

using platform::HostError;
using testing::failure_of;

// Members are built in the order declared: the console needs the terminal, the channel table needs
// the files, and the writer needs both. Reordering them would hand out objects that are not
// constructed yet.
class TextWriterTest : public ::testing::Test {
 protected:
  TextWriterTest() { terminal.output_console = false; }

  platform::MemoryFileSystem files;
  platform::FakeTerminal terminal;
  Console console{terminal};
  ChannelTable channels{files};
  TextWriter writer{channels, console};
};

TEST_F(TextWriterTest, AFileKeepsItsOldContentUntilItsChannelIsClosed) {
  const std::string old(1000, 'o');
  files.add_file("/QUOTE.ANS", old);
  writer.open_output("QUOTE.ANS", 2);
  writer.write_text(2, std::string(600, 'n'));
  // The 513th byte finds the 512-byte buffer full and sends it out; the other 88 bytes wait for
  // the close.
  EXPECT_EQ(files.write_requests, (std::vector<std::size_t>{512}));
  EXPECT_EQ(files.contents("/QUOTE.ANS"), old);  // a block went out, to the replacement
  writer.close_channel(2);
  EXPECT_EQ(files.contents("/QUOTE.ANS"), std::string(600, 'n'));
}

TEST_F(TextWriterTest, DroppingLeavesEveryNameAsItWas) {
  files.add_file("/QUOTE.ANS", "old screen");
  files.add_file("/BBS/QUOTES.BBS", "a quote\r\n");
  files.add_device("/NUL");
  writer.open_output("QUOTE.ANS", 2);
  writer.open_output("QUOTE.ASC", 3);
  writer.open_output("NUL", 4);
  writer.open_output("SCRN:", 5);
  // The writer opens only output channels, so the reading channel is made by hand. It owns a real
  // handle, which lets the later count of open handles show that dropping releases input channels
  // as well.
  auto input = std::make_unique<InputChannel>();
  ASSERT_EQ(files.open(platform::HostPath{'C', {"BBS", "QUOTES.BBS"}}, platform::OpenMode::read,
                       input->handle),
            HostError::none);
  channels.add(1, std::move(input));
  // 702 bytes with the line end: 512 have already gone to the replacement and 190 are still
  // buffered, so the drop has to discard both.
  writer.write_line(2, std::string(700, 'n'));
  writer.write_line(3, "new");
  writer.write_line(4, "x");
  writer.drop_all();
  EXPECT_FALSE(channels.any_open());
  EXPECT_EQ(files.open_handles(), 0);
  EXPECT_EQ(files.contents("/QUOTE.ANS"), "old screen");
  // This name did not exist before the open, so leaving it as it was means that no file appears.
  EXPECT_FALSE(files.exists("/QUOTE.ASC"));
}

// One link points at a real file and the other at nothing. Closing must put a plain file in place
// of the link itself, without writing through to the first target or creating the second.
TEST_F(TextWriterTest, ALinkAtTheNameIsReplacedAndWhatItNamesKept) {
  files.add_file("/BBS/TN.CFG", "settings");
  files.add_link("/QUOTE.ASC", "/BBS/TN.CFG");
  files.add_link("/QUOTE.ANS", "/NOWHERE");
  for (const char* name : {"QUOTE.ASC", "QUOTE.ANS"}) {
    SCOPED_TRACE(name);
    writer.open_output(name, 3);
    writer.write_line(3, "screen");
    writer.close_channel(3);
    EXPECT_FALSE(files.is_link(std::string("/") + name));
    EXPECT_EQ(files.contents(std::string("/") + name), "screen\r\n");
  }
  EXPECT_EQ(files.contents("/BBS/TN.CFG"), "settings");
  EXPECT_FALSE(files.exists("/NOWHERE"));
}

// Opening alone starts an empty replacement, and closing commits it even though no byte was
// written, so the old 1000 bytes are gone.
TEST_F(TextWriterTest, ClosingWithoutWritingEmptiesAnExistingFile) {
  files.add_file("/QUOTE.ANS", std::string(1000, 'o'));
  writer.open_output("QUOTE.ANS", 2);
  writer.close_all();
  EXPECT_EQ(files.contents("/QUOTE.ANS"), "");
  EXPECT_EQ(files.open_handles(), 0);
}

TEST_F(TextWriterTest, WritesWholeBlocksAndAShorterLastOne) {
  writer.open_output("QUOTE.ASC", 3);
  std::string expected;
  for (int i = 0; i < 13; ++i) {
    std::string item(100, static_cast<char>('a' + i));
    writer.write_text(3, item);
    expected += item;
  }
  // An empty item still adds CR LF, giving 13 * 100 + 2 = 1302 bytes, which leave as 512 + 512 +
  // 278.
  writer.write_line(3, "");
  expected += "\r\n";
  writer.close_channel(3);
  EXPECT_EQ(files.write_requests, (std::vector<std::size_t>{512, 512, 278}));
  EXPECT_EQ(files.contents("/QUOTE.ASC"), expected);
}

TEST_F(TextWriterTest, BytesReachTheFileUnchangedWithCrLfAtLineEnds) {
  writer.open_output("TN.CFG", 1);
  // The length is given because the item holds a zero byte, which would otherwise end it early.
  // Byte 26 must survive here, since it is left out only for devices. The space after \xFF also
  // ends the hex escape, which would otherwise take in the b.
  const std::string item("a\r\n\x1A\0\xFF b", 8);
  writer.write_text(1, item);
  writer.write_line(1, std::string(300, 'x'));
  writer.write_line(1, "abc");
  writer.close_channel(1);
  EXPECT_EQ(files.contents("/TN.CFG"), item + std::string(300, 'x') + "\r\nabc\r\n");
}

// A name not found is created with its last part in upper case. A name found in another spelling
// is replaced under the spelling it already has, so the listing shows quote.asc and no second
// entry.
TEST_F(TextWriterTest, ANewFileGetsAnUpperCaseNameAndAnExistingOneIsReused) {
  writer.open_output("quote.ans", 2);
  writer.write_line(2, "x");
  writer.close_channel(2);
  EXPECT_EQ(files.names_in("/"), (std::vector<std::string>{"QUOTE.ANS"}));

  files.add_file("/quote.asc", "old");
  writer.open_output("QUOTE.ASC", 3);
  writer.close_channel(3);
  EXPECT_EQ(files.names_in("/"), (std::vector<std::string>{"QUOTE.ANS", "quote.asc"}));
  EXPECT_EQ(files.contents("/QUOTE.ASC"), "");
}

TEST_F(TextWriterTest, TheSameFileCannotBeOpenedOnTwoChannels) {
  writer.open_output("quote.ans", 2);
  // Channel 3 is free, so this 55 can come only from the path comparison, which sees both
  // spellings as one completed path.
  EXPECT_EQ(failure_of([&] { writer.open_output("QUOTE.ANS", 3); }), 55);
  EXPECT_EQ(channels.find(3), nullptr);

  auto input = std::make_unique<InputChannel>();
  // Copied while channel 2 is still open, because closing it frees the record that holds the path.
  // Afterwards only this input channel holds the path, so the last 55 shows that files open for
  // reading block an open too.
  input->completed_path = channels.find(2)->completed_path;
  writer.close_channel(2);
  channels.add(1, std::move(input));
  EXPECT_EQ(failure_of([&] { writer.open_output("Quote.Ans", 2); }), 55);
}

TEST_F(TextWriterTest, ChecksComeInTheirOrder) {
  files.add_file("/USED.TXT", "");
  // Keeps channel 5 occupied for the whole table, which is why the loop does not expect that
  // channel to be empty.
  writer.open_output("USED.TXT", 5);
  struct Case {
    const char* name;
    int channel;
    int failure;
  };
  // Cases with two faults show which check runs first: "a+b.txt" on channel 0 gives 64 for the
  // name, not 52 for the channel. For device names the channel is checked before the kind of
  // device.
  const Case cases[] = {
      {"", 0, 52},              // empty name before everything
      {"a+b.txt", 0, 64},       // the name before the channel number
      {"a*.txt", 256, 64},
      {"\\NOWHERE\\X.ANS", 2, 76},
      {"OTHER.TXT", 0, 52},
      {"OTHER.TXT", 256, 52},
      {"OTHER.TXT", 5, 55},     // a channel in use, whatever the file
      {"SCRN:", 0, 52},         // device names: channel checks first
      {"SCRN:", 5, 55},
      {"KYBD:", 2, 54},
      {"PIPE:", 2, 68},
      {"com1:", 2, 68},
      {"COM2:9600,N,8,1", 2, 68},
      {"LPT1:", 2, 68},
      {"lpt3:", 2, 68},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(c.channel));
    EXPECT_EQ(failure_of([&] { writer.open_output(c.name, c.channel); }), c.failure);
    if (c.channel != 5) {
      EXPECT_EQ(channels.find(c.channel), nullptr);
    }
  }
  // The one handle belongs to USED.TXT; no refused open left another behind.
  EXPECT_EQ(files.open_handles(), 1);
}

// What each report becomes is host_failures_test's; these show each of the
// two requests asks about its own operation and leaves no channel behind.
TEST_F(TextWriterTest, HostReportsAtOpeningBecomeFailures) {
  enum Stage { first_open, creation };
  struct Case {
    Stage stage;
    HostError report;
    int failure;
  };
  const Case cases[] = {
      {first_open, HostError::access_denied, 75},
      {first_open, HostError::too_many_open_files, 67},
      {creation, HostError::no_directory_entry, 67},
      {creation, HostError::write_protected, 70},
      {creation, HostError::sharing_violation, 70},  // another run's lock on the directory
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "stage " << c.stage << ", report "
                                    << static_cast<int>(c.report));
    platform::MemoryFileSystem host;
    ChannelTable table(host);
    TextWriter writer_on_host(table, console);
    // An existing file makes the first request the one that fails. Without it that request reports
    // file not found, and only then is creation tried.
    if (c.stage == first_open) {
      host.add_file("/QUOTE.ANS", "old");
      host.fail_open = c.report;
    }
    if (c.stage == creation) host.fail_create = c.report;

    EXPECT_EQ(failure_of([&] { writer_on_host.open_output("QUOTE.ANS", 2); }), c.failure);
    EXPECT_EQ(table.find(2), nullptr);
    EXPECT_EQ(host.open_handles(), 0);
    if (c.stage == first_open) {
      EXPECT_EQ(host.contents("/QUOTE.ANS"), "old");
    }
    // The name exists only where the test put it beforehand; a refused creation leaves no entry.
    EXPECT_EQ(host.exists("/QUOTE.ANS"), c.stage == first_open);
  }
}

TEST_F(TextWriterTest, AFullDiskDropsTheFileAndFreesTheChannel) {
  files.add_file("/QUOTE.ANS", "old");
  writer.open_output("QUOTE.ANS", 2);
  files.space_left = 700;
  // Byte 513 sends out the first 512, leaving room for 188. The second 512 fill the buffer
  // exactly, and a full buffer is flushed only when another byte arrives, so the failure waits for
  // the next write.
  writer.write_text(2, std::string(1024, 'a'));  // the first block goes out
  EXPECT_EQ(failure_of([&] { writer.write_text(2, "b"); }), 61);
  EXPECT_EQ(channels.find(2), nullptr);
  EXPECT_EQ(files.open_handles(), 0);
  EXPECT_EQ(files.contents("/QUOTE.ANS"), "old");
  // The failed flush closed the channel, so a further write is refused as one to a channel that is
  // not open.
  EXPECT_EQ(failure_of([&] { writer.write_text(2, "c"); }), 52);
}

// What the host said about a full disk is kept, even though the file is
// closed before the failure is raised.
TEST_F(TextWriterTest, AFullDiskNamesTheFileItHappenedTo) {
  files.add_directory("/OUT");
  writer.open_output("C:\\OUT\\QUOTE.ANS", 2);
  files.space_left = 10;
  auto failure = testing::caught([&] { writer.write_text(2, std::string(600, 'a')); });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->number(), 61);
  EXPECT_EQ(failure->cause().path, "/OUT/QUOTE.ANS");
  EXPECT_EQ(failure->cause().reason, "no room for the data");
  // A refused creation names the path the host tried.
  files.fail_create = HostError::access_denied;
  // Nothing stands at this name, so the request goes on to creation, where the last part has
  // become NEW.ASC. The reported path shows that spelling.
  auto refused = testing::caught([&] { writer.open_output("C:\\OUT\\New.Asc", 3); });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->number(), 75);
  EXPECT_EQ(refused->cause().path, "/OUT/NEW.ASC");
  EXPECT_EQ(refused->cause().reason, "access denied");
}

// Every file is written out before any is committed: a full disk on one
// leaves all of them uncommitted.
TEST_F(TextWriterTest, AFullDiskAtClosingCommitsNoFile) {
  struct Case {
    const char* what;
    std::size_t space;
    int lost;  // the channel whose file did not fit
  };
  // Each file has 302 bytes waiting in its buffer. With room for 100 the first does not fit; with
  // room for 400 the first takes 302 and the second finds only 98 left.
  for (const Case c : {Case{"the first", 100, 2}, Case{"the second", 400, 3}}) {
    SCOPED_TRACE(c.what);
    platform::MemoryFileSystem host;
    ChannelTable table(host);
    TextWriter writer_on_host(table, console);
    host.add_file("/QUOTE.ANS", "old ansi");
    host.add_file("/QUOTE.ASC", "old plain");
    writer_on_host.open_output("QUOTE.ANS", 2);
    writer_on_host.open_output("QUOTE.ASC", 3);
    writer_on_host.write_line(2, std::string(300, 'a'));
    writer_on_host.write_line(3, std::string(300, 'p'));
    host.space_left = c.space;
    EXPECT_EQ(failure_of([&] { writer_on_host.close_all(); }), 61);
    EXPECT_EQ(table.find(c.lost), nullptr);
    EXPECT_EQ(host.contents("/QUOTE.ANS"), "old ansi");
    EXPECT_EQ(host.contents("/QUOTE.ASC"), "old plain");
    // The other channel is still open; a caller that goes on closing
    // commits it, one that drops it leaves its name as it was.
    int other = c.lost == 2 ? 3 : 2;
    ASSERT_NE(table.find(other), nullptr);
    host.space_left.reset();
    // When channel 3 was the one lost, channel 2 had already been written out by the failed call.
    // The exact comparison below shows that its bytes are not written a second time.
    writer_on_host.close_all();
    EXPECT_EQ(host.contents(other == 2 ? "/QUOTE.ANS" : "/QUOTE.ASC"),
              std::string(300, other == 2 ? 'a' : 'p') + "\r\n");
    EXPECT_FALSE(table.any_open());
    EXPECT_EQ(host.open_handles(), 0);
  }
}

TEST_F(TextWriterTest, OtherWriteErrorsKeepTheChannelOpenAndLoseTheBuffer) {
  struct Case {
    std::optional<HostError> platform::MemoryFileSystem::*slot;
    HostError report;
    int failure;
  };
  const auto write = &platform::MemoryFileSystem::fail_write;
  const Case cases[] = {
      {write, HostError::access_denied, 75},
      {write, HostError::io_error, 57},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    platform::MemoryFileSystem host;
    ChannelTable table(host);
    TextWriter writer_on_host(table, console);
    writer_on_host.open_output("QUOTE.ANS", 2);
    // Exactly fills the buffer without flushing it, so the fault set next meets the flush caused
    // by the following byte.
    writer_on_host.write_text(2, std::string(512, 'a'));
    host.*c.slot = c.report;
    // The flush for the arriving byte fails; that byte is lost too.
    EXPECT_EQ(failure_of([&] { writer_on_host.write_text(2, "bc"); }), c.failure);
    ASSERT_NE(table.find(2), nullptr);
    // The injected fault hits one write only, so the close succeeds without a reset. The file then
    // holds just this line, because the 512 buffered bytes went with the failed flush.
    writer_on_host.write_line(2, "d");
    writer_on_host.close_channel(2);
    EXPECT_EQ(host.contents("/QUOTE.ANS"), "d\r\n");
  }
}

// The five bytes stay buffered until the close, so a write fault strikes there. Unlike a fault in
// the middle of writing, it frees the channel whatever the error, and the old content stays
// whether writing, syncing or committing failed.
TEST_F(TextWriterTest, FailuresWhileClosingComeWithTheChannelFreed) {
  struct Case {
    std::optional<HostError> platform::MemoryFileSystem::*slot;
    HostError report;
    int failure;
  };
  const Case cases[] = {
      {&platform::MemoryFileSystem::fail_write, HostError::access_denied, 75},
      {&platform::MemoryFileSystem::fail_write, HostError::disk_full, 61},
      {&platform::MemoryFileSystem::fail_sync, HostError::disk_full, 61},
      {&platform::MemoryFileSystem::fail_sync, HostError::io_error, 57},
      {&platform::MemoryFileSystem::fail_commit, HostError::access_denied, 75},
      {&platform::MemoryFileSystem::fail_commit, HostError::write_protected, 70},
      {&platform::MemoryFileSystem::fail_commit, HostError::io_error, 57},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    platform::MemoryFileSystem host;
    ChannelTable table(host);
    TextWriter writer_on_host(table, console);
    host.add_file("/QUOTE.ANS", "old");
    writer_on_host.open_output("QUOTE.ANS", 2);
    writer_on_host.write_line(2, "abc");
    host.*c.slot = c.report;
    EXPECT_EQ(failure_of([&] { writer_on_host.close_channel(2); }), c.failure);
    EXPECT_EQ(table.find(2), nullptr);
    EXPECT_EQ(host.open_handles(), 0);
    EXPECT_EQ(host.contents("/QUOTE.ANS"), "old");
  }
}

TEST_F(TextWriterTest, ADeviceGetsEachByteAtOnceWithoutByte26) {
  files.add_device("/NUL");
  writer.open_output("nul", 2);
  ASSERT_TRUE(channels.find(2)->device);
  // The literal is split so that b is not read as part of the hex escape. The buffer holds one
  // byte: b pushes a out, and the end of the write sends b, making two requests.
  writer.write_text(2, "a\x1A" "b");
  EXPECT_EQ(files.write_requests, (std::vector<std::size_t>{1, 1}));
  // Byte 26 is skipped, so only CR and LF are sent, one request each.
  writer.write_line(2, "\x1A");
  EXPECT_EQ(files.write_requests, (std::vector<std::size_t>{1, 1, 1, 1}));
  writer.close_channel(2);
  EXPECT_EQ(files.write_requests.size(), 4u);
}

// Many lines at once go to a disk file in one write, after what the
// buffer held; a device still gets them a byte at a time; a full disk
// fails as a flush does.
TEST_F(TextWriterTest, LinesWrittenAtOnceFollowTheBufferInOneWrite) {
  writer.open_output("QUOTES.BBS", 1);
  writer.write_text(1, "first");
  const std::string lines = "one\r\ntwo\r\n" + std::string(2000, 'x') + "\r\n";
  writer.write_lines(1, lines);
  writer.write_line(1, "last");
  // The five buffered bytes must go first to keep the order. The 2012 bytes of lines follow in one
  // request, and "last" is still in the buffer.
  EXPECT_EQ(files.write_requests, (std::vector<std::size_t>{5, lines.size()}));
  writer.close_channel(1);
  EXPECT_EQ(files.contents("/QUOTES.BBS"), "first" + lines + "last\r\n");

  files.add_device("/NUL");
  writer.open_output("nul", 2);
  files.write_requests.clear();
  writer.write_lines(2, "a\x1A" "b");
  EXPECT_EQ(files.write_requests, (std::vector<std::size_t>{1, 1}));
  writer.close_channel(2);

  files.add_file("/FULL.BBS", "old");
  writer.open_output("FULL.BBS", 3);
  files.space_left = 700;
  // All 1024 bytes are asked for at once against room for 700, and the channel is dropped just as
  // after a failed flush.
  EXPECT_EQ(failure_of([&] { writer.write_lines(3, std::string(1024, 'a')); }), 61);
  EXPECT_EQ(channels.find(3), nullptr);
  EXPECT_EQ(files.contents("/FULL.BBS"), "old");
}

TEST_F(TextWriterTest, ScreenAndConsoleNamesWriteToTheConsole) {
  writer.open_output("SCRN:", 2);
  writer.open_output("cons:", 3);
  writer.write_text(2, "ab");
  writer.write_line(3, "cd");
  // The two channels share one console, and text written without a line end leaves the next item
  // to follow directly on it.
  EXPECT_NE(terminal.output.find("abcd"), std::string::npos);
  EXPECT_TRUE(files.write_requests.empty());
  writer.close_all();
  EXPECT_FALSE(channels.any_open());
}

TEST_F(TextWriterTest, WritesCheckTheChannelFirst) {
  auto input = std::make_unique<InputChannel>();
  channels.add(1, std::move(input));
  // Numbers out of range and the unopened channel 4 fail alike with 52, while channel 1 is open
  // but for reading, which gives 54.
  const std::pair<int, int> cases[] = {{0, 52}, {256, 52}, {-1, 52}, {4, 52}, {1, 54}};
  for (auto [channel, failure] : cases) {
    SCOPED_TRACE(channel);
    EXPECT_EQ(failure_of([&] { writer.write_line(channel, "x"); }), failure);
    EXPECT_EQ(failure_of([&] { writer.write_text(channel, "x"); }), failure);
  }
  EXPECT_TRUE(files.write_requests.empty());
}

TEST(TextOperations, ByteTextsAndJoinsKeepToTheirLimits) {
  EXPECT_EQ(text_from_byte(1), Text(1, '\x01'));
  EXPECT_EQ(text_from_byte(0), Text(1, '\0'));
  EXPECT_EQ(text_from_byte(255), Text(1, '\xFF'));
  for (int code : {-1, 256}) EXPECT_EQ(failure_of([&] { text_from_byte(code); }), 5);

  // Joining only appends: the doubled backslash is kept, not tidied into one.
  EXPECT_EQ(join_text("C:\\BBS\\", "\\QUOTE.ANS"), "C:\\BBS\\\\QUOTE.ANS");
  // 32000 + 767 is exactly the longest text allowed; the last check below goes one byte beyond it.
  EXPECT_EQ(join_text(Text(32000, 'a'), Text(767, 'b')).size(), 32767u);
  EXPECT_EQ(failure_of([&] { join_text(Text(20000, 'a'), Text(20000, 'b')); }), 5);
  EXPECT_EQ(failure_of([&] { join_text(Text(32767, 'a'), "b"); }), 5);
}

}  // namespace
}  // namespace tarnivello
