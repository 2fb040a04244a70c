#!/usr/bin/env bash
# Cross-builds the Windows target (build/windows) and runs its tests under
# Wine, in a private Wine prefix, on a private Xvfb display.
#
#   bash scripts/windows-test.sh
#
# The third-party libraries come from scripts/windows-deps.sh (cached outside
# the clone). Every library and test executable is built; WINE_TESTS below
# lists the test executables that run under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${ZUL_JOBS:-$(nproc)}
# ZUL_WINDOWS_BUILD picks another build folder (each developer has their own).
BUILD=${ZUL_WINDOWS_BUILD:-$ROOT/build/windows}
export ZUL_WINDOWS_BUILD=$BUILD
# The build runs the demo-data generator through Wine too: the same private prefix.
export WINEPREFIX=${ZUL_WINEPREFIX:-$HOME/.cache/zul-wineprefix} WINEDEBUG=-all

# Test executables run under Wine, each with the tests it leaves out (a
# negative gtest filter) where a test needs something only Linux has (the zip
# command, POSIX regular expressions in death-test patterns). The others are
# built but not run here; each run list entry must build.
WINE_TESTS=(
    "zul_platform_windows_tests"
    # SDL's Windows driver under Wine does not turn relative mouse mode on for
    # the test's window, which never gets the focus.
    "zul_platform_tests -InputFixture.MouseGrabFollowsFocusAndWish"
    # Zip packages come from the zip command; the quit tests' death-test
    # patterns use POSIX regular expressions (gtest has only its simple ones
    # on Windows).
    "zul_framework_tests -Zpf.PackagesOfTheZipCommand:Paths/EngineQuitTest.*"
    "zul_common_tests -zulArrayDeath.*"
    "zul_core_tests -Unzip.ReadsArchivesOfTheZipCommand"
    "zul_math_tests"
    "lib_fixedpoint_tests"
    "lib_dstruct_tests"
    "lib_tw_tests"
    "lib_res_tests"
    "lib_2d_tests"
    "zul_rendering_tests"
    "zul_audio_tests"
    "zul_social_tests"
    "zul_script_tests -ScriptManagerDeathTest.ScriptExceptionsAreFatalWithTheirReport"
    "lib_enhanced_tests"
    "tarvo_aiphys_tests"
    "zul_network_tests"
    "tarvo_gamesys_tests"
    "lib_3d_tests"
    "lib_palette_tests"
    "lib_ui_tests"
    "lib_anim_tests"
    "lib_snd_tests"
    "zul_rhi_tests"
    "lib_menu_tests"
    "tarvo_objects_tests"
    "lib_movie_tests"
    "tarvo_sound_tests"
    "tarvo_menu_input_tests"
    "zul_fuzz_replay"
    "zul_rhi_vulkan_tests"
    "zul_movie_tests"
    "tarvo_critters_tests"
    "tarvo_physdriver_tests"
    "zul_rhi_opengl_tests"
    "tarvo_utils_tests"
    "tarvo_mfd_tests"
    "tarvo_neural_tests"
    "zul_rhi_d3d11_tests"
    "tarvo_render_tests"
    "lib_enhanced_d3d11_tests"
    "zul_rhi_d3d11_postprocess_tests"
    "zul_movie_display_tests"
    "lib_enhanced_d3d11_scene_tests"
    "tarvo_viewware_tests"
)

