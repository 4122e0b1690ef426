#!/bin/sh
# Checks test_session.sh: where each test's folder lies, that it is emptied, that a test's name
# never leads outside the folder of homes, that a session without --homes leaves nothing behind,
# and that the program's exit status comes through.
#   test_session_test.sh <empty scratch folder in the build tree>
set -u
session=$(dirname "$0")/test_session.sh
work=$1
rm -rf "$work"
mkdir -p "$work/homes" "$work/tmp"
echo kept > "$work/beside-the-homes"
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# <test filter> <folder it must get, under the homes>
while read -r filter folder; do
  sh "$session" --homes "$work/homes" no-bus sh -c 'touch "$HOME/h" "$TMPDIR/t"; echo "$MORVANTIX_TEST_SESSION"' \
    "--gtest_filter=$filter" > "$work/said" || fail "$filter: the session failed"
  [ "$(cat "$work/said")" = "$work/homes/$folder" ] || fail "$filter: ran in $(cat "$work/said"), not $work/homes/$folder"
  [ -f "$work/homes/$folder/home/h" ] && [ -f "$work/homes/$folder/tmp/t" ] || fail "$filter: its files are not in its folder"
  sh "$session" --homes "$work/homes" no-bus sh -c '[ -z "$(ls -A "$HOME")$(ls -A "$TMPDIR")" ]' "--gtest_filter=$filter" ||
    fail "$filter: a second run found the first run's files"
done <<CASES
Suite.Name Suite.Name
Instance/Suite.Name/0 Instance_Suite.Name_0
.. _..
. _.
../../beside _.._.._beside
CASES
[ "$(cat "$work/beside-the-homes" 2>/dev/null)" = kept ] || fail "a test's name reached outside the folder of homes"

long=$(printf 'x%.0s' $(seq 300))
sh "$session" --homes "$work/homes" no-bus sh -c 'basename "$MORVANTIX_TEST_SESSION"' "--gtest_filter=$long" > "$work/said" ||
  fail "a long name: the session failed"
[ "$(wc -c < "$work/said")" -le 220 ] || fail "a long name gave the folder $(cat "$work/said")"
sh "$session" --homes "$work/homes" no-bus true --gtest_list_tests && [ -d "$work/homes/listing/home" ] ||
  fail "the listing has no folder of its own"

# Without --homes: a folder under TMPDIR, gone at the end, whatever the program's status.
TMPDIR="$work/tmp" sh "$session" no-bus sh -c 'touch "$HOME/h"; exit 3'
[ $? = 3 ] || fail "the program's exit status did not come through"
[ -z "$(ls -A "$work/tmp")" ] || fail "a session without --homes left $(ls -A "$work/tmp")"

for bad in "--homes relative no-bus true" "--homes $work/homes no-such-mode true"; do
  # shellcheck disable=SC2086
  if sh "$session" $bad 2>/dev/null; then fail "accepted: $bad"; fi
done

[ "$failures" = 0 ] && rm -rf "$work"
exit "$failures"
