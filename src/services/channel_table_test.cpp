#include "services/channel_table.hpp"

#include <gtest/gtest.h>

#include "platform/fakes/memory_file_system.hpp"
#include "services/failure.hpp"
#include "services/test_support.hpp"

namespace tarnivello {
namespace {

using platform::HostError;
using testing::failure_of;

class ChannelTableTest : public ::testing::Test {
 protected:
  ChannelTableTest() {
    files.add_file("/QUOTES.BBS", "a\r\n");
    files.add_device("/NUL");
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