if [[ "${1:-}" != --run ]]; then
    start=$SECONDS
    export ZUL_WINDEPS_PREFIX
    ZUL_WINDEPS_PREFIX=$(bash scripts/windows-deps.sh)
    echo "windows-test: dependencies ready ($((SECONDS - start)) s)"

    export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/zul-ccache}
    # The Vulkan shader archive tool for this machine: the Windows package's
    # vkShaders.bin is written by it (the compiler it runs is a Linux one).
    start=$SECONDS
    HOST_TOOLS=${ZUL_HOST_TOOLS_BUILD:-$BUILD-host}
    cmake -S . -B "$HOST_TOOLS" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZUL_BUILD_TESTS=OFF -DZUL_BUILD_BENCH=OFF \
        -DZUL_SANITIZE=OFF >/dev/null
    cmake --build "$HOST_TOOLS" -j "$JOBS" --target vkshaders >"$HOST_TOOLS/build.log" 2>&1 ||
        { tail -20 "$HOST_TOOLS/build.log" >&2; exit 1; }
    echo "windows-test: host shader tool ready ($((SECONDS - start)) s)"
    start=$SECONDS
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
        -DZUL_HOST_VKSHADERS="$HOST_TOOLS/tools/vkshaders/vkshaders" \
        -DZUL_WINDEPS_PREFIX="$ZUL_WINDEPS_PREFIX" -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-O1" -DCMAKE_C_FLAGS_DEBUG="-O1" \
        -DZUL_SANITIZE=OFF -DZUL_BUILD_TESTS=ON -DZUL_BUILD_BENCH=OFF >/dev/null
    # Everything is built; a target that does not build for Windows is
    # reported, and fails the run only when a listed test needs it.
    if ! cmake --build "$BUILD" -j "$JOBS" -- -k 0 >"$BUILD/build.log" 2>&1; then
        echo "windows-test: these targets do not build for Windows:" >&2
        grep -E '^FAILED: ' "$BUILD/build.log" | sed 's/^/  /' >&2
        grep -E 'error:' "$BUILD/build.log" | head -20 | sed 's/^/    /' >&2
    fi
    # The listed test executables must build (this shows their errors).
    targets=()
    for entry in "${WINE_TESTS[@]}"; do
        targets+=("${entry%% *}")
    done
    cmake --build "$BUILD" -j "$JOBS" --target "${targets[@]}" vantor
    echo "windows-test: build done ($((SECONDS - start)) s)"
    exec bash scripts/with-xvfb.sh bash "$0" --run
fi

# --- under Xvfb -----------------------------------------------------------
export PATH=$PATH:/usr/lib/wine
WINE=$(command -v wine || command -v wine64)
export WINEPREFIX=${ZUL_WINEPREFIX:-$HOME/.cache/zul-wineprefix}
export WINEDEBUG=-all
# No Mono or Gecko installer prompts when the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
export ZUL_HEADLESS=1 SDL_AUDIODRIVER=dummy
# Wine stores file names in the Unix locale's encoding: without a UTF-8
# locale, names outside ASCII cannot be created.
export LC_ALL=C.UTF-8

start=$SECONDS
# A resident wine server and a booted prefix, or every test pays the start-up.
mkdir -p "$WINEPREFIX"
wineserver -p 2>/dev/null || true  # already running for this prefix is fine
trap 'wineserver -k 2>/dev/null || true' EXIT
"$WINE" cmd /c exit >/dev/null 2>&1 || true
echo "windows-test: wine ready ($((SECONDS - start)) s)"

start=$SECONDS
status=0
for entry in "${WINE_TESTS[@]}"; do
    read -r name filter <<<"$entry"
    GTEST_FILTER=${filter:-*} ctest --test-dir "$BUILD" --output-on-failure -R "^$name\$" || status=1
done
echo "windows-test: wine tests done ($((SECONDS - start)) s)"

# Starts a copy of the program in a new temporary folder (its stdout.txt and
# stderr.txt land next to it, Wine's own output in wine.out), with that folder
# as base path and a user path inside it; a render family given goes into
# the user configuration, further NAME=value words into the environment.
#   app_run <name> <timeout> [family [NAME=value...]]   sets run_dir and pid
app_run() {
    run_dir=$(mktemp -d "${TMPDIR:-/tmp}/zul-$1.XXXXXX")
    cp "$BUILD/bin/vantor.exe" "$run_dir/"
    # The demo package made at build time.
    [[ -f "$BUILD/bin/vantor.zpf" ]] && cp "$BUILD/bin/vantor.zpf" "$run_dir/"
    mkdir "$run_dir/user"
    [[ -n "${3:-}" ]] && printf 'seta r_rhirenderfamily "%s"\n' "$3" >"$run_dir/user/zulengine.cfg"
    # Further configuration lines from app_cfg (one per line).
    [[ -n "${app_cfg:-}" ]] && printf '%s\n' "$app_cfg" >>"$run_dir/user/zulengine.cfg"
    local win="Z:${run_dir//\//\\}"
    (cd "$run_dir" && exec env "${@:4}" timeout "$2" "$WINE" ./vantor.exe -basepath "$win" -userpath "$win\\user\\") \
        >"$run_dir/wine.out" 2>&1 &
    pid=$!
}

