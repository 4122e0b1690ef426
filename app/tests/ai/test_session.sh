#!/bin/sh
# Runs a test program in a fresh home folder of its own, with the desktop session it needs:
#   test_session.sh keyring <program> [arguments...]   a D-Bus session of its own with a GNOME Keyring
#                                                       whose login collection is unlocked
#   test_session.sh locked-keyring <program> [...]     the same keyring, holding the item
#                                                       claude.api_key of com.morvantix.fcs, with its
#                                                       login collection locked (and no display on
#                                                       which to ask for its password)
#   test_session.sh no-bus <program> [arguments...]    no session bus to be found or started: no bus
#                                                       address, no display, an empty runtime folder
# Everything it starts ends with the program.
set -u
mode=$1
shift
root=$(mktemp -d "${TMPDIR:-/tmp}/morvantix-session-XXXXXX") || exit 1
# A keyring daemon detaches from the bus session that started it; when the program is killed it can
# outlive the session, so every daemon that runs in this session's runtime folder is ended here.
end_keyrings() {
  for pid in $(pgrep -f gnome-keyring-daemon); do
    if tr '\0' '\n' < "/proc/$pid/environ" 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$root/run"; then
      kill "$pid" 2>/dev/null
    fi
  done
}
trap 'end_keyrings; rm -rf "$root"' EXIT
export MORVANTIX_TEST_SESSION="$root" HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" \
  XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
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
  *) echo "test_session.sh: unknown mode $mode" >&2; exit 2 ;;
esac
}
# The session runs in a process group of its own (setsid), so that a test runner's time-out (a signal
# to this script) ends the whole session, the program and its bus included, before the keyrings are ended.
session "$@" &
job=$!
trap 'kill -TERM -"$job" 2>/dev/null; exit 130' INT TERM
wait "$job"
