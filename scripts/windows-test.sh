#!/usr/bin/env bash
# Cross-builds the Windows target (build/windows) and runs its tests under
# Wine, in a private Wine prefix, on a private Xvfb display.
#
#   bash scripts/windows-test.sh
#
# The third-party libraries come from scripts/windows-deps.sh (cached outside
# the clone). Every library and test executable is built; WINE_TESTS below
# lists the test executables that run under Wine.
#
# "--build" only builds; "--run" only runs what an earlier build made (under
# a display of its own: scripts/with-xvfb.sh bash scripts/windows-test.sh --run).
#
# ZUL_WINDOWS_RUNS="views walk" runs only the named program runs (smoke,
# glsmoke, newgame, vkpicture, views, walk, playpicture, menus) and none of
# the test executables.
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
    "zul_platform_tests -InputFixture.MouseGrabFollowsFocusAndWish:InputFixture.ShutdownLetsGoOfTheMouseGrab"
    # Zip packages come from the zip command; the quit tests' death-test
    # patterns use POSIX regular expressions (gtest has only its simple ones
    # on Windows).
    "zul_framework_tests -Paths/EngineQuitTest.*"
    "zul_common_tests -zulArrayDeath.*"
    "zul_core_tests -Unzip.ReadsArchivesOfTheZipCommand:Zpf.PackagesOfTheZipCommand"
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
    "tarvo_physics_tests"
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
    "tarvo_driver_tests"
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
    "lib_host_tests"
    "lib_present_tests"
    "tarvo_core_tests"
    "zul_tactile_tests"
)

if [[ "${1:-}" != --run ]]; then
    start=$SECONDS
    export ZUL_WINDEPS_PREFIX
    ZUL_WINDEPS_PREFIX=$(bash scripts/windows-deps.sh)
    echo "windows-test: dependencies ready ($((SECONDS - start)) s)"

    export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/zul-ccache}
    # The Vulkan shader archive tool for this machine: the Windows package's
    # vkShaders.bin is written by it (the compiler it runs is a Linux one).
    # ZUL_HOST_VKSHADERS_TOOL names one already built (scripts/test.sh passes
    # its Linux build's, whose sanitizer is told to leave leaks alone).
    start=$SECONDS
    HOST_VKSHADERS=${ZUL_HOST_VKSHADERS_TOOL:-}
    if [[ -n "$HOST_VKSHADERS" && -x "$HOST_VKSHADERS" ]]; then
        export ASAN_OPTIONS=detect_leaks=0
    else
        HOST_TOOLS=${ZUL_HOST_TOOLS_BUILD:-$BUILD-host}
        cmake -S . -B "$HOST_TOOLS" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZUL_BUILD_TESTS=OFF \
            -DZUL_BUILD_BENCH=OFF -DZUL_SANITIZE=OFF >/dev/null
        cmake --build "$HOST_TOOLS" -j "$JOBS" --target vkshaders >"$HOST_TOOLS/build.log" 2>&1 ||
            { tail -20 "$HOST_TOOLS/build.log" >&2; exit 1; }
        HOST_VKSHADERS=$HOST_TOOLS/tools/vkshaders/vkshaders
    fi
    echo "windows-test: host shader tool ready ($((SECONDS - start)) s)"
    start=$SECONDS
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
        -DZUL_HOST_VKSHADERS="$HOST_VKSHADERS" \
        -DZUL_WINDEPS_PREFIX="$ZUL_WINDEPS_PREFIX" -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-O1" -DCMAKE_C_FLAGS_DEBUG="-O1" \
        -DZUL_SANITIZE=OFF -DZUL_BUILD_TESTS=ON -DZUL_BUILD_BENCH=OFF -DZUL_WERROR=ON >/dev/null
    # Everything is built; a target that does not build for Windows is
    # reported, and fails the run only when a listed test needs it. A warning
    # (an error here) fails the run in any target.
    if ! cmake --build "$BUILD" -j "$JOBS" -- -k 0 >"$BUILD/build.log" 2>&1; then
        echo "windows-test: these targets do not build for Windows:" >&2
        grep -E '^FAILED: ' "$BUILD/build.log" | sed 's/^/  /' >&2
        grep -E 'error:' "$BUILD/build.log" | head -20 | sed 's/^/    /' >&2
        if grep -qE -- '\[-Werror[=,]' "$BUILD/build.log"; then
            echo "windows-test: the build has warnings" >&2
            exit 1
        fi
    fi
    # The listed test executables must build (this shows their errors).
    targets=()
    for entry in "${WINE_TESTS[@]}"; do
        targets+=("${entry%% *}")
    done
    cmake --build "$BUILD" -j "$JOBS" --target "${targets[@]}" vantor
    echo "windows-test: build done ($((SECONDS - start)) s)"
    [[ "${1:-}" == --build ]] && exit 0
    exec bash scripts/with-xvfb.sh bash "$0" --run
