"""Runs beside other users, as root acting as a second one (setpriv with
an unused uid needs no account): links and files planted in a directory
that another user controls, a held lock, a stream that takes nothing, a
block device, other users' leftovers and many of the run's own, an ACL,
nohup, and the order of the syncs and renames under strace. Then, with
real accounts and groups made for each test: who may write a directory
by its ACL and its group, owners without an account, the output
directory reached through links, and the mends the refusals give."""
import os
import re
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest

from harness import (SANITIZED, ANSWERS, DIRECTORY_PROMPT, DONE, IS_ROOT, LOCK_NAME, OLD_ANSI, OLD_PLAIN,
                     OUTPUT_DIR, Scratch, TemporaryAccount, TemporaryGroup, _account_command,
                     hold_lock, program, quotes_bytes, settings_bytes, temporary_names)

BOARD = 4242  # the board's user: no account, as setpriv allows
OTHER = 4343  # another user on the machine
QUOTES = quotes_bytes([b"The only quote."])


def as_user(uid, command):
    return ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups"] + command


def give(path, uid):
    """Everything at and below path becomes the user's, links too."""
    os.lchown(path, uid, uid)
    if os.path.isdir(path) and not os.path.islink(path):
        for top, directories, files in os.walk(path):
            for name in directories + files:
                os.lchown(os.path.join(top, name), uid, uid)