# Waits up to <seconds> for a line in the last run's log; false when it never
# came or the program ended.
#   run_wait_log <pattern> <seconds>
run_wait_log() {
    for _ in $(seq $(($2 * 5))); do
        grep -q "$1" "$run_dir/stdout.txt" 2>/dev/null && return 0
        kill -0 $pid 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}

# The last run's visible window, waited for up to 60 s (empty when none
# came or the program ended).
run_window() {
    local win=
    for _ in $(seq 300); do
        win=$(xdotool search --onlyvisible --class vantor 2>/dev/null | tail -1 || true)
        [[ -n "$win" ]] && break
        kill -0 $pid 2>/dev/null || break
        sleep 0.2
    done
    echo "$win"
}

# --- start-to-quit smoke run of the program ---------------------------------
# The program's copy runs with the default settings.
# Once the session runs, the window is asked to close (taskkill without /f
# posts WM_CLOSE to the process's windows): SDL turns that into its quit
# event, the input pump calls the engine's Quit, and the process ends with 0.
start=$SECONDS
app_run smoke 120
smoke=$run_dir
log=$smoke/stdout.txt
for _ in $(seq 600); do
    grep -q "Running game session" "$log" 2>/dev/null && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
done
"$WINE" taskkill /im vantor.exe >/dev/null 2>&1 || true
rc=0
wait $pid || rc=$?
smokeOk=1
[[ $rc == 0 ]] || smokeOk=0
for line in "User data system initialized" "Running game session" "Shutting down renderer" "Shutting down SDL" \
    "Vantor Deep demo package" "Error initializing MIDI System (Win32)" "Script packages: 1 languages, 1 missions, 1 mods" \
    "Classic game started" "Classic game shut down" \
    "DirectX 11 Initialized"; do
    grep -q "$line" "$log" 2>/dev/null || smokeOk=0
done
# The programs come from the package's precompiled archive.
grep -q "Deserializing progs/dxShaders.bin" "$log" 2>/dev/null || smokeOk=0
if grep -q "compiling the shaders from their sources" "$log" 2>/dev/null; then smokeOk=0; fi
if [[ $smokeOk == 1 ]]; then
    echo "windows-test: smoke run passed: start, quit on window close, exit code 0 ($((SECONDS - start)) s)"
else
    echo "windows-test: smoke run FAILED (exit code $rc); its log:" >&2
    cat "$log" "$smoke/stderr.txt" "$smoke/wine.out" 2>/dev/null | sed 's/^/  /' >&2
    status=1
fi
rm -rf "$smoke"

# --- the same on the "opengl" back end ----------------------------------------
# The user configuration picks the family; Mesa is held to OpenGL 3.2. The
# window must show the title menu (most of the X screen drawn) before it is
# asked to close.
start=$SECONDS
app_run glsmoke 120 opengl MESA_GL_VERSION_OVERRIDE=3.2 MESA_GLSL_VERSION_OVERRIDE=150
smoke=$run_dir
log=$smoke/stdout.txt
for _ in $(seq 600); do
    grep -q "Running game session" "$log" 2>/dev/null && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
