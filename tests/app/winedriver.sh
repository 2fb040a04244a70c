# Sourced after appdriver.sh by the runs that drive the Windows program
# (vantor.exe) under Wine (scripts/windows-test.sh, and tests/app/*.sh given
# a .exe): the Wine settings, and the steps of appdriver.sh that differ for a
# program under Wine - its start, its end, its window. The Wine server of the
# prefix is best started (and the prefix booted) by the caller, or every
# program pays the start-up.
#
#   win_exe=PATH/vantor.exe win_args=(-setvar NAME VALUE) win_start NAME [FAMILY [NAME=value...]]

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
# Wine's program is slower to start and to draw than the native one: each
# step may take longer.
app_wait_limit=120

# Starts the program's copy (win_exe, with the package beside it when there
# is one) under Wine in a scratch folder ($dir, the current folder; the
# program's log stdout.txt and Wine's own output wine.out there), with that
# folder as base path and a user path inside it, the state report on and
# the arguments of win_args; a render family given goes into the user
# configuration with the lines of $app_cfg, further NAME=value words into
# the environment. A failed run is kept in failed/NAME beside the exe's
# folder.
#   win_start NAME [FAMILY [NAME=value...]]   sets dir, report and pid
win_start() {
    app_name=$1
    local exe=${win_exe:-$BUILD/bin/vantor.exe}
    app_failed=$(cd "$(dirname "$exe")/.." && pwd)/failed/${1//[^A-Za-z0-9_-]/-}
    rm -rf "$app_failed"
    dir=$(mktemp -d "${TMPDIR:-/tmp}/zul-$1.XXXXXX")
    export ZUL_OCR_CACHE=$dir/ocr
    report=$dir/user/testreport.txt
    state=
    pid=
    app_last_button_ms=
    trap win_cleanup EXIT
    cp "$exe" "$dir/vantor.exe"
    # The demo package made at build time.
    [[ -f "$(dirname "$exe")/vantor.zpf" ]] && cp "$(dirname "$exe")/vantor.zpf" "$dir/"
    mkdir "$dir/user"
    [[ -n "${2:-}" ]] && printf 'seta r_rhirenderfamily "%s"\n' "$2" >"$dir/user/zulengine.cfg"
    [[ -n "${app_cfg:-}" ]] && printf '%s\n' "$app_cfg" >>"$dir/user/zulengine.cfg"
    cd "$dir" || exit 1
    local win="Z:${dir//\//\\}"
    # Ten frames a second, as the Linux runs (tests/app/appdriver.sh): a
    # slow machine's pace, whatever refresh rate the display tells.
    # The time limit only ends a run that hangs past its steps' own limits.
    # Through "start /wait" (see cmake/mingw-w64.cmake): the exit status is
    # the program's own, not a kill by Wine's server at the end of its exit.
    env "${@:3}" timeout "${win_time_limit:-600}" "$WINE" start /wait /b /unix ./vantor.exe -basepath "$win" \
        -userpath "$win\\user\\" -setvar test_report 1 cl_engineFPS 10 ${win_args[@]+"${win_args[@]}"} >wine.out 2>&1 &
    pid=$!
}

# At the run's end: the program ended, the scratch folder kept under failed/
# (with Wine's output) when the run failed, then removed.
win_cleanup() {
    local code=$?
    if [[ -n "${pid:-}" ]] && app_running; then
        # A program still running when its run failed (a hang): where each
        # of its threads stood, kept with the run's log.
        ((code != 0)) && [[ -n "${dir:-}" && -d "$dir" ]] &&
            timeout 120 "$WINE" winedbg --command "bt all" >"$dir/wine-threads.txt" 2>&1
        "$WINE" taskkill /f /im vantor.exe >/dev/null 2>&1
        wait "$pid" 2>/dev/null
    fi
    if [[ -n "${dir:-}" && -d "$dir" ]]; then
        if ((code != 0)); then
            app_keep_failed
            cp "$dir/wine.out" "$dir/wine-threads.txt" "$app_failed/" 2>/dev/null
        fi
        cd / && rm -rf "$dir"
    fi
    exit $code
}

# A hanging program's threads are written by win_cleanup (winedbg).
app_dump_threads() { :; }

# Wine sets no process id on its windows that names our process: the window
# is found by its class (one program runs at a time).
app_focus_window() {
    local end
    app_step_end
    win=
    while ((SECONDS < end)); do
        win=$(xdotool search --onlyvisible --class vantor 2>/dev/null | tail -1)
        [[ -n "$win" ]] && break
        app_running || fail "the program ended before its window appeared"
        app_nap 0.05
    done
    [[ -n "$win" ]] || fail "no window appeared"
    app_win_w=
    xdotool mousemove --window "$win" 20 20 windowfocus --sync "$win" || fail "cannot focus the window"
}
