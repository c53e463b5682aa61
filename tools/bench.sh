#!/bin/sh
# The benchmark of a whole run; see tools/bench.py.
exec /usr/bin/python3 "$(dirname "$0")/bench.py" "$@"
