/*
 * Checks complete_name and device_name against tables of names, with a MemoryFileSystem standing
 * in for the host and supplying the current directory. The rule table compares both results of a
 * completion, the DOS path and the host components, or else the failure number. Separate tests
 * cover the length limit at its exact edge and the cause a refusal carries. Each table row runs on
 * a file system of its own, so rows can be added or reordered freely.
 */
#include "services/name_completion.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/fakes/memory_file_system.hpp"
#include "services/failure.hpp"
#include "testing/service_fixtures.hpp"

namespace tarnivello {
namespace {

using testing::failure_of;

// One row of the rule table; failure 0 marks a name that completes, and only then are completed
// and host compared.
struct NameCase {
  std::string name;
  std::string current_directory;  // host path of C:'s current directory
  std::string completed;          // empty when it fails
  std::vector<std::string> host;  // host components
  int failure = 0;
};

NameCase completes(std::string name, std::string cwd, std::string completed,
                   std::vector<std::string> host) {
  return {std::move(name), std::move(cwd), std::move(completed), std::move(host), 0};
}

// The root default matters to rows such as "..": with no component to remove it fails with 64,
// while from /bbs it would complete to the root.
NameCase fails(std::string name, int failure, std::string cwd = "/") {
  return {std::move(name), std::move(cwd), {}, {}, failure};
}

TEST(CompleteName, Rules) {
  // An empty last component is a real one. For "C:" in /bbs nothing is left after the drive, yet
  // the component loop still runs once and adds an empty name, which gives "C:\BBS\" and the host
  // components "bbs" and "". In /verylongname.d the ninth letter brings in a point and NAME fills
  // the four places after it; the written point then turns into "_" and is cut off, leaving
  // VERYLONG.NAME.
  const NameCase cases[] = {
      // Drive, current directory and separators.
      completes("TN.CFG", "/", "C:\\TN.CFG", {"TN.CFG"}),
      completes("tn.cfg", "/Sbbs/Text", "C:\\SBBS\\TEXT\\TN.CFG", {"Sbbs", "Text", "tn.cfg"}),
      completes("c:quotes.bbs", "/bbs", "C:\\BBS\\QUOTES.BBS", {"bbs", "quotes.bbs"}),
      completes("C:", "/bbs", "C:\\BBS\\", {"bbs", ""}),
      completes("\\sbbs\\text\\quote.ans", "/bbs", "C:\\SBBS\\TEXT\\QUOTE.ANS",
                {"sbbs", "text", "quote.ans"}),
      completes("/a/b\\c", "/", "C:/A/B\\C", {"a", "b", "c"}),
      completes("c:/x", "/", "C:/X", {"x"}),
      completes("D:\\X", "/", "D:\\X", {"X"}),
      completes("sub\\f", "/bbs", "C:\\BBS\\SUB\\F", {"bbs", "sub", "f"}),
      // "." and "..", also against the current directory.
      completes("\\a\\.\\b", "/", "C:\\A\\B", {"a", "b"}),
      completes("\\a\\..\\b", "/", "C:\\B", {"b"}),
      completes("..\\f", "/bbs/sub", "C:\\BBS\\F", {"bbs", "f"}),
      completes(".\\f", "/bbs", "C:\\BBS\\F", {"bbs", "f"}),
      completes("\\a\\..", "/", "C:\\", {}),
      completes("\\a\\.", "/", "C:\\A", {"a"}),
      // Empty components stay.
      completes("C:\\TXT\\\\QUOTE.ANS", "/", "C:\\TXT\\\\QUOTE.ANS", {"TXT", "", "QUOTE.ANS"}),
      completes("\\\\QUOTE.ANS", "/", "C:\\\\QUOTE.ANS", {"", "QUOTE.ANS"}),
      completes("\\a\\", "/", "C:\\A\\", {"a", ""}),
      // The 8.3 form; the host keeps the whole name.
      completes("\\abcdefghijklmnop", "/", "C:\\ABCDEFGH.IJKL", {"abcdefghijklmnop"}),
      completes("\\abcdefgh.ijklmn", "/", "C:\\ABCDEFGH.IJK", {"abcdefgh.ijklmn"}),
      completes("\\directory1\\f", "/", "C:\\DIRECTOR.Y1\\F", {"directory1", "f"}),
      completes("\\abc.", "/", "C:\\ABC.", {"abc."}),
      completes("\\a b", "/", "C:\\A B", {"a b"}),
      completes("\\\xe9t\xe9", "/", "C:\\\xe9T\xe9", {"\xe9t\xe9"}),
      // Wildcards only count in the last component.
      completes("\\a*b\\f", "/", "C:\\A*B\\F", {"a*b", "f"}),
      // Host directory names that DOS could not spell are made spellable.
      completes("f", "/.config/a.b.c/x+y", "C:\\_CONFIG\\A.B_C\\X_Y\\F",
                {".config", "a.b.c", "x+y", "f"}),
      completes("f", "/verylongname.d", "C:\\VERYLONG.NAME\\F", {"verylongname.d", "f"}),
      completes("f", "/" + std::string(40, 'd') + "/" + std::string(40, 'e'),
                "C:\\DDDDDDDD.DDDD\\EEEEEEEE.EEEE\\F",
                {std::string(40, 'd'), std::string(40, 'e'), "f"}),
      // Names that fail.
      fails("", 52),
      fails("\\..", 64),
      fails("..", 64),
      fails("\\a\\..\\..", 64),
      fails("\\...", 64),
      fails("\\.abc", 64),
      fails("\\..a", 64),
      fails("\\a.b.c", 64),
      fails("\\abcdefghi.txt", 64),  // the point put in counts as the first
      fails("\\a+b", 64),
      fails("a,b", 64),
      fails("a;b", 64),
      fails("\\a:b", 64),
      fails("ab:", 64),
      fails("a<b", 64),
      fails("a=b", 64),
      fails("a>b", 64),
      fails("a[b", 64),
      fails("a]b", 64),
      fails("a|b", 64),
      fails("a\"b", 64),
      fails("a\tb", 64),
      fails("a\x1f", 64),
      fails("\\dir\\*.txt", 64),
      fails("q?", 64),
      fails("\\a*b\\c\\d?e", 64),
      fails("\\x\\abcdefghijkl;", 64),  // refused even where it would be cut off
      fails("D:X", 68),
      fails("E:", 68),
      fails("E:..\\..", 68),  // the current directory is needed first
  };
  for (const auto& c : cases) {
    // The rows share the same expectations, so the trace is what tells which one failed.
    SCOPED_TRACE("name '" + c.name + "' in " + c.current_directory);
    platform::MemoryFileSystem fs;
    fs.set_current_directory(c.current_directory);
    CompletedName completed;
    // The completion is assigned inside the lambda so that the checks below can read it; a row
    // that completes expects 0 here.
    EXPECT_EQ(failure_of([&] { completed = complete_name(c.name, fs); }), c.failure);
    // Failing rows have an empty completed, on which front() below would be undefined.
    if (c.failure == 0) {
      EXPECT_EQ(completed.completed_path, c.completed);
      EXPECT_EQ(completed.host_path.components, c.host);
      // The expected path begins with the drive letter, so the row needs no field for it: "D:\X"
      // expects D.
      EXPECT_EQ(completed.host_path.drive, c.completed.front());
    }
  }
}

// The limit applies to the completed 8.3 form: 129 characters pass, 130 fail.
TEST(CompleteName, LongestPath) {
  std::string directories;
  // Thirteen components of nine characters, separator included, make 117; the ten of "\abcde.fgh"
  // bring that to 127.
  for (int i = 0; i < 13; ++i) directories += "\\abcdefgh";
  const std::string longest = directories + "\\abcde.fgh";  // "C:" and 127
  const std::string too_long = directories + "\\abcdef.ghi";

  platform::MemoryFileSystem fs;
  EXPECT_EQ(complete_name(longest, fs).completed_path.size(), 129u);
  // The extension fghxyz is cut back to fgh before the length is measured, so a longer typed name
  // still passes.
  EXPECT_EQ(complete_name(longest + "xyz", fs).completed_path.size(), 129u);  // cut to 8.3
  EXPECT_EQ(failure_of([&] { complete_name(too_long, fs); }), 64);

  // The current directory counts towards it.
  fs.set_current_directory("/abcdefgh/abcdefgh");
  // Dropping 19 characters removes two directories and the separator after them, which makes the
  // name relative. The current directory puts the same two back, so the full path is again 129
  // long.
  EXPECT_EQ(complete_name(longest.substr(19), fs).completed_path.size(), 129u);
  EXPECT_EQ(failure_of([&] { complete_name(too_long.substr(19), fs); }), 64);
}

// A refused name is the cause's path, as given, with the rule it breaks.
TEST(CompleteName, RefusalsNameTheNameAndTheRule) {
  // Each row breaks one rule, and the reason must match word for word; rewording a message in
  // complete_name means changing it here too.
  const std::pair<std::string, std::string> cases[] = {
      {"my.old.dir\\QUOTE.ANS", "a part of the name holds two points"},
      {".hidden\\QUOTE.ANS", "a part of the name begins with a point"},
      {"C:\\SBBS;\\QUOTE.ANS", "a name may not hold the character \";\""},
      {"\\..\\QUOTE.ANS", "\"..\" above the root directory"},
      {"\\TEXT\\*.ANS", "a file name may not hold * or ?"},
      {"D:QUOTE.ANS", "no drive D: here (C: is the root directory)"},
  };
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    platform::MemoryFileSystem fs;
    auto failure = testing::caught([&] { complete_name(name, fs); });
    // Stops the test here, because the lines below read through failure.
    ASSERT_TRUE(failure);
    // The rule checks raise with an empty path, and complete_name fills in the name on the way
    // out; this holds it to the typed spelling, not the upper-cased one.
    EXPECT_EQ(failure->cause().path, name);
    EXPECT_EQ(failure->cause().reason, reason);
  }
  std::string directories;
  // Fifteen components make 135 characters, 137 with "C:", which is well past the limit.
  for (int i = 0; i < 15; ++i) directories += "\\abcdefgh";
  auto too_long = testing::caught([&] {
    platform::MemoryFileSystem fs;
    complete_name(directories, fs);
  });
  ASSERT_TRUE(too_long);
  EXPECT_EQ(too_long->cause().reason, "longer than 129 characters in its DOS form");
}

TEST(DeviceName, TheNineDevices) {
  // Only the first five bytes decide: four letters and a colon. "com2:9600" is therefore a device
  // whatever follows, "SCRN" is too short, and "C:SCRN:" has R as its fifth byte. "LPT4:" has the
  // right shape but is not in the list.
  const std::pair<const char*, const char*> cases[] = {
      {"KYBD:", "KYBD"}, {"scrn:", "SCRN"}, {"Cons:x", "CONS"}, {"COM1:", "COM1"},
      {"com2:9600", "COM2"}, {"LPT1:", "LPT1"}, {"lpt2:", "LPT2"}, {"LPT3:", "LPT3"},
      {"pipe:", "PIPE"}, {"SCRN", ""}, {"LPT4:", ""}, {"CON:", ""}, {"NUL", ""},
      {"C:SCRN:", ""}, {"", ""}, {"scrn;", ""},
  };
  for (const auto& [name, device] : cases) EXPECT_EQ(device_name(name), device) << name;
}

}  // namespace
}  // namespace tarnivello