def start(cwd, stdin=subprocess.DEVNULL, command=None):
    return subprocess.Popen(command or [program()], cwd=cwd, stdin=stdin,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def run(cwd, stdin=b"", command=None, timeout=60):
    process = subprocess.run(command or [program()], cwd=cwd, input=stdin,
                             capture_output=True, timeout=timeout)
    return process.returncode, process.stdout, process.stderr


@unittest.skipUnless(IS_ROOT, "needs root, to act as other users")
@unittest.skipUnless(shutil.which("setpriv"), "setpriv is missing")
class OtherUsersCase(unittest.TestCase):
    def setUp(self):
        program()  # skips without the program

    def board(self, settings=None, old_screens=True):
        """A board directory of the board user's own, with its files."""
        s = Scratch(settings_bytes() if settings is None else settings, QUOTES)
        self.addCleanup(s.cleanup)
        if old_screens:
            s.write_old_screens()
        give(s.path, BOARD)
        return s

    def root_directory(self):
        path = tempfile.mkdtemp(prefix="tnroot")
        self.addCleanup(shutil.rmtree, path, True)
        os.chmod(path, 0o755)
        return path


class ActingAsTheOwner(OtherUsersCase):
    def test_root_in_a_board_directory_acts_as_its_owner(self):
        s = self.board()
        rc, out, err = run(s.path)
        self.assertEqual((rc, err), (0, b""))
        self.assertIn(DONE, out)
        for name in ("QUOTE.ANS", "QUOTE.ASC", LOCK_NAME):
            info = os.lstat(s.output(name))
            self.assertEqual((info.st_uid, info.st_gid), (BOARD, BOARD), name)
        self.assertEqual(stat.S_IMODE(os.lstat(s.output(LOCK_NAME)).st_mode), 0o600)

    def test_a_list_linked_to_the_owners_own_list_is_read(self):
        s = self.board()
        elsewhere = self.root_directory()
        give(elsewhere, BOARD)
        os.rename(s.join("QUOTES.BBS"), os.path.join(elsewhere, "LIST"))
        os.symlink(os.path.join(elsewhere, "LIST"), s.join("QUOTES.BBS"))
        os.lchown(s.join("QUOTES.BBS"), BOARD, BOARD)
        rc, out, _ = run(s.path)
        self.assertEqual(rc, 0)
        self.assertIn(b"The only quote.", s.asc())

    def test_links_to_files_the_owner_may_not_read_or_write_stay_unread(self):
        # The attack: the list linked to /etc/shadow, an empty screen of the
        # attacker's to hand the copy over, a screen linked to root's file.
        s = self.board()
        victim = os.path.join(self.root_directory(), "VICTIM")
        with open(victim, "wb") as f:
            f.write(b"root's own")
        os.chmod(victim, 0o600)
        secret = os.path.join(self.root_directory(), "SECRET")
        with open(secret, "wb") as f:
            f.write(b"secret line\r\n")
        os.chmod(secret, 0o600)
        os.remove(s.join("QUOTES.BBS"))
        os.symlink(secret, s.join("QUOTES.BBS"))
        os.remove(s.output("QUOTE.ANS"))
        os.symlink(victim, s.output("QUOTE.ANS"))
        with open(s.output("QUOTE.ASC"), "wb"):
            pass
        give(s.path, BOARD)
        rc, out, err = run(s.path)
        self.assertNotEqual(rc, 0)
        self.assertNotIn(DONE, out)
        self.assertIn(b"Permission denied", err)
        with open(victim, "rb") as f:
            self.assertEqual(f.read(), b"root's own")
        for top, _, files in os.walk(s.path):
            for name in files:
                path = os.path.join(top, name)
                if not os.path.islink(path):
                    with open(path, "rb") as f:
                        self.assertNotIn(b"secret line", f.read(), path)

    def test_a_planted_settings_file_cannot_choose_roots_directory(self):
        target = self.root_directory()
        for name, data in (("QUOTE.ANS", OLD_ANSI), ("QUOTE.ASC", OLD_PLAIN)):
            with open(os.path.join(target, name), "wb") as f:
                f.write(data)
        s = self.board(settings=settings_bytes(directory=b"C:" + target.replace("/", "\\").encode()))
        rc, out, err = run(s.path)
        self.assertEqual(rc, 1)
        self.assertIn(b"Permission denied", err)
        for name, data in (("QUOTE.ANS", OLD_ANSI), ("QUOTE.ASC", OLD_PLAIN)):
            with open(os.path.join(target, name), "rb") as f:
                self.assertEqual(f.read(), data)
        self.assertEqual(sorted(os.listdir(target)), ["QUOTE.ANS", "QUOTE.ASC"])


class Refusals(OtherUsersCase):
    def assert_refused(self, s, rc, out, err, what):
        self.assertEqual(rc, 1)
        lines = err.decode().splitlines()
        self.assertEqual(len(lines), 1, err)
        self.assertRegex(lines[0], r"^tarnivello: Permission denied \(70\) at 1A20:0068: ")
        self.assertIn(what, lines[0])
        self.assertIn("refused", lines[0])
        self.assertNotIn(DIRECTORY_PROMPT, out)
        self.assertIn(b"Permission denied in line 0 of module TN", out)
        self.assertFalse(s.exists("TN.CFG"))
        self.assertEqual((s.ans(), s.asc()), (OLD_ANSI, OLD_PLAIN))

    def test_a_directory_that_others_may_write_is_refused_without_questions(self):
        # The sticky bit excuses a directory above, never the run's own.
        cases = ((0o775, "its group gid %d may write it" % BOARD, "chmod g-w "),
                 (0o777, "everyone may write it", "chmod o-w "),
                 (0o1777, "everyone may write it", "run it in a directory of the board's own"),
                 (0o1775, "its group gid %d may write it" % BOARD, "chmod g-w "))
        for mode, words, mend in cases:
            with self.subTest(mode=oct(mode)):
                s = self.board()
                os.remove(s.join("TN.CFG"))  # the questions would follow
                os.chmod(s.path, mode)
                rc, out, err = run(s.path, ANSWERS)
                self.assert_refused(s, rc, out, err, words)
                self.assertIn("refused: " + mend, err.decode())

    def test_the_directory_that_dash_c_enters_is_held_to_the_same_rules(self):
        s = self.board()
        os.remove(s.join("TN.CFG"))
        os.chmod(s.path, 0o777)
        rc, out, err = run("/", ANSWERS, [program(), "-C", s.path])
        self.assert_refused(s, rc, out, err, "everyone may write it")
        os.chmod(s.path, 0o755)
        s.write("TN.CFG", settings_bytes())
        give(s.path, BOARD)
        rc, out, err = run("/", b"", [program(), "-C", s.path])
        self.assertEqual((rc, err), (0, b""))
        self.assertEqual(os.stat(s.output("QUOTE.ANS")).st_uid, BOARD)

    def test_a_run_of_one_user_in_anothers_directory_is_refused(self):
        s = self.board()
        os.remove(s.join("TN.CFG"))
        rc, out, err = run(s.path, ANSWERS, as_user(OTHER, [program()]))
        self.assert_refused(s, rc, out, err, "uid %d" % BOARD)

    def test_two_users_above_each_other_are_refused(self):
        outer = self.root_directory()
        os.chown(outer, OTHER, OTHER)
        s = self.board()
        inner = os.path.join(outer, "board")
        shutil.copytree(s.path, inner, symlinks=True)
        give(inner, BOARD)
        rc, out, err = run(inner, ANSWERS)
        self.assertEqual(rc, 1)
        self.assertIn(b"Permission denied (70)", err)
        self.assertNotIn(DIRECTORY_PROMPT, out)

    def test_under_show_and_check_a_refusal_gives_its_line_and_no_report(self):
        # Their standard output is a screen or the check's: nothing there.
        s = self.board()
        os.chmod(s.path, 0o777)
        for option in ("--show", "--show=plain", "--check"):
            with self.subTest(option):
                rc, out, err = run(s.path, b"", [program(), option])
                self.assertEqual((rc, out), (1, b""))
                lines = err.decode().splitlines()
                self.assertEqual(len(lines), 1, err)
                self.assertRegex(lines[0], r"^tarnivello: Permission denied \(70\) at 1A20:0068: "
                                 r".*everyone may write it")
                self.assertEqual((s.ans(), s.asc()), (OLD_ANSI, OLD_PLAIN))


class Locks(OtherUsersCase):
    def test_a_reader_of_the_directory_cannot_hold_the_lock(self):
        s = self.board()
        self.assertEqual(run(s.path)[0], 0)  # the lock file is made
        # Another user who may read the directory: flock on it, and the
        # lock file itself, which they may not even open.
        holder = subprocess.Popen(as_user(OTHER, ["flock", s.output(), "sleep", "60"]))
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        opened = subprocess.run(as_user(OTHER, ["cat", s.output(LOCK_NAME)]),
                                capture_output=True)
        self.assertNotEqual(opened.returncode, 0)
        self.assertIn(b"Permission denied", opened.stderr)
        rc, out, err = run(s.path, timeout=30)
        self.assertEqual((rc, err), (0, b""))
        self.assertIsNone(holder.poll())  # still holding its flock

    def test_without_a_lock_the_run_warns_and_removes_no_leftover(self):
        s = self.board()
        left = s.output(".tarnivello-QUOTE.ANS-99999-1")
        with open(left, "wb") as f:
            f.write(b"torn")
        os.symlink("/nowhere", s.output(LOCK_NAME))
        give(s.path, BOARD)
        rc, out, err = run(s.path)
        self.assertEqual(rc, 0)
        self.assertIn(DONE, out)
        lines = err.decode().splitlines()
        self.assertEqual(len(lines), 1, err)
        self.assertTrue(lines[0].startswith("tarnivello: warning: %s: no lock can be had"
                                            % os.path.realpath(s.output())), lines[0])
        self.assertTrue(os.path.exists(left))
        self.assertTrue(os.path.islink(s.output(LOCK_NAME)))


class Streams(OtherUsersCase):
    def test_a_fifo_that_is_never_read_times_out(self):
        s = self.board()
        os.remove(s.output("QUOTE.ANS"))
        os.mkfifo(s.output("QUOTE.ANS"))
        give(s.path, BOARD)
        # Opened by a reader that never reads, and full.
        reader = os.open(s.output("QUOTE.ANS"), os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, reader)
        filler = os.open(s.output("QUOTE.ANS"), os.O_WRONLY | os.O_NONBLOCK)
        try:
            while True:
                os.write(filler, b"x" * 4096)
        except BlockingIOError:
            pass
        os.close(filler)
        rc, out, err = run(s.path, timeout=120)
        self.assertEqual(rc, 1)
        self.assertRegex(err, rb"Device timeout \(24\) at [0-9A-F:]+: .*QUOTE\.ANS: "
                              rb"took no byte for 10 s")
        self.assertEqual(s.asc(), OLD_PLAIN)

    def test_a_character_device_at_a_screens_name_keeps_working(self):
        s = self.board()
        os.remove(s.output("QUOTE.ANS"))
        os.mknod(s.output("QUOTE.ANS"), stat.S_IFCHR | 0o666, os.stat("/dev/null").st_rdev)
        os.chmod(s.output("QUOTE.ANS"), 0o666)
        rc, out, err = run(s.path)
        self.assertEqual((rc, err), (0, b""))
        self.assertTrue(stat.S_ISCHR(os.lstat(s.output("QUOTE.ANS")).st_mode))
        self.assertNotEqual(s.asc(), OLD_PLAIN)


@unittest.skipUnless(shutil.which("losetup"), "losetup is missing")
class BlockDevice(OtherUsersCase):
    def test_a_block_device_at_a_screens_name_is_never_written(self):
        # Only ever a loop device over a scratch file, never a real disk.
        backing = os.path.join(self.root_directory(), "disk")
        with open(backing, "wb") as f:
            f.write(b"\xa5" * 65536)
        made = subprocess.run(["losetup", "--find", "--show", backing], capture_output=True,
                              text=True)
        if made.returncode != 0:
            self.skipTest("no loop device can be made here: " + made.stderr.strip())
        device = made.stdout.strip()
        self.addCleanup(subprocess.run, ["losetup", "--detach", device])
        s = Scratch(settings_bytes(), QUOTES)
        self.addCleanup(s.cleanup)
        s.write_old_screens()
        os.remove(s.output("QUOTE.ANS"))
        os.mknod(s.output("QUOTE.ANS"), stat.S_IFBLK | 0o600, os.stat(device).st_rdev)
        rc, out, err = run(s.path)
        self.assertEqual(rc, 1)
        self.assertIn(b"a block device", err)
        subprocess.run(["sync"])
        with open(backing, "rb") as f:
            self.assertEqual(f.read(), b"\xa5" * 65536)
        self.assertEqual(s.asc(), OLD_PLAIN)


class Leftovers(OtherUsersCase):
    def test_only_the_runs_own_leftovers_of_the_exact_shape_go(self):
        s = Scratch(settings_bytes(), QUOTES)
        self.addCleanup(s.cleanup)
        # Names that other users and root's runs left in root's directory.
        names = {
            ".tarnivello-QUOTE.ANS-77-1": (BOARD, True),   # another user's
            ".tarnivello-notes": (0, True),                # the operator's own
            ".tarnivello-x": (0, True),
            ".tarnivello-QUOTE.ASC-77-2": (0, False),      # a leftover of root's runs
        }
        for name, (uid, _) in names.items():
            with open(s.output(name), "wb") as f:
                f.write(b"kept")
            os.chown(s.output(name), uid, uid)
        os.symlink("/nowhere", s.output(".tarnivello-QUOTE.ANS-77-3"))
        rc, out, err = run(s.path)
        self.assertEqual((rc, err), (0, b""))
        for name, (_, stays) in names.items():
            self.assertEqual(os.path.exists(s.output(name)), stays, name)
        self.assertTrue(os.path.islink(s.output(".tarnivello-QUOTE.ANS-77-3")))

    def test_a_signal_ends_the_removal_of_many_leftovers(self):
        s = self.board()
        count = 100_000
        for n in range(1, count + 1):
            with open(s.output(".tarnivello-QUOTE.ANS-1-%d" % n), "wb"):
                pass
        give(s.path, BOARD)
        process = start(s.path)
        # The lock file comes just before the removal; the signal then.
        while not os.path.exists(s.output(LOCK_NAME)) and process.poll() is None:
            pass
        process.send_signal(signal.SIGTERM)
        _, err = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 128 + signal.SIGTERM, err)
        self.assertEqual(err, b"tarnivello: ended by signal 15 (SIGTERM)\n")
        self.assertGreater(len(temporary_names(s.output())), count // 2)
        self.assertEqual((s.ans(), s.asc()), (OLD_ANSI, OLD_PLAIN))


@unittest.skipUnless(shutil.which("setfacl") and shutil.which("getfacl"),
                     "setfacl and getfacl are missing (the acl package)")
class AccessLists(OtherUsersCase):
    def test_an_access_acl_is_kept(self):
        s = self.board()
        os.chmod(s.output("QUOTE.ANS"), 0o640)
        made = subprocess.run(["setfacl", "-m", "u:%d:r" % OTHER, s.output("QUOTE.ANS")],
                              capture_output=True, text=True)
        if made.returncode != 0:
            self.skipTest("no ACLs on this file system: " + made.stderr.strip())
        before = subprocess.run(["getfacl", "-cn", s.output("QUOTE.ANS")], capture_output=True,
                                text=True, check=True).stdout
        rc, out, _ = run(s.path)
        self.assertEqual(rc, 0)
        self.assertNotEqual(s.ans(), OLD_ANSI)
        after = subprocess.run(["getfacl", "-cn", s.output("QUOTE.ANS")], capture_output=True,
                               text=True, check=True).stdout
        self.assertEqual(after, before)
        self.assertIn("user:%d:r--" % OTHER, after)
        # The ACL set the mode: its mask is the group bits.
        self.assertEqual(stat.S_IMODE(os.stat(s.output("QUOTE.ANS")).st_mode), 0o640)
        # A reader through the ACL still sees the screen.
        seen = subprocess.run(as_user(OTHER, ["cat", s.output("QUOTE.ANS")]), capture_output=True)
        self.assertEqual(seen.returncode, 0, seen.stderr)


class Signals(OtherUsersCase):
    @unittest.skipUnless(shutil.which("nohup"), "nohup is missing")
    def test_under_nohup_a_hang_up_changes_nothing(self):
        s = self.board()
        holder = hold_lock(s.output())  # the run waits for it
        closed = False
        try:
            process = start(s.path, command=["nohup", program()])
            time.sleep(0.5)
            process.send_signal(signal.SIGHUP)
            time.sleep(0.2)
            os.close(holder)
            closed = True
            out, err = process.communicate(timeout=60)
        finally:
            if not closed:
                os.close(holder)
        self.assertEqual(process.returncode, 0, err)
        self.assertIn(DONE, out)
        self.assertNotIn(b"SIGHUP", err)


@unittest.skipIf(SANITIZED, "the leak checker does not work under ptrace")
@unittest.skipUnless(shutil.which("strace"), "strace is missing")
class SyncOrder(unittest.TestCase):
    def test_each_screen_is_synced_before_its_rename_and_the_directory_after(self):
        program()
        s = Scratch(settings_bytes(), QUOTES)
        self.addCleanup(s.cleanup)
        s.write_old_screens()
        log = s.join("strace.log")
        rc, _, _ = run(s.path, command=["strace", "-f", "-qq", "-y", "-o", log, "-e",
                                        "trace=openat,linkat,renameat2,renameat,rename,fsync,"
                                        "fdatasync", program()])
        self.assertEqual(rc, 0)
        with open(log) as f:
            calls = [line.split(None, 1)[1] for line in f if " " in line]
        directory = os.path.realpath(s.output())
        # Each descriptor comes with the path it stands for (-y): the
        # output directory's, and each screen's new file by the name it is
        # linked in under.
        fd = r"(\d+)(?:<([^>]*)>(?:\(deleted\))?)?"
        files, renames, syncs = {}, [], []
        for index, call in enumerate(calls):
            linked = re.match(r'linkat\(AT_FDCWD(?:<[^>]*>)?, "/proc/self/fd/(\d+)", %s, "([^"]+)"'
                              % fd, call)
            if linked:
                files[linked.group(4)] = linked.group(1)
            renamed = re.match(r'renameat2?\(%s, "([^"]+)", %s, "(QUOTE\.A(?:NS|SC))"' % (fd, fd),
                               call)
            if renamed:
                renames.append((index, renamed.group(3), renamed.group(6)))
            synced = re.match(r"f(?:data)?sync\(%s\)\s+= 0" % fd, call)
            if synced:
                syncs.append((index, synced.group(1), synced.group(2)))
        self.assertEqual(sorted(name for _, _, name in renames), ["QUOTE.ANS", "QUOTE.ASC"],
                         calls)
        for index, temporary, name in renames:
            descriptor = files[temporary]
            self.assertTrue(any(i < index and fd == descriptor for i, fd, _ in syncs),
                            "%s is synced before its rename" % name)
        last = max(index for index, _, _ in renames)
        self.assertTrue(any(i > last and path == directory for i, _, path in syncs),
                        "the directory is synced after the last rename")


SECRET = b"the secret line"


def free_id(taken):
    """A number from 4242 up that taken(number) says no one uses."""
    number = 4242
    while taken(number):
        number += 1
    return number


def uid_taken(uid):
    import pwd
    try:
        pwd.getpwuid(uid)
        return True
    except KeyError:
        return False


def gid_taken(gid):
    import grp
    import pwd
    try:
        grp.getgrgid(gid)
        return True
    except KeyError:
        return any(entry.pw_gid == gid for entry in pwd.getpwall())


def give_all(path, uid, gid):
    """Everything at and below path becomes uid:gid, links too."""
    os.lchown(path, uid, gid)
    for top, directories, files in os.walk(path):
        for name in directories + files:
            os.lchown(os.path.join(top, name), uid, gid)


def setfacl(*arguments):
    done = subprocess.run(["setfacl"] + list(arguments), capture_output=True, text=True)
    if done.returncode != 0:
        raise unittest.SkipTest("no ACLs here: " + done.stderr.strip())


def c_drive(path):
    """A host path as TN.CFG names it."""
    return b"C:" + path.replace("/", "\\").encode()


@unittest.skipUnless(IS_ROOT, "needs root, to make accounts and act as them")
@unittest.skipUnless(shutil.which("setpriv") and shutil.which("useradd"),
                     "setpriv or useradd is missing")
class AccountsCase(unittest.TestCase):
    def setUp(self):
        program()  # skips without the program

    def account(self, prefix="tn"):
        made = TemporaryAccount(prefix)
        self.addCleanup(made.remove)
        return made

    def group(self, members=()):
        made = TemporaryGroup(members)
        self.addCleanup(made.remove)
        return made

    def place(self, mode=0o755):
        path = tempfile.mkdtemp(prefix="tnplace")
        self.addCleanup(shutil.rmtree, path, True)
        os.chmod(path, mode)
        return path

    def board(self, settings=None, uid=0, gid=0):
        """A board directory with its files and old screens, uid:gid's."""
        s = Scratch(settings_bytes() if settings is None else settings, QUOTES)
        self.addCleanup(s.cleanup)
        s.write_old_screens()
        give_all(s.path, uid, gid)
        return s

    def secret(self, mode=0o600):
        """A file of root's that only root (or, by its mode, root's group)
        may read, in a directory everyone may enter."""
        path = os.path.join(self.place(), "SECRET")
        with open(path, "wb") as f:
            f.write(SECRET + b"\r\n")
        os.chmod(path, mode)
        return path

    def plant_list(self, s, target, owner):
        """QUOTES.BBS replaced by a link to target, the planter's own."""
        os.remove(s.join("QUOTES.BBS"))
        os.symlink(target, s.join("QUOTES.BBS"))
        os.lchown(s.join("QUOTES.BBS"), owner, owner)

    def assert_no_secret(self, *places):
        for place in places:
            for top, _, files in os.walk(place):
                for name in files:
                    path = os.path.join(top, name)
                    if os.path.isfile(path) and not os.path.islink(path):
                        with open(path, "rb") as f:
                            self.assertNotIn(SECRET, f.read(), path)

    def assert_refused_at(self, rc, err, address, *words):
        self.assertEqual(rc, 1, err)
        line = err.decode().splitlines()[0]
        self.assertTrue(line.startswith("tarnivello: Permission denied (70) at 1A20:%s: "
                                        % address), line)
        for word in words:
            self.assertIn(word, line)
        return line


@unittest.skipUnless(shutil.which("setfacl"), "setfacl is missing (the acl package)")
class WritersByTheirAcl(AccountsCase):
    def test_an_acl_grant_on_roots_board_is_a_writer(self):
        evil = self.account("tnevil")
        theirs = self.place()
        os.chown(theirs, evil.uid, evil.gid)
        s = self.board(settings_bytes(directory=c_drive(theirs)))
        setfacl("-m", "u:%s:rwx" % evil.name, s.path)
        self.plant_list(s, self.secret(), evil.uid)
        rc, out, err = run(s.path)
        self.assert_refused_at(rc, err, "0068", "%s: its ACL lets %s (uid %d) write it"
                               % (s.path, evil.name, evil.uid),
                               "refused: setfacl -x u:%s %s" % (evil.name, s.path))
        self.assertNotIn(DONE, out)
        self.assert_no_secret(s.path, theirs)
        self.assertEqual(os.listdir(theirs), [])

    def test_a_third_users_grant_on_the_board_users_directory_refuses_both_runs(self):
        board, evil = self.account("tnboard"), self.account("tnevil")
        theirs = self.place()
        os.chown(theirs, evil.uid, evil.gid)
        s = self.board(settings_bytes(directory=c_drive(theirs)), board.uid, 0)
        setfacl("-m", "u:%s:rwx" % evil.name, s.path)
        self.plant_list(s, self.secret(), evil.uid)
        for who, command in (("root", [program()]),
                             ("the board's user", as_user(board.uid, [program()]))):
            with self.subTest(run_by=who):
                rc, out, err = run(s.path, command=command)
                self.assert_refused_at(rc, err, "0068", "its ACL lets %s (uid %d) write it"
                                       % (evil.name, evil.uid),
                                       "setfacl -x u:%s %s" % (evil.name, s.path))
                self.assert_no_secret(s.path, theirs)
                self.assertEqual(os.listdir(theirs), [])
                self.assertEqual((s.ans(), s.asc()), (OLD_ANSI, OLD_PLAIN))

    def test_a_masked_grant_or_a_read_only_one_is_no_writer(self):
        reader = self.account("tnread")
        for entries in (["-m", "u:%s:r-x" % reader.name],
                        ["-m", "u:%s:rwx,m::r-x" % reader.name]):
            with self.subTest(acl=entries[1]):
                s = self.board()
                setfacl(*entries + [s.path])
                rc, out, err = run(s.path)
                self.assertEqual((rc, err), (0, b""))
                self.assertNotEqual(s.ans(), OLD_ANSI)


class OwnersWithoutAnAccount(AccountsCase):
    def test_the_directorys_group_is_taken_only_when_it_is_nobodys(self):
        uid = free_id(uid_taken)
        fresh = free_id(gid_taken)
        named = self.group()
        member = self.account("tnmember")
        had = self.group([member.name])
        # A group of the group database that no account has is named so,
        # not called somebody's.
        for gid, what in ((0, "is root's"), (named.gid, "is in the group database"),
                          (had.gid, "is had by %s (uid %d)" % (member.name, member.uid))):
            with self.subTest(group=gid):
                s = self.board(uid=uid, gid=gid)
                rc, out, err = run(s.path)
                self.assert_refused_at(rc, err, "0068",
                                       "it belongs to uid %d, which has no account" % uid,
                                       what, "chown USER:GROUP %s" % s.path)
                self.assertEqual((s.ans(), s.asc()), (OLD_ANSI, OLD_PLAIN))
        s = self.board(uid=uid, gid=fresh)
        # A list only root's group may read stays unread.
        self.plant_list(s, self.secret(0o040), uid)
        os.lchown(s.join("QUOTES.BBS"), uid, fresh)
        rc, out, err = run(s.path)
        self.assertEqual(rc, 1)
        self.assertIn(b"Permission denied (acting as uid %d, the owner of %s)"
                      % (uid, s.path.encode()), err)
        self.assert_no_secret(s.path)
        s = self.board(uid=uid, gid=fresh)
        rc, out, err = run(s.path)
        self.assertEqual((rc, err), (0, b""))
        for name in ("QUOTE.ANS", "QUOTE.ASC", LOCK_NAME):
            info = os.lstat(s.output(name))
            self.assertEqual((info.st_uid, info.st_gid), (uid, fresh), name)


class GroupsOfTheOwner(AccountsCase):
    def test_the_owners_private_group_may_write_and_a_group_of_two_may_not(self):
        board, other = self.account("tnboard"), self.account("tnother")
        s = self.board(uid=board.uid, gid=board.gid)  # useradd's private group
        for path in (s.path, s.output()):
            os.chmod(path, 0o2775)
        rc, out, err = run(s.path, command=[program(), "-v"])
        self.assertEqual(rc, 0, err)
        self.assertTrue(err.decode().rstrip("\n").endswith(
            "; acting as %s, the owner of %s" % (board.name, s.path)), err)
        self.assertEqual(os.stat(s.output("QUOTE.ANS")).st_uid, board.uid)
        both = self.group([board.name, other.name])
        s = self.board(uid=board.uid, gid=both.gid)
        os.chmod(s.path, 0o775)
        rc, out, err = run(s.path)
        self.assert_refused_at(rc, err, "0068", "its group %s (gid %d) may write it"
                               % (both.name, both.gid), "chmod g-w %s" % s.path)
        self.assertEqual((s.ans(), s.asc()), (OLD_ANSI, OLD_PLAIN))

    def test_an_owner_acted_as_keeps_none_of_roots_groups(self):
        # Root with root's group as a supplementary one: the owner's groups
        # take their place, so a list only root's group may read stays
        # unread.
        board = self.account("tnboard")
        s = self.board(uid=board.uid, gid=board.gid)
        self.plant_list(s, self.secret(0o040), board.uid)
        rc, out, err = run(s.path, command=["setpriv", "--groups=0", program()])
        self.assertEqual(rc, 1, err)
        self.assertIn(b"Permission denied (acting as %s, the owner of %s)"
                      % (board.name.encode(), s.path.encode()), err)
        self.assertNotIn(DONE, out)
        self.assert_no_secret(s.path)


class OutputDirectories(AccountsCase):
    """Where the screens go is held to the same rule as the directory the
    run starts in: root and the user it acts as alone may write it and
    those above it, and a link on the way is followed only when nobody
    else could have put it there."""

    def test_a_directory_of_another_users_is_refused_and_nothing_written(self):
        owner = self.account("tnhome")
        home = self.place()
        os.chown(home, owner.uid, owner.gid)
        roots = self.place(0o700)
        for what, make in (("a link", lambda: os.symlink(roots, os.path.join(home, "text"))),
                           ("a directory", lambda: os.mkdir(os.path.join(home, "text")))):
            with self.subTest(text=what):
                text = os.path.join(home, "text")
                make()
                os.lchown(text, owner.uid, owner.gid)
                s = self.board(settings_bytes(directory=c_drive(text)))
                os.chmod(s.path, 0o700)
                rc, out, err = run(s.path, command=[program(), "-n"])
                line = self.assert_refused_at(rc, err, "00A0", "belongs to %s (uid %d)"
                                              % (owner.name, owner.uid))
                self.assertIn(text if what == "a link" else home, line)
                self.assertEqual(os.listdir(roots), [])
                if what == "a directory":
                    self.assertEqual(os.listdir(text), [])
                os.remove(text) if what == "a link" else os.rmdir(text)
        # Asked the questions, as any failure of that open brings them.
        os.symlink(roots, os.path.join(home, "text"))
        os.lchown(os.path.join(home, "text"), owner.uid, owner.gid)
        s = self.board(settings_bytes(directory=c_drive(os.path.join(home, "text"))))
        rc, out, err = run(s.path, ANSWERS)
        self.assertEqual(rc, 1)
        self.assertTrue(err.decode().splitlines()[0].endswith("; the setup questions follow"))
        self.assertIn(DIRECTORY_PROMPT, out)
        self.assertEqual(os.listdir(roots), [])

    def test_a_directory_whose_group_is_no_one_account_above_it_is_refused(self):
        # As /var/local is, root:staff 2775.
        staff = self.group()
        above = self.place(0o755)
        os.chown(above, 0, staff.gid)
        os.chmod(above, 0o2775)
        os.mkdir(os.path.join(above, "text"), 0o755)
        s = self.board(settings_bytes(directory=c_drive(os.path.join(above, "text"))))
        rc, out, err = run(s.path, command=[program(), "-n"])
        self.assert_refused_at(rc, err, "00A0", "%s: its group %s (gid %d) may write it"
                               % (above, staff.name, staff.gid))
        self.assertEqual(os.listdir(os.path.join(above, "text")), [])

    def test_near_the_working_directory_each_directory_is_checked_again(self):
        # The working directory and those above it pass as the run begins;
        # the directories between it and the screens, and one above it
        # named as the output directory itself (counted as one above when
        # the run began, where its sticky bit excused everyone else), are
        # still checked before anything is written there.
        other = self.account("tnother")
        sticky = self.place(0o1777)  # root's, as /tmp is

        def other_users(board):
            os.chown(os.path.join(board, "screens"), other.uid, other.gid)

        def acl_grant(board):
            setfacl("-m", "u:%s:rwx" % other.name, os.path.join(board, "middle"))

        cases = (
            ("a directory of another user's in it", b"screens", other_users,
             "screens", "belongs to %s (uid %d)" % (other.name, other.uid)),
            ("an ACL grant between it and the screens", b"MIDDLE\\SCREENS", acl_grant,
             "middle", "its ACL lets %s (uid %d) write it" % (other.name, other.uid)),
            ("the sticky directory above it", c_drive(sticky), lambda board: None,
             None, "%s: everyone may write it" % sticky),
        )
        for what, directory, make, refused, words in cases:
            with self.subTest(what):
                board = tempfile.mkdtemp(prefix="board", dir=sticky)
                os.chmod(board, 0o755)
                os.makedirs(os.path.join(board, "middle", "screens"))
                os.mkdir(os.path.join(board, "screens"))
                for name, data in (("TN.CFG", settings_bytes(directory=directory)),
                                   ("QUOTES.BBS", QUOTES)):
                    with open(os.path.join(board, name), "wb") as f:
                        f.write(data)
                make(board)
                rc, out, err = run(board, command=[program(), "-n"])
                line = self.assert_refused_at(rc, err, "00A0", words)
                if refused:
                    self.assertIn(os.path.join(board, refused) + ":", line)
                for top, _, names in os.walk(sticky):
                    self.assertFalse({"QUOTE.ANS", "QUOTE.ASC", LOCK_NAME} & set(names), top)

    def test_the_two_screens_go_to_the_one_directory_reached(self):
        # Root's link to the output directory is swapped while the run
        # waits for the directory's lock, between the opens of the screens.
        first, second = self.place(), self.place()
        s = self.board(settings_bytes(directory=b"OUT"))
        os.symlink(first, s.join("OUT"))
        holder = hold_lock(first)
        try:
            process = start(s.path)
            lock = os.path.join(first, LOCK_NAME)
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and process.poll() is None:
                try:
                    opened = [os.readlink("/proc/%d/fd/%s" % (process.pid, fd))
                              for fd in os.listdir("/proc/%d/fd" % process.pid)]
                except OSError:
                    opened = []
                if lock in opened:
                    break
                time.sleep(0.01)
            os.symlink(second, s.join("OUT.new"))
            os.rename(s.join("OUT.new"), s.join("OUT"))
        finally:
            os.close(holder)
        out, err = process.communicate(timeout=60)
        self.assertEqual((process.returncode, err), (0, b""))
        self.assertEqual(sorted(os.listdir(first)), sorted(["QUOTE.ANS", "QUOTE.ASC", LOCK_NAME]))
        self.assertEqual(os.listdir(second), [])

    def test_a_link_of_roots_in_roots_directory_is_followed(self):
        target = self.place()
        s = self.board(settings_bytes(directory=b"OUT"))
        os.symlink(os.path.relpath(target, s.path), s.join("OUT"))
        rc, out, err = run(s.path, command=[program(), "-v"])
        self.assertEqual(rc, 0, err)
        self.assertIn(("screens written to %s/QUOTE.ANS" % target).encode(), err)

    def test_a_link_in_a_directory_others_may_write_is_not_followed(self):
        other = self.account("tnother")
        target = self.place()
        s = self.board(settings_bytes(directory=b"OUT"))
        os.symlink(target, s.join("OUT"))  # root's own link ...
        setfacl("-m", "u:%s:rwx" % other.name, s.path)
        # ... in a directory another may write: refused before anything is
        # read, for the directory the run starts in.
        rc, out, err = run(s.path, command=[program(), "-n"])
        self.assert_refused_at(rc, err, "0068", "its ACL lets %s" % other.name)
        holder = self.place()
        setfacl("-m", "u:%s:rwx" % other.name, holder)
        os.symlink(target, os.path.join(holder, "OUT"))
        s = self.board(settings_bytes(directory=c_drive(os.path.join(holder, "OUT"))))
        rc, out, err = run(s.path, command=[program(), "-n"])
        self.assert_refused_at(rc, err, "00A0", "%s/OUT: a symbolic link in %s, where its ACL "
                               "lets %s" % (holder, holder, other.name))
        self.assertEqual(os.listdir(target), [])


class PathsARunIsGiven(AccountsCase):
    """Each path a run is given, not only the output directory, follows no
    link but root's or the acted-as user's in a directory only they may
    write, and an import source is read only where no one else could have
    put another file at its name."""

    def evil_home(self):
        evil = self.account("tnevil")
        home = self.place()
        os.chown(home, evil.uid, evil.gid)
        return evil, home

    def evil_link(self, evil, home, name, target):
        link = os.path.join(home, name)
        os.symlink(target, link)
        os.lchown(link, evil.uid, evil.gid)
        return link

    def test_an_import_source_of_another_users_is_refused_unread(self):
        evil, home = self.evil_home()
        secret = self.secret()
        through_link = self.evil_link(evil, home, "list.txt", secret)
        copy = os.path.join(home, "copy.txt")  # evil's own, which evil may swap meanwhile
        with open(copy, "wb") as f:
            f.write(b"Evil's own list.\n")
        os.chown(copy, evil.uid, evil.gid)
        granted = self.place()  # root's, but its ACL lets evil write it
        setfacl("-m", "u:%s:rwx" % evil.name, granted)
        in_granted = os.path.join(granted, "list.txt")
        with open(in_granted, "wb") as f:
            f.write(b"Root's own list.\n")
        roots_link = os.path.join(granted, "link.txt")
        os.symlink(secret, roots_link)
        cases = (
            ("a file of root's where an ACL lets evil write", in_granted,
             "%s: its ACL lets %s (uid %d) write it, so a run as root would read a file that "
             "others may put there" % (granted, evil.name, evil.uid)),
            ("root's link where an ACL lets evil write", roots_link,
             "%s: a symbolic link in %s, where its ACL lets %s (uid %d) write it, which the run "
             "does not follow" % (roots_link, granted, evil.name, evil.uid)),
            ("evil's link to root's file", through_link,
             "%s: a symbolic link that belongs to %s (uid %d), which the run does not follow; "
             "refused: give it on standard input (tarnivello --import - < %s)"
             % (through_link, evil.name, evil.uid, through_link)),
            ("a file in evil's directory", copy,
             "%s: it belongs to %s (uid %d), so a run as root would read a file that others may "
             "put there; refused: give it on standard input (tarnivello --import - < %s)"
             % (home, evil.name, evil.uid, copy)),
        )
        for what, source, words in cases:
            with self.subTest(what):
                s = self.board()
                before = s.read("QUOTES.BBS")
                rc, out, err = run(s.path, command=[program(), "--import", source])
                self.assert_refused_at(rc, err, "0068", words)
                self.assertEqual(out, b"")
                self.assertEqual(s.read("QUOTES.BBS"), before)
                self.assert_no_secret(s.path)

    def test_a_device_source_is_refused_unopened(self):
        s = self.board()
        rc, out, err = run(s.path, command=[program(), "--import", "/dev/zero"], timeout=10)
        self.assertEqual(rc, 1)
        self.assertIn(b"a character device, which is not read", err)

    def test_dash_c_and_the_shells_path_through_another_users_link_are_refused(self):
        evil, home = self.evil_home()
        target = self.board()  # root's board, reached through evil's link
        os.remove(target.join("TN.CFG"))
        link = self.evil_link(evil, home, "board", target.path)
        words = "%s: a symbolic link that belongs to %s (uid %d), which the run does not follow; " \
                "refused: name the directory it leads to" % (link, evil.name, evil.uid)
        env = dict(os.environ, PWD=link)
        for what, cwd, command in (
                ("-C", "/", [program(), "-C", link]),
                ("-C, relative", home, [program(), "-C", "board"]),
                ("cd through the link", link, [program()])):
            with self.subTest(what):
                done = subprocess.run(command, cwd=cwd, env=env, input=ANSWERS,
                                      capture_output=True, timeout=60)
                self.assert_refused_at(done.returncode, done.stderr, "0068", words)
                self.assertFalse(os.path.exists(target.join("TN.CFG")))
                self.assertEqual((target.ans(), target.asc()), (OLD_ANSI, OLD_PLAIN))
        # Without $PWD the real path is judged: root's own board.
        target.write_settings()
        env.pop("PWD")
        done = subprocess.run([program(), "-n"], cwd=link, env=env, capture_output=True,
                              timeout=60)
        self.assertEqual((done.returncode, done.stderr), (0, b""))

    def test_two_group_entries_of_one_gid_are_both_counted(self):
        # groupadd -o: root in one entry, evil in the other; login gives
        # evil the gid too.
        evil = self.account("tnevil")
        gid = free_id(gid_taken)
        for members in (["root"], [evil.name]):
            name = "tng" + os.urandom(4).hex()
            _account_command(["groupadd", "--system", "-o", "-g", str(gid), "--users",
                              ",".join(members), name])
            self.addCleanup(_account_command, ["groupdel", name], True)
        s = self.board(gid=gid)
        os.chmod(s.path, 0o775)
        self.plant_list(s, self.secret(), evil.uid)
        rc, out, err = run(s.path)
        self.assert_refused_at(rc, err, "0068", "its group", "(gid %d) may write it" % gid,
                               "%s (uid %d)" % (evil.name, evil.uid))
        self.assert_no_secret(s.path)

    def test_group_zero_with_another_member_is_not_roots_alone(self):
        evil = TemporaryAccount("tnevil", groups=("root",))
        self.addCleanup(evil.remove)
        s = self.board()
        os.chmod(s.path, 0o775)
        self.plant_list(s, self.secret(), evil.uid)
        rc, out, err = run(s.path)
        self.assert_refused_at(rc, err, "0068", "its group root (gid 0) may write it",
                               "%s (uid %d)" % (evil.name, evil.uid), "chmod g-w %s" % s.path)
        self.assert_no_secret(s.path)

    def test_a_letter_case_variant_in_a_sticky_directory_is_not_taken(self):
        evil = self.account("tnevil")
        sticky = self.place(0o1777)
        real = os.path.join(sticky, "boardout")
        os.mkdir(real)
        squat = os.path.join(sticky, "Boardout")  # sorts before the board's
        as_evil = ["setpriv", "--reuid=%d" % evil.uid, "--regid=%d" % evil.gid, "--clear-groups"]
        subprocess.run(as_evil + ["mkdir", squat], check=True)
        s = self.board(settings_bytes(directory=c_drive(sticky) + b"\\BOARDOUT"))
        rc, out, err = run(s.path, command=[program(), "-n"])
        self.assertEqual((rc, err), (0, b""))
        self.assertEqual(os.listdir(squat), [])
        self.assertIn("QUOTE.ANS", os.listdir(real))
        # The name squatted in its exact spelling: never "run it as" the
        # squatter.
        shutil.rmtree(real)
        subprocess.run(as_evil + ["mkdir", real], check=True)
        s = self.board(settings_bytes(directory=c_drive(real)))
        rc, out, err = run(s.path, command=[program(), "-n"])
        line = self.assert_refused_at(rc, err, "00A0", "%s: it belongs to %s" % (real, evil.name),
                                      "refused: remove it, or put the screens in a directory of "
                                      "the board's own")
        self.assertNotIn("run it as", line)
        self.assertEqual(os.listdir(real), [])


class Mends(AccountsCase):
    def test_a_sticky_directory_everyone_may_write_is_never_to_be_chmodded(self):
        # Made with /tmp's mode in a scratch place: the same as /tmp.
        sticky = self.place(0o1777)
        for name, data in (("TN.CFG", settings_bytes()), ("QUOTES.BBS", QUOTES)):
            with open(os.path.join(sticky, name), "wb") as f:
                f.write(data)
        os.mkdir(os.path.join(sticky, OUTPUT_DIR))
        for arguments in ([], ["--show"]):
            with self.subTest(arguments=arguments):
                rc, out, err = run(sticky, command=[program()] + arguments)
                line = self.assert_refused_at(rc, err, "0068", "%s: everyone may write it" % sticky,
                                              "refused: run it in a directory of the board's own")
                self.assertNotIn("chmod", line)
        # As the output directory: the screens go elsewhere, and --check
        # says so as a finding.
        s = self.board(settings_bytes(directory=c_drive(sticky)))
        rc, out, err = run(s.path, command=[program(), "-n"])
        line = self.assert_refused_at(rc, err, "00A0", "%s: everyone may write it" % sticky,
                                      "refused: put the screens in a directory of the board's own")
        self.assertNotIn("chmod", line)
        rc, out, err = run(s.path, command=[program(), "--check"])
        self.assertEqual(rc, 1, err)
        self.assertRegex(out, rb"TN\.CFG:3: error: the output directory .* is refused: .*"
                              rb"put the screens in a directory of the board's own")

    def test_roots_output_directory_that_the_owner_may_not_write_is_to_be_handed_over(self):
        board = self.account("tnboard")
        text = self.place()  # root's, 0755
        s = self.board(settings_bytes(directory=c_drive(text)), board.uid, board.gid)
        rc, out, err = run(s.path, command=[program(), "-n"])
        self.assertEqual(rc, 1, err)
        self.assertIn(("%s: Permission denied (acting as %s, the owner of %s); for the run to "
                       "write there: chown %s %s\n" % (text, board.name, s.path, board.name, text)
                       ).encode(), err)
        self.assertEqual(os.listdir(text), [])

    def test_nothing_is_decided_on_a_working_directory_without_a_path(self):
        s = self.board()
        os.mkdir(s.join("gone"))
        rc, out, err = run(s.path, command=["sh", "-c", 'cd gone && rmdir ../gone && exec "$0"',
                                            program()])
        self.assert_refused_at(rc, err, "0068", "could not be had (No such file or directory)")


if __name__ == "__main__":
    unittest.main()
