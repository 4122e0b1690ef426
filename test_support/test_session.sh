#!/bin/sh
# Runs a test program in a fresh home folder of its own, with the desktop session it needs:
#   test_session.sh [--homes <folder>] keyring <program> [arguments...]
#                                  a D-Bus session of its own with a GNOME Keyring whose login
#                                  collection is unlocked
#   test_session.sh [--homes <folder>] locked-keyring <program> [...]
#                                  the same keyring, holding the item claude.api_key of
#                                  com.morvantix.fcs, with its login collection locked (and no
#                                  display on which to ask for its password)
#   test_session.sh [--homes <folder>] no-bus <program> [arguments...]
#                                  no session bus to be found or started: no bus address, no
#                                  display, an empty runtime folder
# HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_STATE_HOME point into the session's
# folder. With --homes (an absolute path) that folder is <folder>/<test>, <test> being the Google
# Test filter the program is given (CTest runs one test per process; "listing" when the tests are
# listed): it is emptied before the program starts, TMPDIR points into it too, and it stays
# afterwards to show what the test left. Without --homes it is a new folder under $TMPDIR (or /tmp),
# removed at the end. With a keyring the runtime folder (where it puts its sockets, whose paths must
# stay short) is a new folder under $TMPDIR (or /tmp) either way, removed at the end. Everything the
# session starts ends with the program.
set -u
outer_tmp=${TMPDIR:-/tmp}
homes=
if [ "${1:-}" = --homes ]; then
  homes=$2
  shift 2
  case "$homes" in
    /*) ;;
    *) echo "test_session.sh: --homes needs an absolute folder, not '$homes'" >&2; exit 2 ;;
  esac
fi
mode=$1
shift
case "$mode" in
  keyring | locked-keyring | no-bus) ;;
  *) echo "test_session.sh: unknown mode $mode" >&2; exit 2 ;;
esac
if [ -n "$homes" ]; then
  test=
  for arg in "$@"; do
    case "$arg" in
      --gtest_filter=*) test=${arg#--gtest_filter=} ;;
      --gtest_list_tests) test=${test:-listing} ;;
    esac
  done
  # One folder name per test: characters other than letters, digits, '.', '_' and '-' become '_',
  # a leading '.' is kept from naming the folder itself or its parent, and a long name is cut and
  # told apart by its checksum.
  name=${test:-whole-program}
  case "$name" in *[!A-Za-z0-9._-]*) name=$(printf %s "$name" | tr -c 'A-Za-z0-9._-' '_') ;; esac
  case "$name" in .*) name="_$name" ;; esac
  if [ "${#name}" -gt 200 ]; then
    name="$(printf %s "$name" | cut -c1-180)-$(printf %s "$test" | cksum | cut -d' ' -f1)"
  fi
  root="$homes/$name"
  [ ! -e "$root" ] || rm -rf "$root"
  export TMPDIR="$root/tmp"
fi
# The session's own temporary folder, removed at the end: the whole session without --homes, else
# only the runtime folder of a keyring.
scratch=
if [ -z "$homes" ] || [ "$mode" != no-bus ]; then
  scratch=$(mktemp -d "$outer_tmp/morvantix-session-XXXXXX") || exit 1
fi
[ -n "$homes" ] || root=$scratch
runtime="${scratch:-$root}/run"
if [ -n "$scratch" ]; then
  # A keyring daemon detaches from the bus session that started it; when the program is killed it
  # can outlive the session, so every daemon that runs in this session's runtime folder is ended here.
  end_keyrings() {
    [ "$mode" = no-bus ] && return
    for pid in $(pgrep -f gnome-keyring-daemon); do
      if tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$runtime"; then
        kill "$pid" 2>/dev/null
      fi
    done
  }
  trap 'end_keyrings; rm -rf "$scratch"' EXIT
fi
export MORVANTIX_TEST_SESSION="$root" HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" \
  XDG_CACHE_HOME="$root/cache" XDG_STATE_HOME="$root/state" XDG_RUNTIME_DIR="$runtime"
mkdir -p -m 700 ${homes:+"$TMPDIR"} "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" \
  "$XDG_RUNTIME_DIR" || exit 1
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
session() {
case "$mode" in
  keyring)
    exec setsid dbus-run-session -- sh -c '
      eval "$(printf %s test-keyring-password | gnome-keyring-daemon --unlock --components=secrets)"
      export GNOME_KEYRING_CONTROL
      "$@"
    ' sh "$@"
    ;;
  locked-keyring)
    exec setsid dbus-run-session -- sh -c '
      eval "$(printf %s test-keyring-password | gnome-keyring-daemon --unlock --components=secrets)"
      export GNOME_KEYRING_CONTROL
      printf %s sk-ant-before-lock |
        secret-tool store --label="stored before the lock" service com.morvantix.fcs account claude.api_key || exit 1
      gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
        --method org.freedesktop.Secret.Service.Lock "[\"/org/freedesktop/secrets/collection/login\"]" \
        >/dev/null || exit 1
      "$@"
    ' sh "$@"
    ;;
  no-bus) exec setsid "$@" ;;
esac
}
# The session runs in a process group of its own (setsid), so that a test runner's time-out (a signal
# to this script) ends the whole session, the program and its bus included, before the keyrings are ended.
session "$@" &
job=$!
trap 'kill -TERM -"$job" 2>/dev/null; exit 130' INT TERM
wait "$job"