fi

# --- under Xvfb -----------------------------------------------------------
# The program's runs are driven as the app runs on Linux drive them, with
# their steps (tests/app/appdriver.sh), and Wine's settings and start
# (tests/app/winedriver.sh).
# shellcheck source=tests/app/appdriver.sh
source tests/app/appdriver.sh
# shellcheck source=tests/app/winedriver.sh
source tests/app/winedriver.sh
# shellcheck source=tests/app/pictureaim.sh
source tests/app/pictureaim.sh

start=$SECONDS
# A resident wine server and a booted prefix, or every test pays the start-up.
mkdir -p "$WINEPREFIX"
wineserver -p 2>/dev/null || true  # already running for this prefix is fine
trap 'wineserver -k 2>/dev/null || true' EXIT
"$WINE" cmd /c exit >/dev/null 2>&1 || true
echo "windows-test: wine ready ($((SECONDS - start)) s)"

start=$SECONDS
status=0
# Each failed case's lines, printed again at the end: a long log is cut in
# the middle where it is shown, and the end is what is read.
failed_cases=$BUILD/wine-failed-cases.txt
: >"$failed_cases"
if [[ -z "${ZUL_WINDOWS_RUNS:-}" ]]; then
    for entry in "${WINE_TESTS[@]}"; do
        read -r name filter <<<"$entry"
        if ! GTEST_FILTER=${filter:-*} ctest --test-dir "$BUILD" --output-on-failure -R "^$name\$" \
            >"$BUILD/wine-test.log" 2>&1; then
            status=1
            {
                echo "$name:"
                # The first 80 lines only, without a closed pipe (head) ending
                # the script under pipefail and errexit.
                grep -E -A6 '(: Failure|\): error: .*)$' "$BUILD/wine-test.log" | sed -n 1,80p || :
                grep -E '^\[  FAILED  \]|\*\*\*(Failed|Timeout|Exception)' "$BUILD/wine-test.log" || :
            } >>"$failed_cases"
        fi
        cat "$BUILD/wine-test.log"
    done
    echo "windows-test: wine tests done ($((SECONDS - start)) s)"
fi

# --- the program's runs --------------------------------------------------------
# The program writes its state report each tick, a key or click is sent once
# the last one was taken, a picture is taken once the program has drawn the
# state waited for; no step waits on the clock. Each run is a subshell that a
# failed step ends; a failed run keeps its log, state report, steps and
# pictures in $BUILD/failed/<run>/ (win_start).

# The lines the log must hold.
log_has() {
    local line
    for line in "$@"; do
        grep -qF -- "$line" stdout.txt || fail "no \"$line\" in the log"
    done
}

# The X screen's share drawn (not black), in percent.
screen_drawn() {
    python3 -c 'import sys; sys.path.insert(0, "'"$ROOT"'/tests/app"); import glpicture_check as g
w, h, rows = g.decode_xwd(sys.argv[1]); px = [p for r in rows[::4] for p in r[::4]]
print(int(100 * sum(max(p) > 0 for p in px) / len(px)))' "$1" 2>/dev/null || echo 0
}

# Runs one of the runs below (a function) in its own subshell and reports it.
#   win_check <title> <what a pass shows> <function> [ARGS...]
win_check() {
    local title=$1 shows=$2 start=$SECONDS
    shift 2
    if [[ -n "${ZUL_WINDOWS_RUNS:-}" && " $ZUL_WINDOWS_RUNS " != *" ${1#run_} "* ]]; then
        return 0
    fi
    if (
        set +e +o pipefail
        "$@"
    ); then
        echo "windows-test: $title passed: $shows ($((SECONDS - start)) s)"
    else
        echo "windows-test: $title FAILED ($((SECONDS - start)) s); kept in $BUILD/failed/" >&2
        status=1
    fi
}

