#!/bin/bash
# Builds the Debian package with dpkg-buildpackage from a copy of the source
# tree, so the checkout is left as it was and nothing is written outside the
# output directory. The copy is DIR/tarnivello-<version>; dpkg-buildpackage
# puts its results beside it:
#   DIR/tarnivello_<version>_<arch>.deb, .buildinfo and .changes
# The copy is removed after a good build and kept after a failed one.
#   tools/package.sh [DIR [dpkg-buildpackage options]]
# DIR defaults to build, the options to -b (the binary package only); JOBS
# sets the build's parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."

out=$(realpath -m "${1:-build}")
shift || true
options=("$@")
[ ${#options[@]} -gt 0 ] || options=(-b)
version=$(cat VERSION)
copy=$out/tarnivello-$version

rm -rf "$copy"
mkdir -p "$copy"
# From a git checkout: the files git knows of or would add (tracked or not
# ignored), as they are in the work tree; otherwise everything but build
# trees and the output directory.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do
      case "$PWD/$file" in "$out"/*) continue ;; esac
      if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi
    done |
    tar --null --no-recursion --files-from=- -cf - | tar -C "$copy" -xf -
else
  tar --exclude=./.git --exclude='./build*' --exclude='./obj-*' \
    --exclude="./$(realpath -m --relative-to=. "$out")" -cf - . | tar -C "$copy" -xf -
fi

(cd "$copy" && dpkg-buildpackage -us -uc ${JOBS:+-J"$JOBS"} "${options[@]}")
rm -rf "$copy"
ls "$out"/tarnivello_"$version"_*.deb
