#include "services/channel_table.hpp"

#include <gtest/gtest.h>

#include "platform/host/fakes/memory_file_system.hpp"
#include "services/failure.hpp"
#include "testing/service_fixtures.hpp"

namespace tarnivello {
namespace {

using platform::HostError;
using testing::failure_of;

class ChannelTableTest : public ::testing::Test {
 protected:
  ChannelTableTest() {
    files.add_file("/QUOTES.BBS", "a\r\n");
    files.add_device("/NUL");
    files.reads_devices = true;
  }

  // An input channel on a file, as the reader opens it.
  Channel& open_input(int number, const std::string& name, bool device = false) {
    auto channel = std::make_unique<InputChannel>(device);
    channel->completed_path = "C:\\" + name;
    EXPECT_EQ(files.open(platform::HostPath{'C', {name}}, platform::OpenMode::read,
                         channel->handle),
              HostError::none);
    return channels.add(number, std::move(channel));
  }

  platform::MemoryFileSystem files;
  ChannelTable channels{files};
};

TEST_F(ChannelTableTest, ClosingPassesOverNumbersThatNameNoChannel) {
  open_input(1, "QUOTES.BBS");
  for (int number : {-1, 0, 2, 255, 256, 1000}) channels.close_channel(number);
  EXPECT_NE(channels.find(1), nullptr);
  channels.flush(1);  // an input channel has nothing to write out
  EXPECT_TRUE(files.write_requests.empty());
  channels.close_all();
  EXPECT_FALSE(channels.any_open());
  EXPECT_EQ(files.open_handles(), 0);
}

TEST_F(ChannelTableTest, SamePathIsFoundWhateverTheMode) {
  open_input(7, "QUOTES.BBS");
  EXPECT_TRUE(channels.path_open("C:\\QUOTES.BBS"));
  EXPECT_FALSE(channels.path_open("C:\\QUOTES.BB"));
  channels.close_channel(7);
  EXPECT_FALSE(channels.path_open("C:\\QUOTES.BBS"));
}

// The buffer of a closed input channel serves the next one of its size,
// so that reading a file twice holds one block of memory, not two; its
// bytes come from the new file, aligned for the line scan.
TEST_F(ChannelTableTest, AClosedInputChannelsBufferServesTheNext) {
  files.read_block = 4096;
  auto open_file = [&](int number) -> InputChannel& {
    platform::Handle handle = -1;
    EXPECT_EQ(files.open(platform::HostPath{'C', {"QUOTES.BBS"}}, platform::OpenMode::read, handle),
              HostError::none);
    channels.add_file(number, ChannelMode::input, handle, "C:\\QUOTES.BBS");
    return static_cast<InputChannel&>(*channels.find(number));
  };
  const std::uint8_t* first = open_file(1).buffer;
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % ReadBuffer::alignment, 0u);
  EXPECT_EQ(open_file(2).block, 4096u);
  channels.close_channel(1);
  EXPECT_EQ(open_file(3).buffer, first);
  files.read_block = 512;
  channels.close_channel(2);
  EXPECT_EQ(open_file(4).block, 512u);  // a buffer of another size is new
  channels.close_all();
  EXPECT_EQ(files.open_handles(), 0);
}

TEST_F(ChannelTableTest, AFailedCloseOfAnInputChannelStillFreesIt) {
  struct Case {
    const char* name;
    bool device;
    HostError report;
    int failure;
  };
  const Case cases[] = {
      {"QUOTES.BBS", false, HostError::access_denied, 75},
      {"NUL", true, HostError::not_ready, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure);
    open_input(1, c.name, c.device);
    open_input(2, c.name, c.device);
    files.fail_close = c.report;
    EXPECT_EQ(failure_of([&] { channels.close_all(); }), c.failure);
    EXPECT_EQ(channels.find(1), nullptr);
    EXPECT_NE(channels.find(2), nullptr);  // closing stops at the failure
    channels.close_all();
    EXPECT_FALSE(channels.any_open());
  }
}

}  // namespace
}  // namespace tarnivello
