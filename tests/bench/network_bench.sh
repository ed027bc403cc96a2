#!/usr/bin/env bash
# Loggers on the network, side by side with the pseudo-terminal: one Retrieve
# through a real ser2net (raw and RFC 2217) in front of the simulator's
# terminal against the same Retrieve on the terminal; 50 simulated loggers on
# loopback TCP ports read at once against one; and a Retrieve through a link
# that takes 150 ms each way. The simulator paces its bytes at 115200 baud.
# Prints figures. Usage: network_bench.sh [BUILD-DIR]
set -eu
build=${1:-build/bench}
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFENNMERE_BUILD_GUI=OFF >/dev/null
fi
cmake --build "$build" -j 2 --target fennmere fennmere-loggersim >/dev/null
fennmere=$build/tools/fennmere
sim=$build/tools/fennmere-loggersim
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
export FENNMERE_LOGBOOK=$work/logbook
now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }
start_sim() {  # start_sim OUT ARGS...: waits for the first line
    local out=$1
    shift
    "$sim" --pace "$@" >"$out" &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$out" ] && break; sleep 0.1; done
}
retrieve() {  # retrieve PORT: prints seconds
    local t0 t1
    t0=$(now)
    "$fennmere" retrieve --port "$1" --sensors /dev/null -o "$work/r.txt" >/dev/null
    t1=$(now)
    echo "$(calc "$t1 - $t0")"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
runs=${FENNMERE_BENCH_RUNS:-5}

# 1. ser2net in front of the terminal.
start_sim "$work/pty" --link "$work/tty"
base=$((20000 + $$ % 20000))
line="  connector: serialdev,$work/tty,115200n81,local"
printf 'connection: &raw\n  accepter: tcp,127.0.0.1,%s\n%s\nconnection: &rfc\n  accepter: telnet(rfc2217),tcp,127.0.0.1,%s\n%s\n' \
    "$base" "$line" "$((base + 1))" "$line" >"$work/ser2net.yaml"
/usr/sbin/ser2net -n -c "$work/ser2net.yaml" -P "$work/ser2net.pid" 2>"$work/ser2net.log" &
pids+=($!)
for _ in $(seq 100); do "$fennmere" retrieve --port "socket://127.0.0.1:$base" --sensors /dev/null -o /dev/null \
    >/dev/null 2>&1 && break; sleep 0.1; done
for port in "$work/tty" "socket://127.0.0.1:$base" "rfc2217://127.0.0.1:$((base + 1))"; do
    for _ in $(seq "$runs"); do retrieve "$port"; done | median >"$work/t.$(echo "$port" | tr -c 'a-z0-9' _)"
done
tty=$(cat "$work/t.$(echo "$work/tty" | tr -c 'a-z0-9' _)")
for port in "socket://127.0.0.1:$base" "rfc2217://127.0.0.1:$((base + 1))"; do
    t=$(cat "$work/t.$(echo "$port" | tr -c 'a-z0-9' _)")
    printf 'retrieve through ser2net %-9s %.3f s, terminal %.3f s: ratio %s (target at most 1.1; median of %s)\n' \
        "${port%%:*}" "$t" "$tty" "$(calc "$t / $tty")" "$runs"
done

# 2. 50 loggers on loopback TCP ports at once, against one of them alone.
for protocol in tcp rfc2217; do
    start_sim "$work/ports.$protocol" --$protocol 0 --count 50
    for _ in $(seq 100); do [ "$(wc -l <"$work/ports.$protocol")" -ge 50 ] && break; sleep 0.1; done
    mapfile -t ports <"$work/ports.$protocol"
    all=()
    for port in "${ports[@]}"; do all+=(--port "$port"); done
    one=$(for _ in $(seq "$runs"); do retrieve "${ports[0]}"; done | median)
    mkdir -p "$work/out.$protocol"
    t0=$(now)
    "$fennmere" retrieve "${all[@]}" --sensors /dev/null -o "$work/out.$protocol" >/dev/null
    t1=$(now)
    fifty=$(calc "$t1 - $t0")
    printf 'retrieve %-7s one logger %.3f s, 50 at once %.3f s: ratio %s (target at most 1.3)\n' \
        "$protocol" "$one" "$fifty" "$(calc "$fifty / $one")"
done

# 3. A link with 150 ms each way.
for protocol in tcp rfc2217; do
    start_sim "$work/slow.$protocol" --$protocol 0 --net-delay 150
    slow=$(retrieve "$(head -n 1 "$work/slow.$protocol")")
    printf 'retrieve %-7s through 150 ms each way %.3f s, terminal %.3f s: ratio %s\n' \
        "$protocol" "$slow" "$tty" "$(calc "$slow / $tty")"
done
