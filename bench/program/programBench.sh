#!/usr/bin/env bash
# The shipped program's own figures, through the app runs' driver (its own X
# server, the program in a scratch folder, every step waiting on the state
# report):
#  - start-up: from launch to the title menu taking keys, the intro skipped
#    as a player skips it (the logo movies off by "g_showintromovie 0";
#    Escape while the splash page or the intro cutscene shows), over several
#    fresh starts; the end is the clock of the report that shows the title,
#    as the program wrote it, not the moment this script read it;
#  - the demo level's frame times at 1280x800 during a scripted walk (a loop
#    through the start room, walkRoute.py), on "opengl" (llvmpipe) and "vulkan"
#    (lavapipe), at the pace a player's program keeps, a frame a tic (60 a
#    second: a first start takes the display's refresh rate, which the
#    virtual X server does not give), with the short sleep between passes a
#    player's program takes by default (cl_engineNoSleep 0: spinning instead
#    made the frames 5 % slower on a loaded machine). Unpaced,
#    the loop would run empty passes between tics, each a round trip to the
#    game thread, and a tic would no longer overlap the drawing of the frame
#    before: costs a player's program never has. Each drawn frame's time as
#    the program logs it ("test_frametimes", app/testReport.cpp: the work of
#    the passes that tick, draw and present it, not the waits for the next
#    tic between them), over 600 frames of the walk: the median, the
#    99th percentile, the slowest frame over the median. Beside them, for
#    information, the same walk's frame intervals (the wall time from one
#    frame to the next, waits included: what a player sees): the slowest
#    over the median and the 99th percentile. Each walk is a
#    round (ZUL_PROGRAM_BENCH_WALKS, 5 by default) and each figure the
#    median of its rounds: a frame held up by other work on a shared
#    machine lands in one walk, a stall of the program's own comes back in
#    every walk. Five, not three: on a loaded machine the minimal programs'
#    frames moved by a third from one round to the next, and two such rounds
#    of three decided the median.
#  - the walk's frame over a minimal program's: a frame of the walk captured
#    ("test_scenecapture") and replayed by plain SDL2 + OpenGL 3.2 core
#    (zul_bench_replay_gl) or plain SDL2 + Vulkan (zul_bench_replay_vk) at the same
#    window size for as many frames, presented each frame; measured in
#    pairs as bench/support/pairedRuns.h does - a walk, then a replay, round
#    after round - the figure the median of the per-round ratios of median
#    frame times, with their spread.
# Prints the figure lines of bench/support/pairedRuns.h. With
# ZUL_PROGRAM_BENCH_PHASES=<folder>, each walk is also sampled by perf and
# by its threads' scheduler statistics (schedSample.py), and what its slowest
# frames did, and how long they waited for a CPU, is printed (framePhases.py):
#   ZUL_PROGRAM_BENCH_PHASES=/tmp/phases zul_bench_program walk opengl
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/paths.sh"
source "$source_dir/tests/app/appdriver.sh"
# The program runs full screen: a screen of the walk's window size, so that
# it draws and presents the 1280 x 800 pixels the minimal programs do.
export ZUL_XVFB_SCREEN=${ZUL_XVFB_SCREEN:-1280x800x24}
app_own_display ZUL_PROGRAM_BENCH_DISPLAY "$0" "$@"

rounds=${ZUL_PROGRAM_BENCH_ROUNDS:-9}
walks=${ZUL_PROGRAM_BENCH_WALKS:-5}
frames=600
common=(g_showintromovie 0 v_width 1280 v_height 800)

# The program ended and its folder gone, ready for the next start.
end_program() {
    [[ -n "${pid:-}" ]] && kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    cd / && rm -rf "$dir"
    pid= dir=
}

# From launch to the title menu: Escape whenever the splash page or the
# intro cutscene shows.
skip_to_title() {
    app_focus_window
    # The keys go to an xdotool started beforehand, which runs each line it
    # reads: starting one for each key took longer than the program takes
    # to react to it.
    coproc keys { exec xdotool -; }
    local end=$((SECONDS + 60)) pressed=
    while ((SECONDS < end)); do
        if report_read; then
            if title_shown; then
                local keys_pid=$keys_PID keys_in=${keys[1]}
                exec {keys_in}>&-
                wait "$keys_pid"
                return 0
            fi
            if state_is loop 6 || state_is menu "1 11"; then
                # One press a page: the next waits for the page to change.
                local page
                st_get loop && page=$REPLY
                st_get menu && page+=" $REPLY"
                if [[ "$pressed" != "$page" ]]; then
                    echo "key Escape" >&"${keys[1]}"
                    pressed=$page
                fi
            fi
        fi
        app_running || fail "the program ended before the title menu"
        # No fork while polling (appdriver.sh): the script shares the
        # machine with the start it measures.
        app_nap 0.005
    done
    fail "no title menu within 60 s"
}

