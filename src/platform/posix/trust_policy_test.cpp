#include "platform/posix/trust_policy.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

namespace tarnivello::platform {
namespace {

// The accounts of a small machine: root, the board's user, an attacker, a
// third; a group of each, groups shared as the rows need.
constexpr uid_t root = 0, board = 1001, evil = 1002, third = 1003;
constexpr gid_t board_group = 1001, evil_group = 1002, staff = 50, shared_gid = 6300,
                unlisted_gid = 7000, empty_gid = 7100, nobodys_gid = 7200;

class TableAccounts : public AccountFacts {
 public:
  TableAccounts() {
    names_ = {{root, "root"}, {board, "board"}, {evil, "evil"}, {third, "third"}};
    groups_[0] = {"root", {root}, true, ""};
    groups_[board_group] = {"board", {board}, true, ""};
    groups_[evil_group] = {"evil", {evil}, true, ""};
    groups_[staff] = {"staff", {board, evil, third, 1004, 1005}, true, ""};
    // groupadd -o: two entries of one gid, root in one, evil in the other.
    groups_[shared_gid] = {"fa", {root, evil}, true, ""};
    groups_[unlisted_gid] = {"far", {board}, false, "the group database cannot be listed whole"};
    groups_[empty_gid] = {"spare", {}, true, ""};
    groups_[nobodys_gid] = {"", {}, true, ""};
  }
  const GroupFacts& group(gid_t group) override { return groups_[group]; }
  std::optional<std::string> user_name(uid_t user) override {
    auto found = names_.find(user);
    if (found == names_.end()) return std::nullopt;
    return found->second;
  }
  std::map<gid_t, GroupFacts> groups_;

