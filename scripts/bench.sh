#!/usr/bin/env bash
# Builds the benchmarks in Release (its own folder, build/bench), runs each
# benchmark program once and prints one table of every ratio with its goal,
# "ok" or "short". Exits 1 when a figure falls short of its goal or is
# missing from its program's output.
#
# Usage: bash scripts/bench.sh [program...]     # default: every program below
#   ZUL_JOBS=n              parallel build jobs (default: all cores)
#   ZUL_BENCH_BUILD=folder  another build folder
#
# Adding a figure: append one row to ROWS. Fields, separated by '|':
#   program  the benchmark target (bench/<name>/, built by zul_bench)
#   figure   the label printed in the table
#   pattern  an extended regular expression matched from the start of a line
#            of the program's output; its first parenthesised group is the
#            figure
#   test     ">=" (the figure must reach the goal) or "<=" (stay at or under it)
#   goal     the goal as a number
ROWS=(
    "zul_hash_bench|CRC-32 (zulCRC32) / zlib crc32|^CRC-32 vs zlib crc32 +[0-9.]+ +[0-9.]+ +([0-9.]+)|>=|0.8"
    "zul_hash_bench|CRC-32 hash interface / zlib crc32|^CRC-32 hash vs zlib +[0-9.]+ +[0-9.]+ +([0-9.]+)|>=|0.8"
    "zul_hash_bench|MD5 / OpenSSL|^MD5 vs OpenSSL +[0-9.]+ +[0-9.]+ +([0-9.]+)|>=|0.5"
    "zul_hash_bench|SHA-1 / OpenSSL|^SHA-1 vs OpenSSL +[0-9.]+ +[0-9.]+ +([0-9.]+)|>=|0.5"
    "zul_jobs_bench|lock-free list / mutex deque|^lock-free list queue vs mutex deque[^:]*: ([0-9.]+)x|>=|2"
    "zul_jobs_bench|job overhead per job (us)|^job overhead: ([0-9.]+) us|<=|1"
    "zul_bench_zpf|zulPakFileLocal / libzip|^zulPakFileLocal / libzip = ([0-9.]+)x|>=|0.9"
    "zul_vdtext_bench|vd_cp_to_utf8 / iconv|^BM_CpToUtf8 +/ BM_IconvCpToUtf8 +rate ratio ([0-9.]+)|>=|1"
    "zul_vdtext_bench|vd_utf8_to_cp / iconv|^BM_Utf8ToCp +/ BM_IconvUtf8ToCp +rate ratio ([0-9.]+)|>=|1"
    "zul_physics_bench|physics step / ODE|^BM_PhysicsStep +/ BM_OdeStep +speed ratio ([0-9.]+)|>=|1"
    "zul_physics_bench|physics rays / ODE|^BM_PhysicsRays +/ BM_OdeRays +speed ratio ([0-9.]+)|>=|1"
    "zul_bench_network|datagrams / sendto+recvfrom|^datagrams vs sendto/recvfrom +[0-9]+ +[0-9]+ +([0-9.]+)|>=|0.8"
    "zul_bench_network|delta+zlib / zlib whole snapshot|^delta\\+zlib vs zlib whole +[0-9]+ +[0-9]+ +([0-9.]+)|>=|2"
    "zul_worldobjects_bench|visibility / libtcod FOV (pillars)|^BM_Visibility/0 +/ BM_TcodFov/0 +speed ratio ([0-9.]+)|>=|0.67"
    "zul_worldobjects_bench|visibility / libtcod FOV (maze)|^BM_Visibility/1 +/ BM_TcodFov/1 +speed ratio ([0-9.]+)|>=|0.67"
    "zul_worldobjects_bench|terrain query / Bullet contacts|^BM_TerrainQuery +/ BM_BulletContacts +speed ratio ([0-9.]+)|>=|1"
    "zul_movie_bench|resource movie / libtheora decoding|^resource movie vs libtheora: ([0-9.]+)x|>=|1"
    "zul_fmsynth_bench|FM chip alone (x real time)|^FM chip alone +([0-9.]+)x real time|>=|200"
    "zul_fmsynth_bench|FM sequencer+driver+chip (x real time)|^FM sequencer \\+ voice driver \\+ chip +([0-9.]+)x|>=|100"
    "zul_bench_glbatch|batcher / minimal GL (10,000 quads)|^batcher / minimal GL = ([0-9.]+)x|<=|1.25"
    "zul_bench_glbatch|start-up to first presented frame (s)|^start-up to first presented frame = ([0-9.]+) s|<=|1"
    "vd_bench_hudslices|HUD slices / minimal GL palette quads|^slices / minimal GL = ([0-9.]+)x|<=|1.5"
    "zul_images_bench|PNG decoding / libpng simplified|^BM_EnginePng +/ BM_LibpngSimplified +rate ratio ([0-9.]+)|>=|0.9"
    "zul_images_bench|JPEG decoding / libjpeg-turbo|^BM_EngineJpeg +/ BM_LibjpegTurbo +rate ratio ([0-9.]+)|>=|0.9"
    "zul_pathfind_bench|path finder / Boost BFS (16 paths, 64 x 64 maze)|^BM_PathFinder / BM_BoostBfs speed ratio ([0-9.]+)|>=|1"
    "vd_bench_hudframe|frame blits / SDL_BlitScaled (1920x1080)|^frame blits / SDL_BlitScaled = ([0-9.]+)x|>=|0.8"
    "vd_bench_scenecluster|scene clusters / minimal GL (20,000 faces)|^clusters / minimal GL = ([0-9.]+)x|<=|1.5"
    "vd_bench_scenecluster|atlas packer / stb_rect_pack (5,000 rects)|^atlas packer / stb_rect_pack = ([0-9.]+)x|<=|1"
    "zul_bench_vkresources|Vulkan texture update / minimal Vulkan|^texture update / minimal Vulkan = ([0-9.]+)x|<=|1.2"
    "zul_bench_vkresources|Vulkan buffer lock / minimal Vulkan|^buffer lock / minimal Vulkan = ([0-9.]+)x|<=|1.2"
    "zul_audiodecoders_bench|Vorbis reader / ov_read (60 s stereo)|^Vorbis reader vs ov_read: ([0-9.]+)x|>=|0.9"
    "zul_audiodecoders_bench|FLAC reader / libFLAC stream decoder|^FLAC reader vs libFLAC stream decoder: ([0-9.]+)x|>=|0.9"
    "zul_bench_postprocess|FXAA / copy pass (1280x720)|^FXAA / copy = ([0-9.]+)x|<=|6"
    "zul_bench_postprocess|fast FXAA / copy pass (1280x720)|^fast FXAA / copy = ([0-9.]+)x|<=|6"
    "zul_bench_postprocess|SMAA / copy pass (1280x720)|^SMAA / copy = ([0-9.]+)x|<=|30"
    "zul_bench_postprocess|ambient occlusion / copy pass (1280x720)|^ambient occlusion / copy = ([0-9.]+)x|<=|60"
    "zul_bench_postprocess|bilateral blur / copy pass (1280x720)|^bilateral blur / copy = ([0-9.]+)x|<=|12"
    "zul_bench_postprocess|simple blur / copy pass (1280x720)|^simple blur / copy = ([0-9.]+)x|<=|25"
    "zul_bench_postprocess|deinterleave / copy pass (1280x720)|^deinterleave / copy = ([0-9.]+)x|<=|6"
    "zul_bench_postprocess|motion blur / copy pass (1280x720)|^motion blur / copy = ([0-9.]+)x|<=|20"
    "vd_bench_automap|map view / cairo A8 (64 x 64, zooms 1-5)|^amap_view_draw / cairo = ([0-9.]+)x|>=|1"
    "vd_bench_tarvoobjects|300 models + 50 voxel objects + stars / minimal GL|^models\\+voxels\\+stars / minimal GL = ([0-9.]+)x|<=|1.3"
    "vd_bench_classicview|classic view software / minimal GL (demo level, 640x480)|^software / minimal GL = ([0-9.]+)x|<=|2"
    "zul_bench_vkbatch|batcher / minimal Vulkan (2,000 draws, CPU)|^batcher / minimal Vulkan = ([0-9.]+)x|<=|1.5"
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
    # The OpenGL benchmark needs a window: a private X server unless one is set.
    runner=()
    [[ ($p == zul_bench_glbatch || $p == vd_bench_hudslices || $p == vd_bench_scenecluster || $p == zul_bench_postprocess) && -z "${DISPLAY:-}" ]] && runner=(bash scripts/with-xvfb.sh)
    [[ $p == zul_bench_vkresources && -z "${DISPLAY:-}" ]] && runner=(bash scripts/with-xvfb.sh)
    [[ $p == vd_bench_tarvoobjects && -z "${DISPLAY:-}" ]] && runner=(bash scripts/with-xvfb.sh)
    [[ $p == vd_bench_classicview && -z "${DISPLAY:-}" ]] && runner=(bash scripts/with-xvfb.sh)
    [[ $p == zul_bench_vkbatch && -z "${DISPLAY:-}" ]] && runner=(bash scripts/with-xvfb.sh)
    "${runner[@]}" "$exe" --benchmark_color=false >"$outputs/$p.raw" 2>&1 || echo "bench: $p exited with an error" >&2
    # The console reporter still ends some lines with a colour reset.
    sed 's/\x1b\[[0-9;]*m//g' "$outputs/$p.raw" >"$outputs/$p.out"
done

status=0
printf '\n%-22s %-40s %10s %10s  %s\n' "program" "figure" "measured" "goal" "result"
for row in "${ROWS[@]}"; do
    IFS='|' read -r program figure pattern test goal <<<"$row"
    [[ " ${programs[*]} " == *" $program "* ]] || continue
    value=""
    if [[ -f "$outputs/$program.out" ]]; then
        d=$'\001' # a delimiter no pattern holds
        value=$(sed -nE "s${d}${pattern}.*${d}\\1${d}p" "$outputs/$program.out" | head -1)
    fi
    if [[ -z "$value" ]]; then
        result="short (no figure)"
        status=1
        value="-"
    elif awk -v v="$value" -v g="$goal" -v t="$test" 'BEGIN { exit !(t == ">=" ? v >= g : v <= g) }'; then
        result="ok"
    else
        result="short"
        status=1
    fi
    printf '%-22s %-40s %10s %7s %s  %s\n' "$program" "$figure" "$value" "$test" "$goal" "$result"
done
exit $status