# figure KEY NOTE VALUE... : median and spread of the values.
figure() {
    local key=$1 note=$2
    shift 2
    python3 - "$key" "$note" "$@" <<'PY'
import statistics, sys
key, note, values = sys.argv[1], sys.argv[2], [float(v) for v in sys.argv[3:]]
print("figure %s median %.4g spread %.4g %.4g rounds %d (wall time, own X server) [%s]"
      % (key, statistics.median(values), min(values), max(values), len(values), note), flush=True)
PY
}

# --- Frame times of a walk in the demo level

# The walk: mouse look on, then "w" held (by walkRoute.py, once its route
# from the standing player is fixed) and the heading kept on the next way
# point of a loop through the level's open tiles until the stop condition
# holds ("lines FILE N" or "file PATH").
walk_route() {
    app_mouse click 2
    wait_state mouselook 1
    python3 "$source_dir/bench/program/walkRoute.py" drive "$source_dir/tools/demodata/data/level1.txt" "$report" "$pid" "$@" >&2 ||
        fail "the walk along the route stopped"
    xdotool keyup w
}
frame_lines() { wc -l <"$dir/user/frametimes.txt" 2>/dev/null || echo 0; }
walk_frames() {
    local family=$1 round=$2
    # A walk that stops keeps its log and pictures under failed/, one
    # folder a round.
    app_start "program_frames_${family}_$round" "$exe" -setvar "${common[@]}" r_rhirenderfamily "$family" \
        cl_engineNoSleep 0 cl_engineFPS 60 test_frametimes 1
    skip_to_title
    app_new_game
    local log=$dir/user/frametimes.txt first perf_pid= sched_pid=
    first=$(frame_lines)
    # With ZUL_PROGRAM_BENCH_PHASES set (a folder), the walk is sampled by
    # perf, and its threads' scheduler statistics by schedSample.py, and
    # framePhases.py tells what the slowest frames did and how long their
    # threads waited for a CPU.
    if [[ -n "${ZUL_PROGRAM_BENCH_PHASES:-}" ]]; then
        mkdir -p "$ZUL_PROGRAM_BENCH_PHASES"
        export ZUL_WALK_FRAME_CLOCK=$ZUL_PROGRAM_BENCH_PHASES/$family.clock
        perf record -q -F 997 -k CLOCK_MONOTONIC -p "$pid" -o "$ZUL_PROGRAM_BENCH_PHASES/$family.perf" \
            >/dev/null 2>&1 &
        perf_pid=$!
        # Started as itself, not through the python3 helper, so that $! is
        # the sampler and the signal below reaches it.
        "${app_python:-python3}" "$source_dir/bench/program/schedSample.py" "$pid" \
            "$ZUL_PROGRAM_BENCH_PHASES/$family.sched" &
        sched_pid=$!
    fi
    walk_route lines "$log" $((first + frames))
    if [[ -n "$perf_pid" ]]; then
        kill -INT "$perf_pid"
        kill -TERM "$sched_pid"
        wait "$perf_pid" "$sched_pid"
        cp "$log" "$ZUL_PROGRAM_BENCH_PHASES/$family.frametimes"
        python3 "$source_dir/bench/program/framePhases.py" "$ZUL_PROGRAM_BENCH_PHASES/$family.perf" "$log" \
            "$ZUL_WALK_FRAME_CLOCK" "$first" "$frames" "$pid" 5 "$ZUL_PROGRAM_BENCH_PHASES/$family.sched" >&2
    fi
    # One round: the walk's median, 99th percentile and slowest / median of
    # the frames' work, then the slowest / median and 99th percentile of
    # their intervals.
    python3 - "$log" "$first" "$frames" <<'PY'
import statistics, sys
log, first, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rows = [l.split() for l in open(log).read().splitlines()[first:first + count]]
ms = [int(r[0]) / 1000.0 for r in rows]
gaps = [int(r[1]) / 1000.0 for r in rows]
def p99(v):
    return sorted(v)[int(0.99 * (len(v) - 1))]
median, gap = statistics.median(ms), statistics.median(gaps)
print("walk %.6g %.6g %.6g %.6g %.6g" % (median, p99(ms), max(ms) / median, max(gaps) / gap, p99(gaps)),
      flush=True)
PY
    end_program
}

# A frame of the walk written to $2: the view drawn the 150th time, the walk
# under way by then.
capture_frame() {
    local family=$1 out=$2
    app_start "program_capture_$family" "$exe" -setvar "${common[@]}" r_rhirenderfamily "$family" \
        cl_engineNoSleep 0 cl_engineFPS 60 test_scenecapture 150
    skip_to_title
    app_new_game
    walk_route file "$dir/user/scenecapture.bin"
    cp "$dir/user/scenecapture.bin" "$out"
    end_program
}

