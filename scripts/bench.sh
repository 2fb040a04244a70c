#!/usr/bin/env bash
# Builds the benchmarks in Release (its own folder, build/bench), runs each
# benchmark program once and prints one table of every figure: its median
# over the rounds, the spread (lowest - highest round), the goal and "ok" or
# "short" by the median, with "noisy" added when the spread reaches across
# the goal. Exits 1 when a median falls short of its goal, a figure is
# missing from its program's output or its program exits with an error
# (every program checks first that its two sides made the same output, and
# fails before printing a figure when they did not): all of that program's
# rows are short then.
#
# Every program measures through bench/support/pairedRuns.h: the two sides
# of a comparison in turn, round after round, the figure the median of the
# per-round figures. Each figure is one output line:
#   figure <key> median <m> spread <low> <high> rounds <n> (<clock>) [note]
#
# Usage: bash scripts/bench.sh [program...]     # default: every program below
#   ZUL_JOBS=n              parallel build jobs (default: all cores)
#   ZUL_BENCH_BUILD=folder  another build folder
#   ZUL_BENCH_WRONG_SIDE=c  the programs make the reference side of check c
#                           wrong on purpose ("all": every check); its
#                           program must then fail (bench/support/sameOutput.h)
#
# Adding a figure: append one row to ROWS. Fields, separated by '|':
#   program  the benchmark target (bench/<name>/, built by zul_bench)
#   figure   the label printed in the table
#   key      the figure's key in the program's output
#   test     ">=" (the figure must reach the goal), "<=" (stay at or under it)
#            or "info" (a figure shown without a goal)
#   goal     the goal as a number ("-" for info)
ROWS=(
    "zul_hash_bench|CRC-32 (zulCRC32) / zlib crc32|hash.crc32|>=|0.8"
    "zul_hash_bench|CRC-32 hash interface / zlib crc32|hash.crc32_interface|>=|0.8"
    "zul_hash_bench|MD5 / OpenSSL|hash.md5|>=|0.5"
    "zul_hash_bench|SHA-1 / OpenSSL|hash.sha1|>=|0.5"
    "zul_jobs_bench|lock-free list / mutex deque|jobs.lockfree_list|>=|2"
    "zul_jobs_bench|job overhead per job (us)|jobs.overhead_us|<=|1"
    "zul_bench_zpf|zulPakFileLocal / libzip|zpf.libzip|>=|0.9"
    "zul_vdtext_bench|vd_cp_to_utf8 / iconv|vdtext.cp_to_utf8|>=|1"
    "zul_vdtext_bench|vd_utf8_to_cp / iconv|vdtext.utf8_to_cp|>=|1"
    "zul_physics_bench|physics step / ODE (bodies fall asleep)|physics.step|>=|1"
    "zul_physics_bench|physics step / ODE (pushed stack, awake)|physics.pushed_stack|>=|1"
    "zul_physics_bench|physics rays / ODE|physics.rays|>=|1"
    # The transport makes exactly these system calls (sendto and recvfrom of
    # the datagram, the wire format's address and flags) plus the envelope
    # the wire format requires: the bare calls are the limit of this work,
    # and the envelope may cost at most a tenth of it. The same work with the
    # envelope made by hand (zlib's crc32, slower than ours) is shown only.
    "zul_bench_network|datagrams / bare sendto+recvfrom (no envelope)|network.datagrams|>=|0.9"
    "zul_bench_network|datagrams / sendto+recvfrom + zlib crc32 envelope|network.datagrams_sealed|info|-"
    "zul_bench_network|delta+zlib / zlib whole snapshot|network.snapshot|>=|2"
    "zul_worldobjects_bench|visibility / libtcod FOV (pillars)|world.visibility_pillars|>=|1"
    "zul_worldobjects_bench|visibility / libtcod FOV (maze)|world.visibility_maze|>=|1"
    "zul_worldobjects_bench|terrain query / Bullet contacts|world.terrain|>=|1"
    "zul_movie_bench|resource movie / libtheora decoding|movie.theora|>=|1"
    "zul_fmsynth_bench|FM chip alone, rhythm drums included (x real time)|fm.chip|>=|250"
    "zul_fmsynth_bench|FM sequencer+driver+chip (x real time)|fm.sequencer|>=|100"
    "zul_bench_glbatch|batcher / minimal GL (10,000 quads)|glbatch.frame|<=|1.25"
    "zul_bench_glbatch|start-up to first presented frame (s)|glbatch.startup|<=|0.8"
    "vd_bench_hudslices|HUD slices / minimal GL palette quads|hudslices.frame|<=|1.5"
    "zul_images_bench|PNG decoding / libpng simplified|images.png|>=|0.9"
    "zul_images_bench|JPEG decoding / libjpeg-turbo|images.jpeg|>=|0.9"
    # The reference is the plain search one route needs: breadth first,
    # stopping at the goal, asking the step rule only of tiles not yet
    # reached. Boost's search asks it of every edge and stops by an
    # exception: shown only.
    "zul_pathfind_bench|path finder / plain BFS to the goal (16 paths, 64 x 64 maze)|pathfind.bfs|>=|1"
    "zul_pathfind_bench|path finder / Boost BFS to the goal (same paths)|pathfind.boost_bfs|info|-"
    "vd_bench_hudframe|frame blits / SDL_SoftStretch (1920x1080, same pieces)|hudframe.blits|>=|1"
    "vd_bench_scenecluster|scene clusters / minimal GL (20,000 faces)|scenecluster.frame|<=|1.5"
    "vd_bench_scenecluster|atlas packer / stb_rect_pack (5,000 rects)|scenecluster.packer|<=|1"
    # The atlas packs by fixed rules (rectangles sorted by group and height,
    # placed on shelves in that order): its speed must not come from packing
    # worse than stb_rect_pack's skyline, so it must fill a page as well.
    "vd_bench_scenecluster|atlas page use / stb_rect_pack's|scenecluster.packer_page_use|>=|1"
    "zul_bench_vkresources|Vulkan texture update / minimal Vulkan|vkresources.texture_update|<=|1.2"
    "zul_bench_vkresources|Vulkan buffer lock / minimal Vulkan|vkresources.buffer_lock|<=|1.2"
    "zul_audiodecoders_bench|Vorbis reader / ov_read (60 s stereo)|audio.vorbis|>=|1"
    "zul_audiodecoders_bench|FLAC reader / libFLAC stream decoder|audio.flac|>=|1"
    "zul_bench_postprocess|FXAA / copy pass (1280x720)|postprocess.fxaa|<=|6"
    "zul_bench_postprocess|fast FXAA / copy pass (1280x720)|postprocess.fast_fxaa|<=|6"
    "zul_bench_postprocess|SMAA / copy pass (1280x720)|postprocess.smaa|<=|25"
    "zul_bench_postprocess|ambient occlusion / copy pass (1280x720)|postprocess.ao|<=|60"
    "zul_bench_postprocess|bilateral blur / copy pass (1280x720)|postprocess.bilateral_blur|<=|12"
    "zul_bench_postprocess|simple blur / copy pass (1280x720)|postprocess.simple_blur|<=|25"
    "zul_bench_postprocess|deinterleave / copy pass (1280x720)|postprocess.deinterleave|<=|6"
    "zul_bench_postprocess|motion blur / copy pass (1280x720)|postprocess.motion_blur|<=|20"
    "vd_bench_automap|map view / cairo A8 batched by colour (64 x 64, zooms 1-5)|automap.cairo|>=|1.5"
    "vd_bench_tarvoobjects|300 models + 50 voxel objects + stars / minimal GL|tarvoobjects.frame|<=|1.2"
    "vd_bench_classicview|classic view software / minimal GL (demo level, 640x480)|classicview.frame|<=|2"
    "zul_bench_vkbatch|batcher / minimal Vulkan (2,000 draws, CPU)|vkbatch.frame_cpu|<=|1.5"
    "zul_bench_program|start-up to the interactive title menu (s)|program.startup|<=|1.5"
    "zul_bench_program|demo level walk, llvmpipe 1280x800: frame (ms)|program.opengl.frame_ms|info|-"
    "zul_bench_program|demo level walk, llvmpipe: 99th percentile frame (ms)|program.opengl.p99_ms|info|-"
    "zul_bench_program|demo level walk, llvmpipe: slowest / median frame (work)|program.opengl.slowest_over_median|<=|3"
    "zul_bench_program|demo level walk, llvmpipe: slowest / median frame interval|program.opengl.interval_slowest_over_median|info|-"
    "zul_bench_program|demo level walk, llvmpipe: 99th percentile frame interval (ms)|program.opengl.interval_p99_ms|info|-"
    "zul_bench_program|demo level walk, llvmpipe: frame / minimal GL|program.opengl.over_minimal|<=|1.25"
    "zul_bench_program|demo level walk, lavapipe 1280x800: frame (ms)|program.vulkan.frame_ms|info|-"
    "zul_bench_program|demo level walk, lavapipe: 99th percentile frame (ms)|program.vulkan.p99_ms|info|-"
    "zul_bench_program|demo level walk, lavapipe: slowest / median frame (work)|program.vulkan.slowest_over_median|<=|3"
    "zul_bench_program|demo level walk, lavapipe: slowest / median frame interval|program.vulkan.interval_slowest_over_median|info|-"
    "zul_bench_program|demo level walk, lavapipe: 99th percentile frame interval (ms)|program.vulkan.interval_p99_ms|info|-"
    "zul_bench_program|demo level walk, lavapipe: frame / minimal Vulkan|program.vulkan.over_minimal|<=|1.25"
)

