#!/usr/bin/python3
"""Runs a command with every signal it may be sent ignored and blocked, as
nohup, a script's background job or `trap '' INT` start one (and more):
the tests it runs must set the actions they need themselves.

Usage: with_signals_ignored.py COMMAND [ARGUMENT...]"""

import os
import signal
import sys

# The faults cannot be ignored in earnest; SIGKILL and SIGSTOP not at all.
UNTOUCHED = {signal.SIGKILL, signal.SIGSTOP, signal.SIGSEGV, signal.SIGBUS, signal.SIGILL,
             signal.SIGFPE, signal.SIGTRAP, signal.SIGSYS}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    touched = set()
    for number in signal.valid_signals():
        if number in UNTOUCHED:
            continue
        try:
            signal.signal(number, signal.SIG_IGN)
        except (OSError, ValueError):
            continue  # kept by the C library
        touched.add(number)
    signal.pthread_sigmask(signal.SIG_BLOCK, touched)
    os.execv(sys.argv[1], sys.argv[1:])


if __name__ == "__main__":
    main()
