"""Runs a command in a detached tmux window of a given size and reads back
what the window shows, text and attributes cell by cell."""
import os
import re
import shutil
import subprocess
import termios
import time
import uuid
from dataclasses import dataclass

from harness import SANITIZED

SGR = re.compile(r"\x1b\[([0-9;:]*)m")
# How long to wait for what a window should show; a sanitized build is slower.
TIMEOUT = 120.0 if SANITIZED else 30.0


def tmux_available():
    return shutil.which("tmux") is not None


@dataclass(frozen=True)
class CellStyle:
    foreground: str = "default"  # an SGR colour number as text, or "default"
    background: str = "default"
    blink: bool = False
    bold: bool = False


def _apply_sgr(style, parameters):
    codes = [int(p) if p else 0 for p in re.split(r"[;:]", parameters)] if parameters else [0]
    fg, bg, blink, bold = style.foreground, style.background, style.blink, style.bold
    i = 0
    while i < len(codes):
        code = codes[i]
        if code == 0:
            fg, bg, blink, bold = "default", "default", False, False
        elif code == 1:
            bold = True
        elif code == 22:
            bold = False
        elif code == 5:
            blink = True
        elif code == 25:
            blink = False
        elif 30 <= code <= 37 or 90 <= code <= 97:
            fg = str(code)
        elif code == 39:
            fg = "default"
        elif 40 <= code <= 47 or 100 <= code <= 107:
            bg = str(code)
        elif code == 49:
            bg = "default"
        elif code in (38, 48):
            kind = codes[i + 1] if i + 1 < len(codes) else 0
            length = 2 if kind == 5 else 4 if kind == 2 else 0
            value = ";".join(str(c) for c in codes[i + 1:i + 2 + length])
            if code == 38:
                fg = value
            else:
                bg = value
            i += length
        i += 1
    return CellStyle(fg, bg, blink, bold)


def parse_styled_lines(captured):
    """Turns `capture-pane -p -e` output into rows of (character, style)."""
    rows = []
    style = CellStyle()
    for line in captured.split("\n"):
        cells = []
        position = 0
        for match in SGR.finditer(line):
            cells.extend((ch, style) for ch in line[position:match.start()])
            style = _apply_sgr(style, match.group(1))
            position = match.end()
        cells.extend((ch, style) for ch in line[position:])
        rows.append(cells)
    return rows


class TmuxWindow:
    """A tmux server of its own holding one window that runs `command`."""

    def __init__(self, command, cwd, columns=80, rows=25, env=None):
        self.socket = "tn-" + uuid.uuid4().hex[:12]
        self.conf = os.path.join(cwd, ".tmux.conf")
        with open(self.conf, "w") as f:
            f.write("set -g status off\nset -g remain-on-exit on\n"
                    "set -g default-terminal screen\nset -sg escape-time 0\n")
        environment = dict(os.environ)
        environment.pop("TMUX", None)
        environment.update(env or {})
        self.environment = environment
        self._tmux("new-session", "-d", "-x", str(columns), "-y", str(rows),
                   "-c", cwd, command)

    def _tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", self.conf, *args],
                              check=True, capture_output=True, text=True,
                              env=self.environment).stdout

    def capture(self, styled=False, joined=False):
        """What the window shows; joined puts lines that wrapped back together."""
        args = ["capture-pane", "-p", "-N"] + (["-e"] if styled else []) + \
            (["-J"] if joined else [])
        return self._tmux(*args)

    def text_rows(self):
        return self.capture().split("\n")

    def styled_rows(self):
        return parse_styled_lines(self.capture(styled=True))

    def send_keys(self, *keys, literal=False):
        self._tmux("send-keys", *(["-l"] if literal else []), *keys)

    def pane_value(self, name):
        return self._tmux("display-message", "-p", "#{%s}" % name).strip()

    def dead(self):
        return self.pane_value("pane_dead") == "1"

    def exit_status(self):
        return int(self.pane_value("pane_dead_status"))

    def echoing(self):
        """Whether the window's terminal echoes what is typed: false while a
        program holds it in raw mode."""
        descriptor = os.open(self.pane_value("pane_tty"), os.O_RDWR | os.O_NOCTTY)
        try:
            return bool(termios.tcgetattr(descriptor)[3] & termios.ECHO)
        finally:
            os.close(descriptor)

    def press_during_the_key_wait(self, *keys, literal=False, timeout=TIMEOUT):
        """Presses the keys, again and again, while a program waits for a
        key with the terminal unechoed, and stops once it echoes again.
        Keys pressed before the wait, or after it, would show on the
        screen; keys pressed during the pause before the wait are thrown
        away, hence the repeats."""
        self.wait_for(lambda: not self.echoing(), timeout, "the terminal unechoed")
        deadline = time.monotonic() + timeout
        while not self.echoing():
            if time.monotonic() > deadline:
                raise AssertionError("gave up pressing %r; the window shows:\n%s"
                                     % (keys, self.capture()))
            self.send_keys(*keys, literal=literal)
            time.sleep(0.1)

    def pane_pid(self):
        return int(self.pane_value("pane_pid"))

    def child_pid(self, program):
        """The process id of the program started by the pane's shell."""
        shell = self.pane_pid()
        name = os.path.basename(program)[:15]  # what the kernel keeps of it
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                with open("/proc/%s/comm" % entry) as f:
                    comm = f.read().strip()
            except OSError:
                continue
            if int(fields[1]) == shell and comm == name:
                return int(entry)
        raise AssertionError("the process of %s was not found" % program)

    def wait_for(self, condition, timeout=TIMEOUT, what="the window"):
        deadline = time.monotonic() + timeout
        while True:
            if condition():
                return
            if time.monotonic() > deadline:
                raise AssertionError("gave up waiting for %s; the window shows:\n%s"
                                     % (what, self.capture()))
            time.sleep(0.05)

    def wait_for_text(self, text, timeout=TIMEOUT):
        self.wait_for(lambda: text in self.capture(), timeout, repr(text))

    def wait_until_dead(self, timeout=TIMEOUT):
        self.wait_for(self.dead, timeout, "the program's end")

    def close(self):
        try:
            socket_path = self.pane_value("socket_path")
        except subprocess.CalledProcessError:
            socket_path = ""
        subprocess.run(["tmux", "-L", self.socket, "-f", self.conf, "kill-server"],
                       capture_output=True, env=self.environment)
        if socket_path and os.path.basename(socket_path) == self.socket:
            try:
                os.unlink(socket_path)
            except OSError:
                pass