# The minimal program of a back end replaying the capture: "replay ..." and
# "frame_ms <median>" lines.
replay_frames() {
    local family=$1 capture=$2 program
    [[ $family == opengl ]] && program=${replay_gl:-} || program=${replay_vk:-}
    [[ -n "$program" && -x "$program" ]] || return 0
    # The program's environment (tests/app/appdriver.sh's app_start).
    MESA_GL_VERSION_OVERRIDE=3.2 MESA_GLSL_VERSION_OVERRIDE=150 SDL_VIDEODRIVER= \
        "$program" "$capture" 1280 800 "$frames"
}

# The walk figures of one back end over its rounds; with a capture, each
# walk paired with a replay by the minimal program.
walk_figures() {
    local family=$1 r line out m p q minimal shown=
    local medians=() p99s=() ratios=() over=() gap_ratios=() gap_p99s=() g gp
    local capture
    capture=$(mktemp "${TMPDIR:-/tmp}/zul-scene.XXXXXX")
    bash "$0" capture "$family" "$capture" >"$capture.out" 2>&1 || {
        : >"$capture"
        echo "program bench: the $family capture stopped: $(grep -m1 '^program_capture' "$capture.out")"
    }
    rm -f "$capture.out"
    for ((r = 0; r < walks; r++)); do
        out=$(bash "$0" walk "$family" "$r" 2>&1)
        line=$(sed -n 's/^walk //p' <<<"$out")
        if [[ -z "$line" ]]; then
            # Why, on the table's error output (scripts/bench.sh).
            echo "program bench: $family walk $((r + 1)) stopped: $(grep -m1 '^program_frames' <<<"$out")"
            continue
        fi
        read -r m p q g gp <<<"$line"
        medians+=("$m") p99s+=("$p") ratios+=("$q") gap_ratios+=("$g") gap_p99s+=("$gp")
        [[ -s "$capture" ]] || continue
        line=$(replay_frames "$family" "$capture")
        [[ -n "$shown" ]] || { grep '^replay:' <<<"$line" | sed "s/^replay:/replay ($family):/"; shown=1; }
        # A replay that drew another picture than the program's fails the
        # bench before any figure: its time would be of other work.
        if grep -q '^replay: refused' <<<"$line"; then
            grep '^replay: refused' <<<"$line" | sed "s/^replay:/replay ($family):/"
            rm -f "$capture"
            return 1
        fi
        minimal=$(sed -n 's/^frame_ms //p' <<<"$line")
        [[ -n "$minimal" ]] && over+=("$(python3 -c "print($m / $minimal)")")
    done
    rm -f "$capture"
    ((${#medians[@]})) || return 0
    figure "program.$family.frame_ms" "median frame time of a walk in ms, spread over the walks" "${medians[@]}"
    figure "program.$family.p99_ms" "99th percentile of a walk's frame times in ms" "${p99s[@]}"
    figure "program.$family.slowest_over_median" "slowest frame of a walk over its median" "${ratios[@]}"
    figure "program.$family.interval_slowest_over_median" "slowest frame interval of a walk over its median" \
        "${gap_ratios[@]}"
    figure "program.$family.interval_p99_ms" "99th percentile of a walk's frame intervals in ms" "${gap_p99s[@]}"
    ((${#over[@]})) && figure "program.$family.over_minimal" \
        "walk's median frame over the minimal program's replay of a captured walk frame, paired by round" \
        "${over[@]}"
    return 0
}
# Each start and each walk runs as its own process (on this X server): a
# start that fails loses its round, not the other figures.
case ${1:-} in
startup)
    app_start program_startup "$exe" -setvar "${common[@]}" r_rhirenderfamily opengl
    t0=$EPOCHREALTIME
    skip_to_title
    t1=$(st clock)
    end_program
    echo "startup $(python3 -c "print($t1 - $t0)")"
    trap - EXIT
    exit 0
    ;;
walk)
    walk_frames "$2" "${3:-0}"
    trap - EXIT
    exit 0
    ;;
capture)
    capture_frame "$2" "$3"
    trap - EXIT
    exit 0
    ;;
esac

startups=()
for ((r = 0; r < rounds; r++)); do
    value=$(bash "$0" startup | sed -n 's/^startup //p')
    [[ -n "$value" ]] && startups+=("$value")
done
((${#startups[@]})) &&
    figure program.startup "seconds from launch to the title menu taking keys, intro skipped" "${startups[@]}"
status=0
walk_figures opengl || status=1
walk_figures vulkan || status=1
exit $status