# --- start-to-quit smoke run of the program ---------------------------------
# The default settings. Once the session runs, the window is asked to close
# (taskkill without /f posts WM_CLOSE to the process's windows): SDL turns
# that into its quit event, the input pump calls the engine's Quit, and the
# process ends with 0. The programs come from the package's precompiled
# archive.
run_smoke() {
    win_start smoke
    wait_log "Running game session"
    wait_frames 1
    step "close the window"
    "$WINE" taskkill /im vantor.exe >/dev/null 2>&1
    app_wait_exit
    log_has "User data system initialized" "Running game session" "Shutting down renderer" "Shutting down SDL" \
        "Vantor Deep demo package" "Error initializing MIDI System (Win32)" \
        "Script packages: 1 languages, 1 missions, 1 mods" "Classic game started" "Classic game shut down" \
        "DirectX 11 Initialized" "Deserializing progs/dxShaders.bin"
    grep -q "compiling the shaders from their sources" stdout.txt && fail "the shaders were compiled from their sources"
    return 0
}

# --- the same on the "opengl" back end ----------------------------------------
# The user configuration picks the family; Mesa is held to OpenGL 3.2. The
# window must show the title menu (most of the X screen drawn) before it is
# asked to close.
run_glsmoke() {
    win_start glsmoke opengl MESA_GL_VERSION_OVERRIDE=3.2 MESA_GLSL_VERSION_OVERRIDE=150
    app_skip_intro
    app_grab title
    local drawn
    drawn=$(screen_drawn "$dir/title.xwd")
    ((drawn >= 50)) || fail "the title menu covers $drawn% of the screen"
    step "close the window"
    "$WINE" taskkill /im vantor.exe >/dev/null 2>&1
    app_wait_exit
    log_has "GL_VERSION: 3.2" "OpenGL Initialized" "Running game session" "Classic game started" \
        "Shutting down renderer" "Shutting down SDL"
}

# --- a new game driven by keys ----------------------------------------------
# As tests/app/newgame.sh on Linux: "New game" on the title menu, a name, the
# start button; the demo level loads with the player on (30, 22) and the
# console's player_pos (game views only) prints the player's tile.
run_newgame() {
    win_start newgame
    app_skip_intro
    app_new_game
    console_run "developer 1" player_pos
    wait_log "-- tile ="
    console_quit
    app_wait_exit
    grep -q "New game: level 1, player object [0-9]* at tile (30, 22)" stdout.txt ||
        fail "the new game did not load level 1 with the player at (30, 22)"
    grep -qE "level 1, pos = \([0-9.]+, [0-9.]+, [0-9.]+\) -- tile = \(30, 22\)" stdout.txt ||
        fail "player_pos did not run in the game view"
}

# --- the console picture on the "vulkan" back end -----------------------------
# As tests/app/glpicture.sh on Linux, through Wine's Vulkan on lavapipe: the
# programs come from the package's vkShaders.bin; the console is opened,
# "stat" and "screenshot" typed, and the screenshot and the X screen must show
# the console's expected picture.
run_vkpicture() {
    win_start vkpicture vulkan
    app_skip_intro
    console_lines stat screenshot
    wait_log "Saved Screenshot"
    local shot
    shot=$(find "$dir" -name 'shot*.png' -size +0 | head -1)
    [[ -n "$shot" ]] || fail "no screenshot was saved"
    app_grab screen
    console_quit
    app_wait_exit
    log_has "Vulkan Initialized" "Deserializing progs/vkShaders.bin" "List of stats"
    grep -q "Falling back" stdout.txt && fail "the vulkan back end did not start"
    python3 "$ROOT/tests/app/glpicture_check.py" "$shot" || fail "the screenshot is not the expected picture"
    if [[ -f "$dir/screen.xwd" ]]; then
        python3 "$ROOT/tests/app/glpicture_check.py" "$dir/screen.xwd" ||
            fail "the X screen does not show the expected picture"
    fi
    return 0
}

