#!/bin/bash
# Every benchmark of docs/PERFORMANCE.md, run by `make bench`, ending in one table of the targets'
# ratios:
#   bench/run-bench.sh NATIVE_BUILD I686_FRAME_COST OUT_DIR [ROUNDS]
# 1. the kernels alone: the kernel checker's --bench table;
# 2. the frames: veltrane_bench (Google Benchmark), repetitions in random interleaving, medians,
#    Google Benchmark's own JSON in OUT_DIR/google-benchmark.json;
# 3. the i686 build's frame under x87 and SSE, the kernels as they ship;
# 4. end to end, file to file, 150 frames of ffmpeg's testsrc2 and of the synthetic clip: veltrane
#    and ffmpeg's dedot (and ffmpeg's pass-through) in ROUNDS rounds (default 5), each round running
#    every row once (A B A B), medians of the rounds, every program under the same affinity: the
#    processors this script may use, or processors 0 and 1 for the rows that say so;
# 5. per frame under cachegrind: instructions, and bytes fetched past a 1 MB last level (the
#    misses of the simulated 1 MB, 16-way, 64-byte-line cache, times 64), as the 60-frame run minus
#    the 20-frame run over 40: the tool's default path beside dedot at one thread;
# 6. the peak resident size of the default run over 20,100 frames through a pipe.
# Needs ffmpeg, valgrind, jq and GNU time (scripts/setup.sh installs them). Never part of make test.
set -eu

native=$1
i686_cost=$2
out=$3
rounds=${4:-5}
tool=$native/tool/veltrane
work=$out/work
mkdir -p "$work"
results=$out/results.txt
: >"$results"
say() { printf '%s\n' "$@" | tee -a "$results"; }
FF="ffmpeg -nostdin -hide_banner -loglevel error"
all_cpus=$(taskset -pc $$ | sed 's/.*: //')
say "Veltrane benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')"
say "processors this run may use: $all_cpus; before: $(uptime)"

# --- 1. the kernels alone
checker=$native/tests/kernels/engine_checker
[ -x "$checker" ] || checker=$native/tests/kernels/kernel_checker
say "" "== the kernels alone ($(basename "$checker") --bench, seed 1)"
"$checker" --bench --seed 1 | tail -n +2 | tee -a "$results"

# --- 2. the frames, in Google Benchmark
say "" "== frames (veltrane_bench, 7 repetitions in random interleaving, medians)"
"$native/bench/veltrane_bench" --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.2 \
  --benchmark_out="$out/google-benchmark.json" --benchmark_out_format=json >"$work/google-benchmark.log" 2>&1
jq -r '.benchmarks[] | select(.aggregate_name == "median") | "\(.run_name) \(.real_time)"' \
  "$out/google-benchmark.json" | sort >"$work/frames"
awk '{ printf "%-45s %9.3f ms\n", $1, $2 }' "$work/frames" | tee -a "$results"
frame_ms() { awk -v n="$1" '$1 == n { print $2 }' "$work/frames"; }

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# --- 3. the i686 build's frame
say "" "== the i686 build's frame, best of 10 frames a round, median of $rounds interleaved rounds"
: >"$work/i686"
for _ in $(seq "$rounds"); do
  for v in fpu sse 3dnow; do "$i686_cost" "$v" 10 >>"$work/i686" 2>/dev/null || true; done
done
i686_ms() { awk -v v="$1" '$1 == v { print $2 }' "$work/i686" | median; }
for v in fpu sse 3dnow; do
  m=$(i686_ms $v)
  [ "$m" = nan ] && m="- (the $v kernels do not run here)" || m="$m ms"
  say "$(printf 'i686 %-6s %s' "$([ $v = fpu ] && echo x87 || echo $v)" "$m")"
done

# --- 4. end to end
$FF -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -pix_fmt yuv420p -frames:v 150 -y "$work/testsrc2.y4m"
"$native/bench/veltrane_synthetic_clip" "$work/synthetic.y4m" 150
for n in 20 60; do
  $FF -i "$work/testsrc2.y4m" -frames:v $n -f yuv4mpegpipe -y "$work/testsrc2-$n.y4m"
  "$native/bench/veltrane_synthetic_clip" "$work/synthetic-$n.y4m" $n
done
one_worker=""
if "$tool" --kernels avx2 --info >/dev/null 2>&1; then one_worker="--kernels avx2 --threads 1"; fi

