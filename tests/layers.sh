#!/usr/bin/env bash
# The layers of the program, bottom to top; an include may point to its own
# folder or down, never up, and never sideways between the phases:
#
#   app/                        the configuration, the run sequence, main
#   calllog/ bulletin/ notice/  the phases, each on its own (of the platform
#                               they see the limits, and the notices the clock)
#   console/                    the screen model and the progress screen
#   core/                       texts, text files, the stop
#   platform/                   the interface; posix/ win32/ dos/ each on its
#                               own, sharing common/, and nothing above sees
#                               past the interface
#
#   bash tests/layers.sh [source root]
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root"

rank() {
  case $1 in
    platform | platform/*) echo 0 ;;
    core) echo 1 ;;
    console) echo 2 ;;
    calllog | bulletin | notice) echo 3 ;;
    app) echo 4 ;;
    *) echo -1 ;;
  esac
}

# The folder an include names, to the depth that tells its layer.
folder_of() {
  case $1 in
    platform/posix/* | platform/win32/* | platform/dos/* | platform/common/*) echo "${1%/*}" ;;
    */*) echo "${1%%/*}" ;;
    *) echo . ;;
  esac
}

bad=0
while IFS= read -r file; do
  from=$(folder_of "$file")
  from_rank=$(rank "$from")
  while IFS= read -r target; do
    [[ -n $target ]] || continue
    to=$(folder_of "$target")
    to_rank=$(rank "$to")
    [[ $to_rank -ge 0 ]] || continue  # a header beside the file, or a system one
    [[ $to == "$from" ]] && continue
    # What the ports share; it sees only the interface itself.
    [[ $to == platform/common && $from == platform/* && $from != platform/common ]] && continue
    if [[ $to == platform/* && $from != platform* ]]; then
      echo "$file includes $target: past the platform's interface"
      bad=1
    elif [[ $to == platform && $from_rank -eq 3 && $target != platform/clock.h &&
            $target != platform/limits.h ]]; then
      # The phases see the system through the core and the console; the
      # notices read the clock for their stamp, and the limits of the whole
      # program stand in the lowest layer, for all.
      echo "$file includes $target: a phase reaches for the platform"
      bad=1
    elif [[ $to_rank -gt $from_rank ]]; then
      echo "$file includes $target: points up, from $from to $to"
      bad=1
    elif [[ $to_rank -eq $from_rank && $to != platform ]]; then
      echo "$file includes $target: points sideways, from $from to $to"
      bad=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files 'platform/*' 'core/*' 'console/*' 'calllog/*' 'bulletin/*' 'notice/*' 'app/*' |
         grep -E '\.(h|cpp)$')

if [[ $bad -ne 0 ]]; then
  echo "includes must point down: see the layers at the top of tests/layers.sh" >&2
  exit 1
fi
echo "every include points down"
