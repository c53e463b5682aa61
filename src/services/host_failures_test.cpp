/*
 * Checks the choice of failure numbers and the making of causes against expectations written out
 * by hand. One test sweeps the operations to show that device trouble ignores them, and a second
 * pins the number for single combinations of operation, report and target. The rest cover short
 * writes and the fallback from the host's words to plain ones, ending with a failure that is
 * really raised and caught. The tests share only constant data, so they can run in any order.
 */
#include "services/host_failures.hpp"

#include <gtest/gtest.h>

#include <string>

#include "services/failure.hpp"

namespace tarnivello {
namespace {

using platform::HostError;
using Op = HostOperation;

// Used only for the trace text of a failed check. The switch has no default, so a compiler that
// warns about unhandled enumerators can point out a new operation; the final return serves values
// outside the enumeration.
const char* name_of(Op operation) {
  switch (operation) {
    case Op::open_for_reading: return "open for reading";
    case Op::open_for_writing: return "open for writing";
    case Op::creation: return "creation";
    case Op::read: return "read";
    case Op::write: return "write";
    case Op::commit: return "commit";
    case Op::close: return "close";
  }
  return "?";
}

// Kept by hand: an operation added to HostOperation but not here is silently left out of the sweep
// below. The first element also serves as the reference the others are compared with.
constexpr Op every_operation[] = {Op::open_for_reading, Op::open_for_writing, Op::creation,
                                  Op::read, Op::write, Op::commit, Op::close};

// Device trouble wins over everything an operation would make of a
// report: the failure depends on the report and on whether a device or a
// disk file was reached, never on the request.
TEST(HostFailures, DeviceTroubleDoesNotDependOnTheOperation) {
  // These are the reports that have a row in the device_trouble table. A report with no row there
  // would fail the sweep as soon as two operations treat it differently, as access_denied does: 75
  // when opening for reading, 57 when reading from a device.
  const HostError troubles[] = {
      HostError::sharing_violation, HostError::write_protected, HostError::no_such_unit,
      HostError::out_of_paper,      HostError::write_fault,     HostError::not_ready,
      HostError::unknown_medium,    HostError::io_error,        HostError::interrupted,
  };
  for (bool device : {false, true}) {
    for (HostError report : troubles) {
      // The reference is taken anew for each report and target, because the target may change the
      // number: not_ready is 71 for a disk file and 24 for a device. The sweep proves only that
      // the operations agree; the numbers themselves are pinned by the next test.
      FailureNumber first = host_failure(every_operation[0], report, device);
      for (Op operation : every_operation) {
        // A failed EXPECT_EQ does not stop the loops, so the trace is what tells which operation,
        // report and target went wrong.
        SCOPED_TRACE(testing::Message() << name_of(operation) << ", report "
                                        << static_cast<int>(report)
                                        << (device ? ", device" : ", disk"));
        EXPECT_EQ(host_failure(operation, report, device), first);
      }
    }
  }
}

TEST(HostFailures, EachReportAtEachOperation) {
  // The expected failure is a plain int rather than an enumerator, so that the table also catches
  // a changed value in FailureNumber.
  struct Case {
    Op operation;
    HostError report;
    bool device;
    int failure;
  };
  // The rows reach all three lookup tables. For disk_full on a disk file, creation gives 67 and
  // commit 61 through rows of their own, while read gives 75 through its default. Rows that repeat
  // a pair with device set to true show where the target matters: access_denied on a read is 75
  // for a disk file and 57 for a device.
  const Case cases[] = {
      {Op::open_for_reading, HostError::path_not_found, false, 76},
      {Op::open_for_reading, HostError::access_denied, false, 75},
      {Op::open_for_reading, HostError::sharing_violation, false, 70},
      {Op::open_for_reading, HostError::file_not_found, false, 53},
      {Op::open_for_reading, HostError::too_many_open_files, false, 53},
      {Op::open_for_reading, HostError::out_of_memory, false, 53},
      {Op::open_for_reading, HostError::not_ready, false, 71},
      {Op::open_for_reading, HostError::unknown_medium, false, 72},
      {Op::open_for_reading, HostError::write_protected, false, 70},
      {Op::open_for_reading, HostError::io_error, false, 57},
      {Op::open_for_reading, HostError::no_such_unit, false, 68},

      {Op::open_for_writing, HostError::path_not_found, false, 76},
      {Op::open_for_writing, HostError::access_denied, false, 75},
      {Op::open_for_writing, HostError::sharing_violation, false, 70},
      {Op::open_for_writing, HostError::write_protected, false, 70},
      {Op::open_for_writing, HostError::no_such_unit, false, 68},
      {Op::open_for_writing, HostError::not_ready, false, 71},
      {Op::open_for_writing, HostError::unknown_medium, false, 72},
      {Op::open_for_writing, HostError::io_error, false, 57},
      {Op::open_for_writing, HostError::too_many_open_files, false, 67},
      {Op::open_for_writing, HostError::out_of_memory, false, 67},

      {Op::creation, HostError::path_not_found, false, 76},
      {Op::creation, HostError::access_denied, false, 75},
      {Op::creation, HostError::no_directory_entry, false, 67},
      {Op::creation, HostError::disk_full, false, 67},
      {Op::creation, HostError::too_many_open_files, false, 67},
      {Op::creation, HostError::write_protected, false, 70},
      {Op::creation, HostError::shared_directory, false, 70},
      {Op::open_for_writing, HostError::shared_directory, false, 70},

      {Op::read, HostError::access_denied, false, 75},
      {Op::read, HostError::sharing_violation, false, 70},
      {Op::read, HostError::not_ready, false, 71},
      {Op::read, HostError::unknown_medium, false, 72},
      {Op::read, HostError::io_error, false, 57},
      {Op::read, HostError::disk_full, false, 75},
      {Op::read, HostError::access_denied, true, 57},
      {Op::read, HostError::not_ready, true, 24},
      {Op::read, HostError::unknown_medium, true, 57},
      {Op::read, HostError::sharing_violation, true, 70},

      {Op::write, HostError::access_denied, false, 75},
      {Op::write, HostError::too_many_open_files, false, 75},
      {Op::write, HostError::sharing_violation, false, 70},
      {Op::write, HostError::write_protected, false, 70},
      {Op::write, HostError::io_error, false, 57},
      {Op::write, HostError::not_ready, false, 71},
      {Op::write, HostError::write_fault, false, 25},
      {Op::write, HostError::access_denied, true, 57},

      {Op::commit, HostError::disk_full, false, 61},
      {Op::commit, HostError::access_denied, false, 75},
      {Op::commit, HostError::file_not_found, false, 75},
      {Op::commit, HostError::write_protected, false, 70},
      {Op::commit, HostError::io_error, false, 57},
      {Op::commit, HostError::not_ready, true, 24},

      {Op::close, HostError::access_denied, false, 75},
      {Op::close, HostError::sharing_violation, false, 70},
      {Op::close, HostError::not_ready, false, 71},
      {Op::close, HostError::io_error, false, 57},
      {Op::close, HostError::access_denied, true, 57},
      {Op::close, HostError::not_ready, true, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << name_of(c.operation) << ", report "
                                    << static_cast<int>(c.report)
                                    << (c.device ? ", device" : ", disk"));
    EXPECT_EQ(static_cast<int>(host_failure(c.operation, c.report, c.device)), c.failure);
  }
}

// The device flag alone decides here; no operation or host error takes part. That is why a device
// gives 57 even though a commit that reports disk_full gives 61.
TEST(HostFailures, AShortWriteIsADiskFullOrADeviceError) {
  EXPECT_EQ(short_write_failure(false), FailureNumber::disk_full);
  EXPECT_EQ(short_write_failure(true), FailureNumber::device_io_error);
}

// The cause of a refusal is what the host said; plain words stand in where
// it said nothing, and the name as given where it named no path.
TEST(HostFailures, CauseIsTheHostsWordsOrPlainOnes) {
  // The first three fields are the arguments of host_cause and the last is the result expected
  // from them.
  struct Case {
    HostError report;
    platform::HostCause said;
    std::string name;
    Cause cause;
  };
  // The first row gives both a host path and a name, to show that the host's path wins. The
  // disk_full row gives neither and expects an empty path. In the last two rows the bracketed part
  // follows the host's reason once and the plain words once.
  const Case cases[] = {
      {HostError::file_not_found, {"/sbbs/QUOTES.BBS", "No such file or directory"}, "C:\\X",
       {"/sbbs/QUOTES.BBS", "No such file or directory"}},
      {HostError::file_not_found, {"/sbbs/QUOTES.BBS", ""}, "", {"/sbbs/QUOTES.BBS",
                                                               "the file does not exist"}},
      {HostError::no_such_unit, {}, "D:\\OUT\\QUOTE.ANS",
       {"D:\\OUT\\QUOTE.ANS", "no such drive or device"}},
      {HostError::sharing_violation, {"/t/QUOTE.ANS", ""}, "", {"/t/QUOTE.ANS",
                                                               "locked by another process"}},
      {HostError::disk_full, {}, "", {"", "no room for the data"}},
      // Whom the run acted as follows the host's words, or the plain ones.
      {HostError::access_denied,
       {"/etc/shadow", "Permission denied", "acting as sbbs, the owner of /sbbs/ctrl"}, "",
       {"/etc/shadow", "Permission denied (acting as sbbs, the owner of /sbbs/ctrl)"}},
      {HostError::shared_directory, {"/srv/board", "", "acting as uid 4242, the owner of /b"}, "",
       {"/srv/board", "others may write the directory (acting as uid 4242, the owner of /b)"}},
  };
  for (const auto& c : cases) {
    // The expected reason serves as the label, since the rows have no names of their own.
    SCOPED_TRACE(c.cause.reason);
    Cause cause = host_cause(c.report, c.said, c.name);
    EXPECT_EQ(cause.path, c.cause.path);
    EXPECT_EQ(cause.reason, c.cause.reason);
  }
  // raise_short_write must leave by an exception, so the line after it runs only if it wrongly
  // returned. An exception of another type would pass this handler and be reported by GoogleTest
  // as a failure of the test.
  try {
    // The reason is left empty on purpose: only then do the device's own words replace those of
    // disk_full.
    raise_short_write(true, {"/dev/x", ""});
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), 57);
    EXPECT_EQ(failure.cause().path, "/dev/x");
    EXPECT_EQ(failure.cause().reason, "the device took only part of the data");
  }
}

}  // namespace
}  // namespace tarnivello