# Rows: name, processors, command (CLIP and OUT stand for the clip and the output file).
rows() {
  echo "veltrane_default|$all_cpus|$tool -y CLIP OUT"
  echo "veltrane_1_thread_plugin|$all_cpus|$tool -y --threads 1 CLIP OUT"
  [ -z "$one_worker" ] || echo "veltrane_1_worker|$all_cpus|$tool -y $one_worker CLIP OUT"
  for t in 2 4 8; do echo "veltrane_${t}_threads|$all_cpus|$tool -y --threads $t CLIP OUT"; done
  echo "dedot_1_thread|$all_cpus|$FF -threads 1 -filter_threads 1 -i CLIP -vf dedot=m=dotcrawl -threads 1 -f yuv4mpegpipe -y OUT"
  echo "dedot_default|$all_cpus|$FF -i CLIP -vf dedot=m=dotcrawl -f yuv4mpegpipe -y OUT"
  echo "null_default|$all_cpus|$FF -i CLIP -vf null -f yuv4mpegpipe -y OUT"
  echo "veltrane_default_cpus01|0,1|$tool -y CLIP OUT"
  echo "dedot_default_cpus01|0,1|$FF -i CLIP -vf dedot=m=dotcrawl -f yuv4mpegpipe -y OUT"
}
rows >"$work/rows"
say "" "== end to end, 150 frames 720x480 4:2:0 file to file, median of $rounds interleaved rounds"
: >"$work/times"
: >"$work/medians"
: >"$work/cg"
TIMEFORMAT='%3R %3U %3S'
for _ in $(seq "$rounds"); do
  for clip in testsrc2 synthetic; do
    while IFS='|' read -r name cpus command; do
      command=${command//CLIP/$work/$clip.y4m}
      command=${command//OUT/$work/out.y4m}
      # shellcheck disable=SC2086 # the command's words
      t=$({ time taskset -c "$cpus" $command >/dev/null 2>"$work/stderr"; } 2>&1) ||
        { say "$name failed on $clip: $(cat "$work/stderr")"; exit 1; }
      echo "$clip $name $t" >>"$work/times"
    done <"$work/rows"
  done
done
for clip in testsrc2 synthetic; do
  while IFS='|' read -r name cpus command; do
    wall=$(awk -v c="$clip" -v n="$name" '$1 == c && $2 == n { print $3 }' "$work/times" | median)
    cpu=$(awk -v c="$clip" -v n="$name" '$1 == c && $2 == n { print $4 + $5 }' "$work/times" | median)
    range=$(awk -v c="$clip" -v n="$name" '$1 == c && $2 == n { print 150 / $3 }' "$work/times" | sort -g |
      awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.0f to %.0f", lo, hi }')
    printf '%s %s %s %s\n' "$clip" "$name" "$wall" "$cpu" >>"$work/medians"
    say "$(printf '%-9s %-26s %8.3f s %6.0f fps (%s)  processor %6.3f s' "$clip" "$name" "$wall" \
      "$(echo "$wall" | awk '{ print 150 / $1 }')" "$range" "$cpu")"
  done <"$work/rows"
done
wall_of() { awk -v c="$1" -v n="$2" '$1 == c && $2 == n { print $3 }' "$work/medians"; }
cpu_of() { awk -v c="$1" -v n="$2" '$1 == c && $2 == n { print $4 }' "$work/medians"; }

# --- 5. cachegrind, four runs at a time (each runs on one processor: valgrind serializes threads)
say "" "== per frame under cachegrind (--cache-sim=yes --LL=1048576,16,64), (60 frames - 20 frames) / 40"
cachegrind() {  # name clip frames command...
  local name=$1 clip=$2 n=$3
  shift 3
  valgrind --tool=cachegrind --cache-sim=yes --LL=1048576,16,64 \
    --cachegrind-out-file="$work/cg-$name-$clip-$n" "$@" >/dev/null 2>&1
}
jobs_run=0
for clip in testsrc2 synthetic; do
  for n in 20 60; do
    cachegrind veltrane $clip $n "$tool" "$work/$clip-$n.y4m" /dev/null &
    # shellcheck disable=SC2086 # the command's words
    cachegrind dedot $clip $n $FF -threads 1 -filter_threads 1 -i "$work/$clip-$n.y4m" -vf dedot=m=dotcrawl \
      -threads 1 -f yuv4mpegpipe -y /dev/null &
    jobs_run=$((jobs_run + 2))
    if [ $jobs_run -ge 4 ]; then wait; jobs_run=0; fi
  done
done
wait
# Instructions and bytes past the last level of one run: Ir, and (ILmr + DLmr + DLmw) * 64.
counts() {
  awk '/^events:/ { for (i = 2; i <= NF; i++) e[$i] = i } /^summary:/ {
         printf "%d %d\n", $(e["Ir"]), ($(e["ILmr"]) + $(e["DLmr"]) + $(e["DLmw"])) * 64 }' "$1"
}
for clip in testsrc2 synthetic; do
  for name in veltrane dedot; do
    read -r i20 b20 <<<"$(counts "$work/cg-$name-$clip-20")"
    read -r i60 b60 <<<"$(counts "$work/cg-$name-$clip-60")"
    per_i=$(( (i60 - i20) / 40 ))
    per_b=$(( (b60 - b20) / 40 ))
    echo "$clip $name $per_i $per_b" >>"$work/cg"
    say "$(printf '%-9s %-34s %12d instructions %10d bytes past 1 MB' "$clip" \
      "$([ $name = veltrane ] && echo 'veltrane, default options' || echo 'ffmpeg dedot, one thread')" "$per_i" "$per_b")"
  done
done
cg_of() { awk -v c="$1" -v n="$2" -v f="$3" '$1 == c && $2 == n { print $f }' "$work/cg"; }

# --- 6. resident size over a long pipe
say "" "== peak resident size, default threads, 20,100 frames through a pipe"
header_bytes=$(head -n 1 "$work/testsrc2.y4m" | wc -c)
rss_kb=$({ cat "$work/testsrc2.y4m"; for _ in $(seq 133); do tail -c +$((header_bytes + 1)) "$work/testsrc2.y4m"; done; } |
  /usr/bin/time -f %M taskset -c "$all_cpus" "$tool" - /dev/null 2>&1 >/dev/null | tail -n 1)
say "veltrane - /dev/null: $((rss_kb / 1024)) MB"

say "" "after: $(uptime)"

# --- the targets
say "" "== the targets (docs/PERFORMANCE.md)"
target() {  # what, measured ratio, comparison (">=" or "<="), goal
  awk -v w="$1" -v r="$2" -v op="$3" -v g="$4" 'BEGIN {
    if (r == "" || r == "nan") { printf "%-88s %8s  target %s %s  not measured\n", w, "-", op, g; exit }
    met = (op == ">=") ? (r >= g) : (op == "<=") ? (r <= g) : (r < g)
    printf "%-88s %8.3f  target %s %s  %s\n", w, r, op, g, met ? "met" : "NOT MET" }' | tee -a "$results"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || b + 0 == 0) print ""; else print a / b }'; }
target "i686 build, one frame: x87 time / SSE time" "$(ratio "$(i686_ms fpu)" "$(i686_ms sse)")" ">=" 3
target "SSE frame: column_filter / its 5744 kernel calls alone" \
  "$(ratio "$(frame_ms column_filter/sse)" "$(frame_ms kernel_chain/sse)")" "<=" 1.3
target "SSE planes' frame: streaming copy-back (plug-in) / ordinary stores (tool)" \
  "$(ratio "$(frame_ms column_filter_planes_plugin_copy_back/sse)" "$(frame_ms column_filter_planes/sse)")" ">=" 1.2
target "planes' frame, one thread: SSE kernels / AVX2 engine" \
  "$(ratio "$(frame_ms column_filter_planes/sse)" "$(frame_ms column_filter_planes/avx2)")" ">=" 3
target "synthetic, one thread: filter (func_proc, sse) / tool run per frame (--threads 1), time" \
  "$(ratio "$(frame_ms func_proc/sse)" "$(wall_of synthetic veltrane_1_thread_plugin | awk '{ print $1 * 1000 / 150 }')")" ">=" 0.8
for clip in testsrc2 synthetic; do
  target "$clip, per frame (cachegrind): instructions, veltrane default / dedot one thread" \
    "$(ratio "$(cg_of $clip veltrane 3)" "$(cg_of $clip dedot 3)")" "<=" 0.35
  target "$clip, per frame (cachegrind): bytes past 1 MB, veltrane default / dedot one thread" \
    "$(ratio "$(cg_of $clip veltrane 4)" "$(cg_of $clip dedot 4)")" "<=" 0.75
  target "$clip, end to end: veltrane / dedot throughput, each at its default threads" \
    "$(ratio "$(wall_of $clip dedot_default)" "$(wall_of $clip veltrane_default)")" ">=" 4
  target "$clip, end to end: veltrane (default threads) / ffmpeg -vf null, wall time" \
    "$(ratio "$(wall_of $clip veltrane_default)" "$(wall_of $clip null_default)")" "<=" 1
  target "$clip, taskset -c 0,1: veltrane / dedot throughput, each at its default threads" \
    "$(ratio "$(wall_of $clip dedot_default_cpus01)" "$(wall_of $clip veltrane_default_cpus01)")" ">=" 2
  target "$clip, processor time: veltrane (default threads) / dedot (one thread), user + sys" \
    "$(ratio "$(cpu_of $clip veltrane_default)" "$(cpu_of $clip dedot_1_thread)")" "<=" 0.6
  for t in 2 4 8; do
    target "$clip, scaling: $t threads' throughput / $t x one worker's (same engine)" \
      "$([ -z "$one_worker" ] || ratio "$(wall_of $clip veltrane_1_worker)" "$(awk -v w="$(wall_of $clip veltrane_${t}_threads)" -v t=$t 'BEGIN { print w * t }')")" ">=" 0.7
  done
done
target "peak resident size (MB), default threads, 20,100 frames through a pipe" "$((rss_kb / 1024))" "<" 64
say "" "every figure: $results; Google Benchmark's JSON: $out/google-benchmark.json"
