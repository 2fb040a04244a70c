# Build-wide settings: language level, warnings, sanitizers, ccache and the
# choice of platform bodies.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_POSITION_INDEPENDENT_CODE OFF)

option(ZUL_BUILD_TESTS "Build the GoogleTest executables" ON)
option(ZUL_BUILD_BENCH "Build the Google Benchmark programs" OFF)
option(ZUL_UNITY_TESTS "Compile each test binary's files in batches (faster clean builds)" ON)
# cmake/ZulUnitySkip.cmake lists the files that must compile on their own.
option(ZUL_UNITY_LIBRARIES "Compile each library's files in batches (faster clean builds)" ON)
option(ZUL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

find_program(ZUL_CCACHE ccache)
if(ZUL_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER ${ZUL_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${ZUL_CCACHE})
endif()

if(WIN32)
    set(ZUL_PLATFORM windows)
    add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601 ZUL_WIN32=1)
    add_link_options(-static -static-libgcc -static-libstdc++)
else()
    set(ZUL_PLATFORM posix)
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
# The test command's builds (scripts/test.sh, Linux and Windows) stop on a
# warning, so none creeps in; a plain build leaves it off, so a newer
# compiler's new warnings do not stop a player building the game.
option(ZUL_WERROR "Treat compiler warnings as errors" OFF)
set(CMAKE_COMPILE_WARNING_AS_ERROR ${ZUL_WERROR})

option(ZUL_FUZZ "Build the libFuzzer targets (clang)" OFF)

# The sanitizers: AddressSanitizer and UndefinedBehaviorSanitizer, and in the
# fuzz build (clang only) libFuzzer's coverage hooks in every library; the
# fuzz targets in tests/fuzz link libFuzzer's main. scripts/test.sh builds
# both in one build folder, so one compile serves the tests and the fuzz
# targets (scripts/fuzz.sh). One option list: CMake drops a repeated option,
# so a second list could not turn a check off after the first.
if((ZUL_SANITIZE OR ZUL_FUZZ) AND NOT WIN32)
    set(zul_sanitizers address,undefined)
    if(ZUL_FUZZ)
        set(zul_sanitizers fuzzer-no-link,${zul_sanitizers})
    endif()
    add_compile_options(-fsanitize=${zul_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        # The classic libraries call through function tables whose slots
        # share one pointer type (as gcc's sanitizer build allows); clang's
        # extra check of the called function's type is left out.
        add_compile_options(-fno-sanitize=function)
    endif()
endif()

# The clang build links with lld where it is installed: its hundred-odd test
# and fuzz programs, with the sanitizers' runtimes, link in about half the
# time of the default linker. -DZUL_LLD=OFF keeps the default linker.
option(ZUL_LLD "Link with lld in a clang build (when installed)" ON)
if(ZUL_LLD AND CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT WIN32)
    include(CheckLinkerFlag)
    check_linker_flag(CXX -fuse-ld=lld ZUL_HAVE_LLD)
    if(ZUL_HAVE_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()