done
sleep 3 # the title menu's first frames
drawn=0
if [[ -n "${ZUL_XVFB_FBDIR:-}" && -f "$ZUL_XVFB_FBDIR/Xvfb_screen0" ]]; then
    drawn=$(python3 -c 'import sys; sys.path.insert(0, "tests/app"); import glpicture_check as g
w, h, rows = g.decode_xwd(sys.argv[1]); px = [p for r in rows[::4] for p in r[::4]]
print(int(100 * sum(max(p) > 0 for p in px) / len(px)))' "$ZUL_XVFB_FBDIR/Xvfb_screen0" 2>/dev/null || echo 0)
fi
"$WINE" taskkill /im vantor.exe >/dev/null 2>&1 || true
rc=0
wait $pid || rc=$?
smokeOk=1
[[ $rc == 0 ]] || smokeOk=0
((drawn >= 50)) || smokeOk=0
for line in "GL_VERSION: 3.2" "OpenGL Initialized" "Running game session" "Classic game started" \
    "Shutting down renderer" "Shutting down SDL"; do
    grep -q "$line" "$log" 2>/dev/null || smokeOk=0
done
if [[ $smokeOk == 1 ]]; then
    echo "windows-test: opengl smoke run passed: title menu drawn ($drawn% of the screen), quit on window close ($((SECONDS - start)) s)"
else
    echo "windows-test: opengl smoke run FAILED (exit code $rc, $drawn% of the screen drawn); its log:" >&2
    cat "$log" "$smoke/stderr.txt" "$smoke/wine.out" 2>/dev/null | sed 's/^/  /' >&2
    status=1
fi
rm -rf "$smoke"
# With ZUL_WINDOWS_BENCH=1: the batcher's frame on "d3d11" beside "opengl",
# both under Wine (information only: Wine's translation dominates).
bench=$BUILD/bench/d3d11batch/zul_bench_d3d11batch.exe
if [[ ${ZUL_WINDOWS_BENCH:-0} == 1 && -f $bench ]]; then
    "$WINE" "$bench" || status=1
fi
# --- a new game driven by keys ----------------------------------------------
# As tests/app/newgame.sh on Linux: "New game" on the title menu, a name, the
# start button; the demo level loads with the player on (30, 22) and the
# console's player_pos (game views only) prints the player's tile.
start=$SECONDS
app_run newgame 180
ng=$run_dir
win=$(run_window)
ngOk=0
# Presses keys one after another, 0.7 s apart.
ng_press() {
    for k in "$@"; do
        xdotool key "$k" || true
        sleep 0.7
    done
}
# From the intro's start, in window <win>: the intro skipped, a new game
# started from the title menu; false, with the reason, when a step never came.
#   run_new_game <win>
run_new_game() {
    xdotool mousemove --window "$1" 20 20 windowfocus --sync "$1" 2>/dev/null || true
    sleep 1
    ng_press Escape
    run_wait_log "Cutscene 1 ended" 30 || { echo "windows-test: the intro did not end" >&2; return 1; }
    sleep 3
    ng_press Down Down Return
    sleep 1
    ng_press a n a Up Up Up Return
    run_wait_log "New game: level 1" 60 || { echo "windows-test: no new game in the log" >&2; return 1; }
}
# The first run plays the logo movies, the splash, then the intro cutscene:
# Escape skips the intro to the title menu.
if [[ -n "$win" ]] && run_wait_log "Playing cutscene 1" 90; then
    run_new_game "$win" || true
    sleep 3
    ng_press grave
    for line in "developer 1" player_pos quit; do
        xdotool type --delay 40 "$line" || true
        xdotool key Return || true
        sleep 1
    done
    ngOk=1
fi
rc=0
wait $pid || rc=$?
log=$ng/stdout.txt
[[ $rc == 0 ]] || ngOk=0
grep -q "New game: level 1, player object [0-9]* at tile (30, 22)" "$log" 2>/dev/null || ngOk=0
grep -qE "level 1, pos = \([0-9.]+, [0-9.]+, [0-9.]+\) -- tile = \(30, 22\)" "$log" 2>/dev/null || ngOk=0
if [[ $ngOk == 1 ]]; then
    echo "windows-test: new game passed: level 1 loaded, player on (30, 22), game view runs ($((SECONDS - start)) s)"
else
    echo "windows-test: new game FAILED (exit code $rc); its log:" >&2
    cat "$log" "$ng/stderr.txt" "$ng/wine.out" 2>/dev/null | sed 's/^/  /' >&2
    status=1
fi
rm -rf "$ng"

# --- the console picture on the "vulkan" back end -----------------------------
# As tests/app/glpicture.sh on Linux, through Wine's Vulkan on lavapipe: the
# programs come from the package's vkShaders.bin; the console is opened,
# "stat" and "screenshot" typed, and the screenshot and the X screen must show
# the console's expected picture.
start=$SECONDS
app_run vkpicture 180 vulkan
vk=$run_dir
vkOk=0
vkWhy="the intro did not start"
shot=
if run_wait_log "Playing cutscene 1" 90; then
    win=$(xdotool search --onlyvisible --class vantor 2>/dev/null | tail -1 || true)
    xdotool mousemove --window "$win" 20 20 windowfocus --sync "$win" 2>/dev/null || true
    sleep 1
    xdotool key Escape || true
    vkWhy="the intro did not end"
    if run_wait_log "Cutscene 1 ended" 30; then
        sleep 3
        xdotool key grave || true
        sleep 1
        for line in stat screenshot; do
            xdotool type --delay 40 "$line" || true
            xdotool key Return || true
            sleep 1
        done
        for _ in $(seq 100); do
            shot=$(find "$vk" -name 'shot*.png' -size +0 | head -1)
            [[ -n "$shot" ]] && break
            sleep 0.2
        done
        sleep 1
        [[ -n "${ZUL_XVFB_FBDIR:-}" && -f "$ZUL_XVFB_FBDIR/Xvfb_screen0" ]] &&
            cp "$ZUL_XVFB_FBDIR/Xvfb_screen0" "$vk/screen.xwd"
        xdotool type --delay 40 quit || true
        xdotool key Return || true
        vkOk=1
        vkWhy=
    fi
fi
rc=0
wait $pid || rc=$?
log=$vk/stdout.txt
[[ $rc == 0 ]] || { vkOk=0; vkWhy+=" exit code $rc;"; }
for line in "Vulkan Initialized" "Deserializing progs/vkShaders.bin" "List of stats"; do
    grep -q "$line" "$log" 2>/dev/null || { vkOk=0; vkWhy+=" no \"$line\";"; }
done
grep -q "Falling back" "$log" 2>/dev/null && { vkOk=0; vkWhy+=" fell back;"; }
if [[ -z "$shot" ]]; then
    vkOk=0
    vkWhy+=" no screenshot;"
elif ! python3 tests/app/glpicture_check.py "$shot"; then
    vkOk=0
    vkWhy+=" the screenshot is not the expected picture;"
fi
if [[ -f "$vk/screen.xwd" ]] && ! python3 tests/app/glpicture_check.py "$vk/screen.xwd"; then
    vkOk=0
    vkWhy+=" the X screen does not show the expected picture;"
fi
if [[ $vkOk == 1 ]]; then
    echo "windows-test: vulkan picture passed: archive loaded, console picture as expected ($((SECONDS - start)) s)"
else
    echo "windows-test: vulkan picture FAILED:$vkWhy its log:" >&2
    cat "$log" "$vk/stderr.txt" "$vk/wine.out" 2>/dev/null | sed 's/^/  /' >&2
    status=1
fi
rm -rf "$vk"

# --- both game views against the canvases' picture ----------------------------
# As tests/app/views.sh on Linux: a new game, its normal view, then the
# console's "full_view" and the full-screen view, each X screen kept. With
# the software view (r_software 1) the screen is all canvases through the
# palette: the reference, on "d3d11". The GPU views on "d3d11" and on "opengl"
# must show the reference's HUD and the level (views_compare.py), and agree
# with each other.
start=$SECONDS
views=$(mktemp -d "${TMPDIR:-/tmp}/zul-views.XXXXXX")
views_ok=1
# views_play <name> <family> <r_software> [NAME=value...]
views_play() {
    local name=$1 family=$2
    app_cfg="seta r_software \"$3\"" app_run "views-$name" 180 "$family" "${@:4}"
    local run=$run_dir ok=0
    if run_wait_log "Playing cutscene 1" 90; then
        local win
        win=$(xdotool search --onlyvisible --class vantor 2>/dev/null | tail -1 || true)
        if run_new_game "$win"; then
            sleep 4
            cp "$ZUL_XVFB_FBDIR/Xvfb_screen0" "$views/$name-normal.xwd"
            ng_press grave
            xdotool type --delay 40 full_view || true
            ng_press Return grave
            sleep 4
            cp "$ZUL_XVFB_FBDIR/Xvfb_screen0" "$views/$name-full.xwd"
            ng_press grave
            ok=1
        fi
    fi
    xdotool type --delay 40 quit || true
    xdotool key Return || true
    local rc=0
    wait $pid || rc=$?
    if [[ $ok != 1 || $rc != 0 ]]; then
        echo "windows-test: views run $name FAILED (exit code $rc); its log:" >&2
        cat "$run/stdout.txt" "$run/stderr.txt" "$run/wine.out" 2>/dev/null | sed 's/^/  /' >&2
        views_ok=0
    fi
    rm -rf "$run"
}
if [[ -n "${ZUL_XVFB_FBDIR:-}" ]]; then
    views_play software d3d11 1
    views_play d3d11 d3d11 0
    views_play opengl opengl 0 MESA_GL_VERSION_OVERRIDE=3.2 MESA_GLSL_VERSION_OVERRIDE=150
    if [[ $views_ok == 1 ]]; then
        for family in d3d11 opengl; do
            for view in normal full; do
                python3 tests/app/views_compare.py "$view" "$views/software-$view.xwd" "$views/$family-$view.xwd" ||
                    views_ok=0
            done
        done
        for view in normal full; do
            python3 tests/app/views_compare.py backends "$views/d3d11-$view.xwd" "$views/opengl-$view.xwd" ||
                views_ok=0
        done
        python3 tests/app/views_compare.py differ "$views/d3d11-normal.xwd" "$views/d3d11-full.xwd" || views_ok=0
    fi
else
    views_ok=0
fi
if [[ $views_ok == 1 ]]; then
    echo "windows-test: views passed: both views on d3d11 and opengl show the canvases' picture ($((SECONDS - start)) s)"
else
    echo "windows-test: views FAILED (pictures kept in $views)" >&2
    status=1
fi
[[ $views_ok == 1 ]] && rm -rf "$views"

# --- walking and turning -------------------------------------------------------
# As tests/app/walk.sh on Linux, with mouse look: in a new game "w" held walks
# ahead; the middle button (the enhanced layout's mouse look switch), a
# sideways pointer motion and the middle button again turn the player, and
# "w" walks another way. The console's player_pos logs each place
# (tests/app/walk_check.py: both walks move the player, the second another
# way).
start=$SECONDS
app_run walk 180
wk=$run_dir
win=$(run_window)
wk_console() {
    ng_press grave
    xdotool type --delay 40 "$1" || true
    ng_press Return grave
}
wk_walk() {
    xdotool keydown w || true
    sleep 1.2
    xdotool keyup w || true
    sleep 0.5
}
wkOk=0
if [[ -n "$win" ]] && run_wait_log "Playing cutscene 1" 90; then
    run_new_game "$win" || true
    sleep 3
    wk_console "developer 1"
    wk_console player_pos
    wk_walk
    wk_console player_pos
    xdotool click 2 || true
    sleep 1
    for _ in $(seq 20); do
        xdotool mousemove_relative -- 20 0 || true
        sleep 0.05
    done
    sleep 1
    xdotool click 2 || true
    sleep 0.5
    wk_walk
    wk_console player_pos
    ng_press grave
    xdotool type --delay 40 quit || true
    xdotool key Return || true
    wkOk=1
fi
rc=0
wait $pid || rc=$?
[[ $rc == 0 ]] || wkOk=0
if [[ $wkOk == 1 ]] && python3 tests/app/walk_check.py "$wk/stdout.txt" 3; then
    echo "windows-test: walk passed: the player walks and turns with mouse look ($((SECONDS - start)) s)"
else
    echo "windows-test: walk FAILED (exit code $rc); its log:" >&2
    cat "$wk/stdout.txt" "$wk/stderr.txt" "$wk/wine.out" 2>/dev/null | sed 's/^/  /' >&2
    status=1
fi
rm -rf "$wk"
exit $status
