#!/usr/bin/env bash
# The logbook as a git repository: what an entry's commit adds to a
# Retrieve (the simulator at 115200 baud with byte pacing, a plain logbook
# against a repository, medians of five), and a sync of 1,000 new entries
# to a bare repository on this machine. Prints figures.
# Usage: logbook_git_bench.sh [BUILD-DIR]
set -eu
build=${1:-build/bench}
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFENNMERE_BUILD_GUI=OFF >/dev/null
fi
cmake --build "$build" -j 2 --target fennmere fennmere-loggersim >/dev/null
fennmere=$build/tools/fennmere
work=$(mktemp -d)
sim=
trap '[ -n "$sim" ] && kill "$sim" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
export FENNMERE_OPERATOR="Bench"
now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
"$build/tools/fennmere-loggersim" --pace --link "$work/tty" >/dev/null 2>&1 &
sim=$!
for _ in $(seq 100); do [ -e "$work/tty" ] && break; sleep 0.1; done
retrieve() {  # retrieve LOGBOOK: seconds
    local t0 t1
    t0=$(now)
    FENNMERE_LOGBOOK=$1 "$fennmere" retrieve --port "$work/tty" --sensors /dev/null -o /dev/null 2>/dev/null
    t1=$(now)
    echo "$(calc "$t1 - $t0")"
}
FENNMERE_LOGBOOK=$work/repo "$fennmere" logbook init >/dev/null
plain=$(for _ in 1 2 3 4 5; do retrieve "$work/plain"; done | median)
repo=$(for _ in 1 2 3 4 5; do retrieve "$work/repo"; done | median)
printf 'retrieve with a plain logbook %.3f s, with a repository %.3f s: the commit adds %.0f ms (target at most 50)\n' \
    "$plain" "$repo" "$(calc "($repo - $plain) * 1000")"

# 1,000 entries made in a clone (copies of one entry file under new names,
# each committed on its own as entries are), then synced to an empty bare
# repository and received by a second clone.
git init -q --bare "$work/remote.git"
FENNMERE_LOGBOOK=$work/clone "$fennmere" logbook init --remote "file://$work/remote.git" >/dev/null
FENNMERE_LOGBOOK=$work/clone "$fennmere" retrieve --port "$work/tty" --sensors /dev/null -o /dev/null 2>/dev/null
first=$(ls "$work/clone/2105057" | head -n 1)
tag=$(cat "$work/clone/.git/fennmere-clone")
for n in $(seq 2 1000); do
    name=$(printf '%06d' "$n").${tag}_20261211T120000Z_retrieve_COM5.json
    cp "$work/clone/2105057/$first" "$work/clone/2105057/$name"
    git -C "$work/clone" add "2105057/$name"
    git -C "$work/clone" -c user.name=Bench -c user.email= commit -q -m "retrieve $n" -- "2105057/$name"
done
t0=$(now)
FENNMERE_LOGBOOK=$work/clone "$fennmere" logbook sync >"$work/sync.out"
t1=$(now)
printf 'sync of 1000 new entries, pushed: %.3f s (target under 5): %s\n' "$(calc "$t1 - $t0")" \
    "$(cat "$work/sync.out")"
FENNMERE_LOGBOOK=$work/other "$fennmere" logbook init --remote "file://$work/remote.git" >/dev/null
FENNMERE_LOGBOOK=$work/other "$fennmere" retrieve --port "$work/tty" --sensors /dev/null -o /dev/null 2>/dev/null
t0=$(now)
FENNMERE_LOGBOOK=$work/other "$fennmere" logbook sync >"$work/sync.out"
t1=$(now)
printf 'sync of 1 new entry into a remote of 1001 entries: %.3f s: %s\n' "$(calc "$t1 - $t0")" "$(cat "$work/sync.out")"
