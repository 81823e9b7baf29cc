#!/usr/bin/env bash
# Kestrin's folder search side by side with plocate and fd: see compare.py for what is measured.
#
#   bench/compare.sh [COUNT] [WORKDIR]        (300000 by default; 1000000 for the large tree)
#
# ROUNDS (default 15), FD_ROUNDS, COLD_ROUNDS and WORDS (rare,common,non-ASCII) tune the run;
# IN_APP_ONLY=1 runs only the in-app query (with BENCH_SEARCH_BEFORE's, in turns);
# COLD_ONLY=1 only the cold build and its memory (with KESTRIN_BEFORE's, in turns);
# NO_INSTANCE=1 leaves out the rows with a Kestrin instance running (they need Xvfb and
# dbus-run-session); STATE names a folder for Kestrin's cache and settings instead of WORKDIR;
# KESTRIN, BENCH_SEARCH, KESTRIN_BEFORE and BENCH_SEARCH_BEFORE name the executables.
# Needs plocate, fdfind, python3.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
count=${1:-300000}
args=(--count "$count" --rounds "${ROUNDS:-15}" --cold-rounds "${COLD_ROUNDS:-5}")
[ -n "${2:-}" ] && args+=(--work "$2")
[ -n "${FD_ROUNDS:-}" ] && args+=(--fd-rounds "$FD_ROUNDS")
[ -n "${WORDS:-}" ] && args+=(--words "$WORDS")
[ -n "${IN_APP_ONLY:-}" ] && args+=(--in-app-only)
[ -n "${COLD_ONLY:-}" ] && args+=(--cold-only)
[ -n "${NO_INSTANCE:-}" ] && args+=(--no-instance)
[ -n "${STATE:-}" ] && args+=(--state "$STATE")
exec python3 "$here/compare.py" "${args[@]}"