 private:
  std::map<uid_t, std::string> names_;
};

DirectoryFacts directory(const std::string& path, uid_t owner, gid_t group, mode_t mode,
                         bool above = false) {
  DirectoryFacts facts;
  facts.path = path;
  facts.status.st_uid = owner;
  facts.status.st_gid = group;
  facts.status.st_mode = S_IFDIR | mode;
  facts.above = above;
  return facts;
}

DirectoryFacts with_acl(DirectoryFacts facts, std::vector<AclEntry> entries) {
  facts.acl = std::move(entries);
  return facts;
}

// owner rwx, a named user, owning group r-x, mask, others r-x.
std::vector<AclEntry> acl_granting(AclEntry::Tag tag, std::uint32_t id, std::uint16_t mask = 7) {
  using T = AclEntry::Tag;
  return {{T::owner, 7, 0}, {tag, 7, id}, {T::owning_group, 5, 0}, {T::mask, mask, 0},
          {T::others, 5, 0}};
}

// A chain from the directory up to the root.
std::vector<DirectoryFacts> chain(std::vector<DirectoryFacts> directories) {
  for (std::size_t i = 1; i < directories.size(); ++i) directories[i].above = true;
  return directories;
}

std::string refusal_words(const std::optional<Refusal>& refusal) {
  return refusal ? refusal->path + ": " + refusal->reason : std::string("(trusted)");
}

// Who may write a directory, by account: a group is one account only when
// every account that has it is that one; group 0 is root only when no
// other account has it; a group whose accounts could not all be listed is
// other users'; an ACL grant counts under its mask; above the directory a
// sticky bit leaves its owner alone.
TEST(TrustPolicy, WritersOfADirectoryByAccount) {
  using T = AclEntry::Tag;
  struct Row {
    const char* what;
    DirectoryFacts facts;
    uid_t user;
    const char* other;  // the words of the first other writer; "" for none
  };
  const Row rows[] = {
      {"the user's own 755", directory("/srv/b", board, board_group, 0755), board, ""},
      {"the user's private group", directory("/srv/b", board, board_group, 0775), board, ""},
      {"a group of several",
       directory("/srv/b", board, staff, 0775), board,
       "its group staff (gid 50) may write it (evil (uid 1002), third (uid 1003), uid 1004 and "
       "1 more have it)"},
      {"two entries of one gid", directory("/srv/b", root, shared_gid, 0775), root,
       "its group fa (gid 6300) may write it (evil (uid 1002) has it)"},
      {"group 0 that root alone has", directory("/srv/b", root, 0, 0775), board, ""},
      {"a group that could not be listed", directory("/srv/b", board, unlisted_gid, 0775), board,
       "its group far (gid 7000), whose accounts could not all be listed (the group database "
       "cannot be listed whole), may write it"},
      {"a group no account has", directory("/srv/b", board, empty_gid, 0775), board,
       "its group spare (gid 7100) may write it"},
      {"everyone", directory("/srv/b", board, board_group, 0777), board, "everyone may write it"},
      {"an ACL's user", with_acl(directory("/srv/b", board, board_group, 0775),
                                 acl_granting(T::user, evil)),
       board, "its ACL lets evil (uid 1002) write it"},
      {"an ACL's user under a read-only mask",
       with_acl(directory("/srv/b", board, board_group, 0755), acl_granting(T::user, evil, 5)),
       board, ""},
      {"an ACL's group", with_acl(directory("/srv/b", board, board_group, 0775),
                                  acl_granting(T::group, evil_group)),
       board, "the group evil (gid 1002) of its ACL, which only evil (uid 1002) has, may write it"},
      {"another's directory", directory("/srv/b", evil, evil_group, 0755), board,
       "it belongs to evil (uid 1002)"},
      {"sticky, as the directory itself", directory("/tmp", root, 0, 01777), board,
       "everyone may write it"},
      {"sticky, above", directory("/tmp", root, 0, 01777, true), board, ""},
  };
  for (const Row& row : rows) {
    TableAccounts accounts;
    std::optional<Writer> writer = other_writer(row.facts, row.user, accounts);
    EXPECT_EQ(writer ? writer_words(*writer, accounts) : "", row.other) << row.what;
  }
  // Group 0 that another account has is that account's as much as root's.
  TableAccounts accounts;
  accounts.groups_[0].accounts.insert(third);
  std::optional<Writer> writer =
      other_writer(directory("/srv/b", root, 0, 0775), root, accounts);
  ASSERT_TRUE(writer.has_value());
  EXPECT_EQ(writer_words(*writer, accounts),
            "its group root (gid 0) may write it (third (uid 1003) has it)");
}

// Whom a run acts as, from the working directory and those above it; and
// the mend of a refusal changes only what the run's starter or the user
// acted as owns: a run that is not root is never told to chmod root's
// directory, a root run acting as the board's user is.
TEST(TrustPolicy, TheWorkingDirectoryDecidesWhomARunActsAs) {
  struct Row {
    const char* what;
    std::vector<DirectoryFacts> chain;
    uid_t self;
    uid_t user;          // acted as, when trusted
    bool owned;          // another user is become
    const char* refused;  // the words, or "" when trusted
  };
  const DirectoryFacts root_dir = directory("/", root, 0, 0755);
  const DirectoryFacts srv = directory("/srv", root, 0, 0755);
  const DirectoryFacts srv_staff = directory("/srv", root, staff, 0775);
  const DirectoryFacts boards = directory("/srv/b", board, board_group, 0755);
  const Row rows[] = {
      {"root in root's", chain({srv, root_dir}), root, root, false, ""},
      {"root in the board's", chain({boards, srv, root_dir}), root, board, true, ""},
      {"the board in its own", chain({boards, srv, root_dir}), board, board, false, ""},
      {"the board in evil's", chain({directory("/srv/e", evil, evil_group, 0755), srv, root_dir}),
       board, 0, false,
       "/srv/e: it, or a directory above it, belongs to evil (uid 1002), so a run as board (uid "
       "1001) would read files for them; refused: run it as evil (uid 1002), or from a "
       "directory of your own"},
      {"the board in a directory evil made in /tmp",
       chain({directory("/tmp/boardctl", evil, evil_group, 0755), directory("/tmp", root, 0, 01777),
              root_dir}),
       board, 0, false,
       "/tmp/boardctl: it, or a directory above it, belongs to evil (uid 1002), so a run as board "
       "(uid 1001) would read files for them; refused: remove it, or run it from a directory of "
       "your own"},
      {"root below two users",
       chain({directory("/srv/b/e", evil, evil_group, 0755), boards, srv, root_dir}), root, 0,
       false,
       "/srv/b/e: it, or a directory above it, belongs to board (uid 1001) and evil (uid 1002), "
       "so no one user may be acted as; refused: give the directories to one user, or run it "
       "as that user"},
      {"root acting as the board, root's group directory above", chain({boards, srv_staff, root_dir}),
       root, 0, false,
       "/srv: its group staff (gid 50) may write it (evil (uid 1002), third (uid 1003), uid "
       "1004 and 1 more have it), so a run as board (uid 1001) would read and write files for "
       "other users there; refused: chmod g-w /srv"},
      {"the board under root's group directory", chain({boards, srv_staff, root_dir}), board, 0,
       false,
       "/srv: its group staff (gid 50) may write it (evil (uid 1002), third (uid 1003), uid "
       "1004 and 1 more have it), so a run as board (uid 1001) would read and write files for "
       "other users there; refused: run it in a directory that only board (uid 1001) may "
       "write"},
      {"root in /tmp", chain({directory("/tmp", root, 0, 01777), root_dir}), root, 0, false,
       "/tmp: everyone may write it, so a run as root would read and write files for other "
       "users there; refused: run it in a directory of the board's own"},
      {"a quote in the path's mend",
       chain({directory("/srv/it's", root, staff, 0775), srv, root_dir}), root, 0, false,
       "/srv/it's: its group staff (gid 50) may write it (board (uid 1001), evil (uid 1002), "
       "third (uid 1003) and 2 more have it), so a run as root would read and write files for "
       "other users there; refused: chmod g-w '/srv/it'\\''s'"},
  };
  for (const Row& row : rows) {
    TableAccounts accounts;
    OwnerVerdict verdict = judge_working_directory(row.chain, row.self, accounts);
    EXPECT_EQ(refusal_words(verdict.refusal),
              *row.refused ? std::string(row.refused) : "(trusted)")
        << row.what;
    if (!verdict.refusal) {
      EXPECT_EQ(verdict.user, row.user) << row.what;
      EXPECT_EQ(verdict.owned != nullptr, row.owned) << row.what;
    }
  }
}

// An ACL that could not be read is no ACL to trust, wherever it stands.
TEST(TrustPolicy, AnUnreadableAclRefusesEverywhere) {
  DirectoryFacts unreadable = directory("/srv/b", board, board_group, 0775);
  unreadable.acl_error = EACCES;
  const DirectoryFacts root_dir = directory("/", root, 0, 0755, true);
  const std::vector<DirectoryFacts> path{unreadable, root_dir};
  const std::string words = "/srv/b: who may write it could not be read (Permission denied)";
  TableAccounts accounts;
  OwnerVerdict owner = judge_working_directory(path, root, accounts);
  EXPECT_EQ(refusal_words(owner.refusal),
            words + ", so whom the run would act as is not known; refused");
  EXPECT_EQ(refusal_words(judge_output_directory(path, board, true, accounts)), words + "; refused");
  EXPECT_EQ(refusal_words(judge_import_source("/srv/b/list", path, {"/srv/b/list", board, 1},
                                              board, accounts)),
            words + "; refused");
  EXPECT_EQ(refusal_words(judge_link({"/srv/b/out", board, unreadable}, board, accounts)),
            words + "; refused");
  // Where its writers are not known, the directory counts as others'.
  EXPECT_EQ(choose_letter_case(unreadable, {{"OUT", evil}, {"Out", board}}, board, accounts).name,
            "Out");
}

// A directory to write in: root and the user alone may write it and those
// above it; the mend changes only the user's (or, for a run root started,
// root's) directory, never one everyone may write, and never says to run
// as the owner of a name others could have made.
TEST(TrustPolicy, AnOutputDirectoryAndItsMends) {
  struct Row {
    const char* what;
    std::vector<DirectoryFacts> chain;
    uid_t user;
    bool started_by_root;
    const char* refused;
  };
  const DirectoryFacts root_dir = directory("/", root, 0, 0755);
  const DirectoryFacts srv = directory("/srv", root, 0, 0755);
  const DirectoryFacts text_staff = directory("/srv/text", root, staff, 0775);
  const DirectoryFacts tmp = directory("/tmp", root, 0, 01777);
  const Row rows[] = {
      {"root's, for the board", chain({directory("/srv/text", root, 0, 0755), srv, root_dir}),
       board, true, ""},
      {"root's group directory, started by root", chain({text_staff, srv, root_dir}), board, true,
       "/srv/text: its group staff (gid 50) may write it (evil (uid 1002), third (uid 1003), uid "
       "1004 and 1 more have it), so a run as board (uid 1001) would write files for other users "
       "there; refused: chmod g-w /srv/text"},
      {"root's group directory, started by the board", chain({text_staff, srv, root_dir}), board,
       false,
       "/srv/text: its group staff (gid 50) may write it (evil (uid 1002), third (uid 1003), uid "
       "1004 and 1 more have it), so a run as board (uid 1001) would write files for other users "
       "there; refused: put the screens in a directory only board (uid 1001) may write"},
      {"another's, in root's", chain({directory("/srv/e", evil, evil_group, 0755), srv, root_dir}),
       board, true,
       "/srv/e: it belongs to evil (uid 1002), so a run as board (uid 1001) would write files "
       "for other users there; refused: run it as evil (uid 1002), or put the screens in a "
       "directory only board (uid 1001) may write"},
      {"another's, squatted in /tmp",
       chain({directory("/tmp/boardout", evil, evil_group, 0755), tmp, root_dir}), board, true,
       "/tmp/boardout: it belongs to evil (uid 1002), so a run as board (uid 1001) would write "
       "files for other users there; refused: remove it, or put the screens in a directory of "
       "the board's own"},
      {"/tmp itself", chain({tmp, root_dir}), board, true,
       "/tmp: everyone may write it, so a run as board (uid 1001) would write files for other "
       "users there; refused: put the screens in a directory of the board's own"},
      {"the board's, in /tmp", chain({directory("/tmp/b", board, board_group, 0755), tmp,
                                      root_dir}),
       board, false, ""},
  };
  for (const Row& row : rows) {
    TableAccounts accounts;
    EXPECT_EQ(refusal_words(judge_output_directory(row.chain, row.user, row.started_by_root,
                                                   accounts)),
              *row.refused ? std::string(row.refused) : "(trusted)")
        << row.what;
  }
}

// A link is followed only when root or the user owns it and nobody else
// may write the directory it stands in.
TEST(TrustPolicy, ALinkIsFollowedOnlyWhereNobodyElseCouldHavePutIt) {
  using T = AclEntry::Tag;
  struct Row {
    const char* what;
    LinkFacts link;
    uid_t user;
    const char* refused;
  };
  const DirectoryFacts roots = directory("/srv", root, 0, 0755);
  const Row rows[] = {
      {"root's, in root's, acting as the board", {"/srv/out", root, roots}, board, ""},
      {"the user's, in the user's", {"/srv/b/out", board, directory("/srv/b", board, board_group,
                                                                   0755)},
       board, ""},
      {"another's, in root's", {"/srv/out", evil, roots}, board,
       "/srv/out: a symbolic link that belongs to evil (uid 1002), which the run does not "
       "follow; refused: name the directory it leads to"},
      {"root's, in a directory another's ACL lets write",
       {"/srv/out", root, with_acl(directory("/srv", root, 0, 0775), acl_granting(T::user, evil))},
       root,
       "/srv/out: a symbolic link in /srv, where its ACL lets evil (uid 1002) write it, which "
       "the run does not follow; refused: name the directory it leads to"},
      {"root's, in a sticky directory everyone may write",
       {"/tmp/out", root, directory("/tmp", root, 0, 01777, true)}, root,
       "/tmp/out: a symbolic link in /tmp, where everyone may write it, which the run does not "
       "follow; refused: name the directory it leads to"},
      {"root's, in a directory of a group of two",
       {"/srv/out", root, directory("/srv", root, shared_gid, 0775)}, root,
       "/srv/out: a symbolic link in /srv, where its group fa (gid 6300) may write it (evil (uid "
       "1002) has it), which the run does not follow; refused: name the directory it leads to"},
  };
  for (const Row& row : rows) {
    TableAccounts accounts;
    EXPECT_EQ(refusal_words(judge_link(row.link, row.user, accounts)),
              *row.refused ? std::string(row.refused) : "(trusted)")
        << row.what;
  }
  // An import source's link is mended by standard input, not by naming a
  // directory.
  TableAccounts accounts;
  EXPECT_EQ(refusal_words(judge_link({"/home/evil/list", evil, directory("/home/evil", evil, evil,
                                                                         0755)},
                                     root, accounts, import_source_mend("/home/evil/list"))),
            "/home/evil/list: a symbolic link that belongs to evil (uid 1002), which the run does "
            "not follow; refused: give it on standard input (tarnivello --import - < "
            "/home/evil/list)");
}

// Root is given up only for good: the process must be the user, and root
// must not come back.
TEST(TrustPolicy, ActingAsAUserHoldsOnlyWhereRootCannotBeRegained) {
  struct Row {
    uid_t effective;
    bool regained;
    bool refused;
  };
  for (Row row : {Row{board, false, false}, Row{board, true, true}, Row{root, false, true},
                  Row{evil, false, true}}) {
    TableAccounts accounts;
    std::optional<Refusal> refusal =
        judge_given_up(board, row.effective, row.regained, "/srv/b", accounts);
    EXPECT_EQ(refusal.has_value(), row.refused) << row.effective << " " << row.regained;
    if (refusal) {
      EXPECT_EQ(refusal_words(refusal), "/srv/b: could not act as its owner board (uid 1001) "
                                        "(Operation not permitted); refused: run it as that user");
    }
  }
}

// A uid without an account takes its directory's group only where that
// group is nobody's; an account takes its own groups.
TEST(TrustPolicy, BecomingAUidWithoutAnAccount) {
  struct Row {
    gid_t group;
    const char* whose;  // "" for taken
  };
  const Row rows[] = {
      {0, "root (gid 0) is root's"},
      {empty_gid, "spare (gid 7100) is in the group database"},
      {board_group, "board (gid 1001) is had by board (uid 1001)"},
      {unlisted_gid,
       "far (gid 7000) is perhaps somebody's (its accounts could not all be listed: the group "
       "database cannot be listed whole)"},
      {nobodys_gid, ""},
  };
  for (const Row& row : rows) {
    TableAccounts accounts;
    BecomePlan plan = plan_becoming(4242, directory("/srv/x", 4242, row.group, 0755),
                                    std::nullopt, accounts);
    EXPECT_FALSE(plan.name.has_value());
    if (!*row.whose) {
      EXPECT_FALSE(plan.refusal.has_value()) << row.group;
      EXPECT_EQ(plan.group, row.group);
      continue;
    }
    EXPECT_EQ(refusal_words(plan.refusal),
              "/srv/x: it belongs to uid 4242, which has no account, and its group " +
                  std::string(row.whose) +
                  ", so a run as that uid would read and write that group's files; refused: "
                  "make an account for uid 4242, or give the directory to one (chown "
                  "USER:GROUP /srv/x)")
        << row.group;
  }
  TableAccounts accounts;
  BecomePlan plan =
      plan_becoming(board, directory("/srv/b", board, staff, 0755), board_group, accounts);
  EXPECT_FALSE(plan.refusal.has_value());
  EXPECT_EQ(plan.name, "board");
  EXPECT_EQ(plan.group, board_group);
}

// In a directory others may write, another letter case is taken only from
// an entry of root's or the user's, and two such refuse; elsewhere the
// lowest in byte order.
TEST(TrustPolicy, ANameInAnotherLetterCase) {
  struct Row {
    const char* what;
    DirectoryFacts facts;
    std::vector<NameVariant> variants;
    const char* taken;    // "" for none
    const char* refused;  // "" for none
  };
  const DirectoryFacts tmp = directory("/tmp", root, 0, 01777);
  const DirectoryFacts own = directory("/srv/b", board, board_group, 0755);
  const Row rows[] = {
      {"the lowest, in the user's own", own, {{"boardout", board}, {"Boardout", evil}}, "Boardout",
       ""},
      {"a squatter's sorts first in /tmp", tmp, {{"Boardout", evil}, {"boardOUT", board}},
       "boardOUT", ""},
      {"only a squatter's in /tmp", tmp, {{"Boardout", evil}}, "", ""},
      {"root's in /tmp", tmp, {{"BOARDOUT", root}}, "BOARDOUT", ""},
      {"two that may be trusted in /tmp", tmp, {{"boardOut", board}, {"BoardOut", root}}, "",
       "/tmp: both BoardOut and boardOut stand there for one name in other letter cases, and "
       "others may write it; refused: remove one, or put the screens in a directory of the "
       "board's own"},
      {"none", tmp, {}, "", ""},
  };
  for (const Row& row : rows) {
    TableAccounts accounts;
    NameChoice choice = choose_letter_case(row.facts, row.variants, board, accounts);
    EXPECT_EQ(choice.name.value_or(""), row.taken) << row.what;
    EXPECT_EQ(choice.refusal ? refusal_words(choice.refusal) : "", row.refused) << row.what;
  }
}

// An import source is read only where nobody but root and the user could
// have put another file at its name; the mend is the shell's own open.
TEST(TrustPolicy, AnImportSourceWhereOthersMayPutFiles) {
  struct Row {
    const char* what;
    std::string source;
    std::vector<DirectoryFacts> chain;
    SourceFacts file;
    uid_t user;
    const char* refused;
  };
  const DirectoryFacts root_dir = directory("/", root, 0, 0755);
  const DirectoryFacts home = directory("/home", root, 0, 0755);
  const DirectoryFacts tmp = directory("/tmp", root, 0, 01777);
  const DirectoryFacts open_tmp = directory("/tmp", root, 0, 0777);
  const Row rows[] = {
      {"in another's home, for root", "/home/evil/list.txt",
       chain({directory("/home/evil", evil, evil_group, 0755), home, root_dir}),
       {"/home/evil/list.txt", evil, 1}, root,
       "/home/evil: it belongs to evil (uid 1002), so a run as root would read a file that "
       "others may put there; refused: give it on standard input (tarnivello --import - < "
       "/home/evil/list.txt)"},
      {"in the user's own", "/home/b/it's.txt",
       chain({directory("/home/b", board, board_group, 0755), home, root_dir}),
       {"/home/b/it's.txt", board, 1}, board, ""},
      {"the user's own in /tmp", "/tmp/list.txt", chain({tmp, root_dir}),
       {"/tmp/list.txt", board, 1}, board, ""},
      {"another's in /tmp", "/tmp/it's.txt", chain({tmp, root_dir}), {"/tmp/it's.txt", evil, 1},
       root,
       "/tmp/it's.txt: it belongs to evil (uid 1002) in /tmp, where others may make names, so a "
       "run as root would read it for them; refused: give it on standard input (tarnivello "
       "--import - < '/tmp/it'\\''s.txt')"},
      {"root's with a second name in /tmp", "/tmp/list.txt", chain({tmp, root_dir}),
       {"/tmp/list.txt", root, 2}, root,
       "/tmp/list.txt: it has 2 names, in /tmp, where others may make names, so a run as root "
       "could read another file through one; refused: give it on standard input (tarnivello "
       "--import - < /tmp/list.txt)"},
      {"in a directory everyone may write, not sticky", "/tmp/list.txt",
       chain({open_tmp, root_dir}), {"/tmp/list.txt", root, 1}, root,
       "/tmp: everyone may write it, so a run as root would read a file that others may put "
       "there; refused: give it on standard input (tarnivello --import - < /tmp/list.txt)"},
  };
  for (const Row& row : rows) {
    TableAccounts accounts;
    EXPECT_EQ(refusal_words(judge_import_source(row.source, row.chain, row.file, row.user,
                                                accounts)),
              *row.refused ? std::string(row.refused) : "(trusted)")
        << row.what;
  }
}

// A directory that root started the run for, and that the user acted as
// may not write, is handed over; the user's own, or root acting as root,
// is not.
TEST(TrustPolicy, ADirectoryTheActedAsUserMayNotWriteIsHandedOver) {
  TableAccounts accounts;
  struct stat roots {}, boards {};
  boards.st_uid = board;
  EXPECT_EQ(handover_mend(board, roots, "/sbbs/it's", accounts), "chown board '/sbbs/it'\\''s'");
  EXPECT_EQ(handover_mend(board, boards, "/sbbs/text", accounts), std::nullopt);
  EXPECT_EQ(handover_mend(root, roots, "/sbbs/text", accounts), std::nullopt);
  EXPECT_EQ(handover_mend(4242, roots, "/sbbs/text", accounts), std::nullopt);
}

}  // namespace
}  // namespace tarnivello::platform
