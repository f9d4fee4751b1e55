# Sourced by wine-root.sh, wine-vm.sh and block-power-cut.sh: something made once per machine outside
# any checkout (the Wine root, the emulated guest), by one maker at a time, and never taken for
# whole while it is being made.
#
#   made_once <target> <noun> <is_whole> <can_make> <make> <made>
#     <is_whole>             succeeds when a whole one is at <target>: then nothing is done
#     <can_make>             fails (through the caller's fail) when this machine cannot make it
#     <make> <dir> <log>     makes it in <dir>, its own output going to <log>
#     <made> <seconds>       says that it was made, and in how long
#
# Another checkout on this machine may be making the same one: the maker holds <target>.lock
# while it makes it (until the calling script ends), and whoever waited for the lock looks again.
# It is made under <target>.new and renamed when whole, so one cut short is never taken for a
# whole one; <target>.log keeps the last making's output. The caller defines fail.
# shellcheck shell=bash

made_once() {
  local target=$1 noun=$2 is_whole=$3 can_make=$4 make=$5 made=$6
  "$is_whole" && return 0
  local parent lock
  parent=$(dirname "$target")
  mkdir -p "$parent" || fail "cannot create $parent"
  exec {lock}>"$target.lock"
  flock "$lock"
  "$is_whole" && return 0
  "$can_make"
  local log=$target.log building=$target.new start=$SECONDS
  rm -rf "$building" "$target"
  : >"$log"
  "$make" "$building" "$log"
  mv "$building" "$target"
  "$is_whole" || fail "the new $noun at $target is not whole (see $log)"
  "$made" $((SECONDS - start))
}