set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${ZUL_JOBS:-$(nproc)}
BUILD=${ZUL_BENCH_BUILD:-build/bench}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/zul-ccache}

# The programs to run: the ones named, or every program of the table.
programs=()
if (($#)); then
    programs=("$@")
else
    for row in "${ROWS[@]}"; do
        p=${row%%|*}
        [[ " ${programs[*]} " == *" $p "* ]] || programs+=("$p")
    done
fi

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZUL_BUILD_TESTS=OFF -DZUL_BUILD_BENCH=ON \
    -DZUL_SANITIZE=OFF >/dev/null
outputs=$(mktemp -d "${TMPDIR:-/tmp}/zul-bench.XXXXXX")
trap 'rm -rf "$outputs"' EXIT
for p in "${programs[@]}"; do
    if ! cmake --build "$BUILD" -j "$JOBS" --target "$p" >"$outputs/$p.build" 2>&1; then
        echo "bench: $p does not build:" >&2
        tail -20 "$outputs/$p.build" >&2
        continue
    fi
    exe=$(find "$BUILD" -type f -name "$p" -perm -u+x | head -1)
    echo "bench: running $p" >&2
    # The GPU benchmarks need a window: a private X server unless one is set.
    runner=()
    case $p in
    zul_bench_glbatch | vd_bench_hudslices | vd_bench_scenecluster | zul_bench_postprocess | zul_bench_vkresources | \
        vd_bench_tarvoobjects | vd_bench_classicview | zul_bench_vkbatch)
        [[ -z "${DISPLAY:-}" ]] && runner=(bash scripts/with-xvfb.sh)
        ;;
    esac
    # The program benchmark runs its own X servers.
    # A program that fails (its two sides made different output, a side
    # could not run) has no figures worth reading, even those it printed.
    if ! "${runner[@]}" "$exe" --benchmark_color=false >"$outputs/$p.raw" 2>&1; then
        echo "bench: $p exited with an error:" >&2
        grep -a -e 'did not make the same output' -e 'no .*window' "$outputs/$p.raw" >&2 || tail -5 "$outputs/$p.raw" >&2
        touch "$outputs/$p.failed"
    fi
    # The console reporter still ends some lines with a colour reset.
    sed 's/\x1b\[[0-9;]*m//g' "$outputs/$p.raw" >"$outputs/$p.out"
    # What each side of a replayed frame drew, for the reader to compare,
    # and why a program run stopped.
    grep -a -e '^replay (' -e '^program bench: ' "$outputs/$p.out" >&2 || true
done

status=0
printf '\n%-24s %-62s %10s %21s %9s  %s\n' "program" "figure" "median" "spread" "goal" "result"
for row in "${ROWS[@]}"; do
    IFS='|' read -r program figure key test goal <<<"$row"
    [[ " ${programs[*]} " == *" $program "* ]] || continue
    if [[ -f "$outputs/$program.failed" ]]; then
        status=1
        printf '%-24s %-62s %10s %21s %6s %s  %s\n' "$program" "$figure" "-" "-" "$test" "$goal" "short (program failed)"
        continue
    fi
    line=""
    [[ -f "$outputs/$program.out" ]] && line=$(grep -a -m1 "^figure $key median " "$outputs/$program.out" || true)
    if [[ -z "$line" ]]; then
        status=1
        printf '%-24s %-62s %10s %21s %6s %s  %s\n' "$program" "$figure" "-" "-" "$test" "$goal" "short (no figure)"
        continue
    fi
    read -r _ _ _ median _ low high _ <<<"$line"
    if [[ $test == info ]]; then
        printf '%-24s %-62s %10s %21s %9s  %s\n' "$program" "$figure" "$median" "$low - $high" "-" "information"
        continue
    fi
    # "nan" or "inf" would pass a comparison made on text.
    if ! [[ $median =~ ^[0-9.]+(e[-+]?[0-9]+)?$ && $low =~ ^[0-9.]+(e[-+]?[0-9]+)?$ && $high =~ ^[0-9.]+(e[-+]?[0-9]+)?$ ]]; then
        status=1
        printf '%-24s %-62s %10s %21s %6s %s  %s\n' "$program" "$figure" "$median" "$low - $high" "$test" "$goal" \
            "short (not a number)"
        continue
    fi
    result=$(awk -v m="$median" -v lo="$low" -v hi="$high" -v g="$goal" -v t="$test" 'BEGIN {
        ok = (t == ">=") ? m >= g : m <= g
        r = ok ? "ok" : "short"
        if (lo < g && hi > g) r = r " (noisy)"
        print r }')
    [[ $result == ok* ]] || status=1
    printf '%-24s %-62s %10s %21s %6s %s  %s\n' "$program" "$figure" "$median" "$low - $high" "$test" "$goal" "$result"
done
exit $status
