# Third-party libraries, all from Debian packages (Linux) or from the
# cross-built Windows prefix (see scripts/windows-deps.sh).
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
if(ZUL_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
if(ZUL_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()
find_package(SDL2 CONFIG QUIET)
find_package(PkgConfig QUIET)
