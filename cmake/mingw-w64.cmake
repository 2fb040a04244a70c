# Cross build for Windows x86-64 with mingw-w64 (posix thread model, which has
# std::thread and std::mutex). Third-party libraries come from the prefix made
# by scripts/windows-deps.sh, passed as -DZUL_WINDEPS_PREFIX=<prefix>; test
# executables run through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(ZUL_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZUL_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZUL_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${ZUL_MINGW_HOST}-windres)

set(ZUL_WINDEPS_PREFIX "$ENV{ZUL_WINDEPS_PREFIX}" CACHE PATH "Prefix of the cross-built Windows libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZUL_WINDEPS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${ZUL_MINGW_HOST} ${ZUL_WINDEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must see only the Windows libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${ZUL_WINDEPS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

find_program(ZUL_WINE NAMES wine wine64 HINTS /usr/lib/wine)
if(ZUL_WINE)
    # Through "start /wait": its exit code is the program's Windows exit
    # code. Wine's server kills a process whose exit outlasts a short delay
    # after it terminated (the native libraries' teardown, on a loaded
    # machine), so the program's own Unix status can be a SIGKILL after a
    # clean end.
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ZUL_WINE} start /wait /b /unix)
endif()