# --- both game views against the canvases' picture ----------------------------
# As tests/app/views.sh on Linux: a new game, its normal view, then the
# console's "full_view" and the full-screen view, each X screen kept once the
# player is at rest. With the software view (r_software 1) the screen is all
# canvases through the palette: the reference, on "d3d11". The GPU views on
# "d3d11" and on "opengl" must show the reference's HUD and the level
# (views_compare.py), and agree with each other.
views_play() {
    local name=$1 family=$2
    (
        app_cfg="seta r_software \"$3\"" win_start "views-$name" "$family" "${@:4}"
        app_skip_intro
        app_new_game
        wait_still
        wait_view_still
        app_grab normal
        console_run full_view
        wait_state loop 1
        wait_still
        wait_view_still
        app_grab full
        console_quit
        app_wait_exit
        cp "$dir/normal.xwd" "$views/$name-normal.xwd" && cp "$dir/full.xwd" "$views/$name-full.xwd" ||
            fail "no X screen file (ZUL_XVFB_FBDIR)"
    )
}
run_views() {
    views=$(mktemp -d "${TMPDIR:-/tmp}/zul-views.XXXXXX")
    trap 'rm -rf "$views"' EXIT
    views_play software d3d11 1 || return 1
    views_play d3d11 d3d11 0 || return 1
    views_play opengl opengl 0 MESA_GL_VERSION_OVERRIDE=3.2 MESA_GLSL_VERSION_OVERRIDE=150 || return 1
    local ok=1 family view
    for family in d3d11 opengl; do
        for view in normal full; do
            python3 tests/app/views_compare.py "$view" "$views/software-$view.xwd" "$views/$family-$view.xwd" || ok=0
        done
    done
    for view in normal full; do
        python3 tests/app/views_compare.py backends "$views/d3d11-$view.xwd" "$views/opengl-$view.xwd" || ok=0
    done
    python3 tests/app/views_compare.py differ "$views/d3d11-normal.xwd" "$views/d3d11-full.xwd" || ok=0
    # ZUL_VIEWS_KEEP names a folder that keeps the pictures for a look.
    if [[ -n "${ZUL_VIEWS_KEEP:-}" ]]; then
        mkdir -p "$ZUL_VIEWS_KEEP"
        cp "$views"/*.xwd "$ZUL_VIEWS_KEEP/"
    fi
    if [[ $ok != 1 ]]; then
        local failed=$BUILD/failed/views x
        rm -rf "$failed"
        mkdir -p "$failed"
        for x in "$views"/*.xwd; do
            python3 tests/app/xwd_png.py "$x" "$failed/$(basename "${x%.xwd}").png"
        done
        echo "windows-test: the views' pictures are in $failed"
        return 1
    fi
}

# --- walking and turning -------------------------------------------------------
# As tests/app/walk.sh on Linux, with mouse look: in a new game "w" held walks
# ahead until the player has moved; the middle button (the enhanced layout's
# mouse look switch) and sideways pointer motions, until the player has
# turned, and the middle button again turn the player, and "w" walks another
# way. The console's player_pos logs each place (tests/app/walk_check.py:
# both walks move the player, the second another way).
run_walk() {
    win_start walk
    app_skip_intro
    app_new_game
    console_run "developer 1"
    log_position
    walk
    log_position
    app_mouse click 2
    wait_state mouselook 1
    local heading
    heading=$(player_field 6)
    for _ in $(seq 100); do
        turned_from "$heading" 26 && break
        send_input 1 xdotool mousemove_relative -- 20 0
    done
    turned_from "$heading" 26 || fail "mouse look did not turn the player"
    app_mouse click 2
    wait_state mouselook 0
    walk
    log_position
    console_quit
    app_wait_exit
    python3 "$ROOT/tests/app/walk_check.py" stdout.txt 3 || fail "the player did not walk and turn"
}

# --- the menus, saved and loaded, aimed from the picture ----------------------
# On "d3d11", every click aimed where the picture shows its target
# (tests/app/pictureaim.sh): the intro skipped with Escape, one setting
# changed on the options page, a new game with a typed name, its in-game menu
# opened with Escape, the game saved in the first framed slot under the
# save page's title under a typed name, the game view got back, the save
# loaded by its name, and the program left through the in-game menu and the
# title menu's Quit. The changed setting must be kept in zulengine.cfg.
run_menus() {
    # No user configuration: the first run takes the shipped key layout
    # (enhanced.cfg) and the default back end, "d3d11". Each picture read
    # takes its time: more than the other runs' limit on a busy machine.
    win_time_limit=1800 win_start menus
    app_skip_intro
    app_grab title
    app_window_size
    pa_options_invert_freelook
    pa_new_game ana
    # Saved from the in-game menu in the first slot, the framed line below
    # the page's title, under a typed name.
    park_pointer
    press Escape
    wait_state menu "1 3"
    pa_click_words ingame Save
    wait_state menu "1 8"
    pa_wait_words save "Save game"
    local ty1 at
    read -r _ _ _ _ _ ty1 <<<"$pa_at"
    app_grab save-slots
    app_window_size
    at=$(python3 "$ROOT/tests/app/pictureaim_find.py" "$dir/save-slots.xwd" boxes 0 "$ty1" "$app_win_w" "$app_win_h" |
        head -1)
    [[ -n "$at" ]] || fail "no slot below the save page's title"
    step "the first slot at $at"
    # shellcheck disable=SC2086
    point_pixels $(cut -d' ' -f1,2 <<<"$at")
    app_click
    xdotool type --delay 80 east
    press Return
    wait_log 'Saved the game in slot 0: "east"'
    app_wait_game
    park_pointer
    press Escape
    wait_state menu "1 3"
    pa_click_words ingame-return "Return to game"
    app_wait_game
    # Loaded from the load page's line that reads the save's name.
    park_pointer
    press Escape
    wait_state menu "1 3"
    pa_click_words ingame-load Load
    wait_state menu "1 7"
    pa_click_words load east
    wait_log "Loaded savgam00.dat: level 1"
    app_wait_game
    park_pointer
    press Escape
    wait_state menu "1 3"
    pa_click_words ingame-title "Title menu"
    wait_state menu "1 2"
    pa_point_words title3 Quit
    app_click_to_quit
    app_wait_exit
    log_has "DirectX 11 Initialized" "Loaded savgam00.dat: level 1"
    grep -q 'invert_freelook_y_axis "1"' user/zulengine.cfg ||
        fail "the changed setting was not kept: $(grep invert_freelook user/zulengine.cfg)"
}

# --- the demo played from the picture alone -------------------------------------
# tests/app/playpicture.sh on "d3d11" on this X screen (its size: the
# window's), with the Wine server's display: every click aimed where the
# picture shows its target, the README's keys, no console: the menus, a new
# game and the first room (the reader ware and the e-mail taken, the
# e-mail read from its line), the automap ware taken and the map opened,
# the keypad keyed with the e-mail's code, the game saved and loaded, out
# through the menus, as the Linux run plays them.
run_playpicture() {
    local screen=${ZUL_XVFB_SCREEN:-1280x1024x24} w h
    IFS=x read -r w h _ <<<"$screen"
    ZUL_PLAYPICTURE_DISPLAY=1 bash tests/app/playpicture.sh "$BUILD/bin/vantor.exe" d3d11 "$w" "$h" \
        menus,email,automap,keypad,save
}

win_check "smoke run" "start, quit on window close, exit code 0" run_smoke
win_check "opengl smoke run" "title menu drawn, quit on window close" run_glsmoke
# With ZUL_WINDOWS_BENCH=1: the batcher's frame on "d3d11" beside "opengl",
# both under Wine (information only: Wine's translation dominates).
bench=$BUILD/bench/d3d11batch/zul_bench_d3d11batch.exe
if [[ ${ZUL_WINDOWS_BENCH:-0} == 1 && -f $bench ]]; then
    "$WINE" "$bench" || status=1
fi
win_check "new game" "level 1 loaded, player on (30, 22), game view runs" run_newgame
win_check "vulkan picture" "archive loaded, console picture as expected" run_vkpicture
if [[ -n "${ZUL_XVFB_FBDIR:-}" ]]; then
    win_check views "both views on d3d11 and opengl show the canvases' picture" run_views
else
    echo "windows-test: views FAILED: the X server keeps no screen file (ZUL_XVFB_FBDIR)" >&2
    status=1
fi
win_check walk "the player walks and turns with mouse look" run_walk
# A program that ended with mouse look on once left the cursor clipped to
# its window's middle for the next one (Wine keeps the clip, as Windows
# does); the program now lets go of it at its end, so the order of the runs
# does not matter.
win_check menus "options, new game, save, load and quit through the menus, aimed from the picture" run_menus
win_check playpicture "the demo's menus, the first room's e-mail, the automap, the keypad, save and load played from the picture" run_playpicture
if [[ -s "$failed_cases" ]]; then
    echo "windows-test: the failed test cases:"
    sed 's/^/  /' "$failed_cases"
fi
exit $status
