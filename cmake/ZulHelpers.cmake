# Small helpers that keep the per-folder CMakeLists files short.
#
#   zul_library(NAME DIRS dir... [LIBS lib...])
#     A static library from every .cpp/.c directly inside the listed folders
#     (relative to the calling CMakeLists). The project root is on the include
#     path of every library, so headers are included as
#     "zulEngine/source/common/zstring.h".
#
#   zul_test(NAME DIRS dir... LIBS lib... [NO_BINDS] [BIND_SKIP lib...] [BIND_PARTS ...])
#     A GoogleTest executable that calls the binds of the libraries it links
#     (ZulBinds.cmake), registered with CTest as one test, run with
#     ZUL_TEST_ENVIRONMENT, three times over in shuffled orders (once in the
#     declared order on Windows). A failing run keeps its output and its
#     failed tests' files in failed/<NAME>/ of the build folder. Its files
#     compile in batches (ZUL_UNITY_TESTS): file-local names must not clash
#     across a folder's files, or the file sets SKIP_UNITY_BUILD_INCLUSION.
#
#   zul_bench(NAME SOURCES file... LIBS lib...)
#     A Google Benchmark program (built only with ZUL_BUILD_BENCH).
#
#   zul_bind(NAME [HEADER])
#     The library NAME has a bind, bind_NAME() (ZulBinds.cmake).

include(${CMAKE_CURRENT_LIST_DIR}/ZulBinds.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ZulUnitySkip.cmake)

function(zul_collect_sources out)
    set(result)
    foreach(dir IN LISTS ARGN)
        file(GLOB found CONFIGURE_DEPENDS
            "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp"
            "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c")
        list(APPEND result ${found})
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# zul_unity(target on): the target's files compile in batches when on.
function(zul_unity name on)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ${on})
    # GCC reads a batched file as an included one, so a type in a file's
    # unnamed namespace used by a type outside it (a test fixture and its
    # tests) looks like a header's type that leaks internal linkage; inside
    # one batch it does not.
    if(on AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

function(zul_library name)
    cmake_parse_arguments(ARG "" "" "DIRS;LIBS;SOURCES" ${ARGN})
    zul_collect_sources(srcs ${ARG_DIRS})
    list(APPEND srcs ${ARG_SOURCES})
    if(NOT srcs)
        # Header-only so far: an interface target keeps dependants linking.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
        if(ARG_LIBS)
            target_link_libraries(${name} INTERFACE ${ARG_LIBS})
        endif()
        return()
    endif()
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    if(ZUL_UNITY_LIBRARIES)
        foreach(src IN LISTS srcs)
            file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${src}")
            if(rel IN_LIST ZUL_UNITY_SKIP)
                set_source_files_properties("${src}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            endif()
        endforeach()
    endif()
    # Library files compile in batches too: the standard headers each file
    # parses again and again are parsed once a batch (ZUL_UNITY_LIBRARIES).
    zul_unity(${name} ${ZUL_UNITY_LIBRARIES})
    if(ARG_LIBS)
        target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    endif()
endfunction()

# The environment of every test run: headless, no sound card, and with the
# sanitizers, leak detection with the system libraries' leaks suppressed.
set(ZUL_TEST_ENVIRONMENT
    "ZUL_HEADLESS=1"
    "SDL_AUDIODRIVER=dummy"
    "ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0:handle_segv=0:handle_abort=0:allow_user_segv_handler=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0")

# Every test binary runs its tests three times over, each time in another
# shuffled order, so a test that leans on what an earlier one left behind (or
# on running first) fails. The seed is ZUL_TEST_SHUFFLE_SEED: fixed by
# default, so that the test command gives the same answer every time; 0 asks
# for a new seed each run. The environment variable of the same name, when
# set, replaces it at run time: scripts/stress-tests.sh gives each round a new
# one, which keeps trying orders no run tried before. GoogleTest prints it ("Randomizing tests' orders with a
# seed of N", the first iteration's), and --gtest_shuffle --gtest_repeat=3
# --gtest_random_seed=N repeats the orders of a failed run. A test binary's
# globals are put back before each test by the resets it registers
# (tests/support/stateReset.h).
set(ZUL_TEST_SHUFFLE_SEED 1 CACHE STRING "Seed of the test binaries' shuffled orders (0: a new one each run)")

function(zul_test name)
    cmake_parse_arguments(ARG "NO_BINDS" "" "DIRS;LIBS;SOURCES;BIND_SKIP;BIND_PARTS" ${ARGN})
    zul_collect_sources(srcs ${ARG_DIRS})
    list(APPEND srcs ${ARG_SOURCES})
    if(NOT srcs)
        return()
    endif()
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} zul_test_support GTest::gtest)
    set(bind_args BIND_SKIP ${ARG_BIND_SKIP} BIND_PARTS ${ARG_BIND_PARTS})
    if(ARG_NO_BINDS)
        list(APPEND bind_args NO_BINDS)
    endif()
    zul_binds_add_test(${name} ${bind_args})
    # Test files compile in batches: each file's own code is small beside
    # the GoogleTest and standard-library templates every file instantiates
    # again, which a batch compiles once. A file that cannot share a batch
    # (a helper of the same name as another file's) sets
    # SKIP_UNITY_BUILD_INCLUSION in its folder's CMakeLists.
    zul_unity(${name} ${ZUL_UNITY_TESTS})
    # GoogleTest's assertions expand to an if-else that is safe after a bare
    # if, which GCC still reads as a dangling else.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${name} PRIVATE -Wno-dangling-else)
    endif()
    # On Windows a test's child process is the binary run again on that one
    # test (tests/support/childProcess.h), which a repeated run cannot keep in
    # step: the Wine runs keep the declared order.
    if(WIN32)
        add_test(NAME ${name} COMMAND ${name})
    else()
        add_test(NAME ${name}
                 COMMAND bash "${PROJECT_SOURCE_DIR}/tests/support/keep-failed.sh" "${CMAKE_BINARY_DIR}/failed"
                         $<TARGET_FILE:${name}> --gtest_shuffle --gtest_repeat=3
                         --gtest_random_seed=${ZUL_TEST_SHUFFLE_SEED})
    endif()
    # The limit only catches a hang: three shuffled repeats of a GPU binary
    # (lavapipe compiling every engine shader), 80 s on a quiet machine, took
    # 23.5 minutes in a stress round with the Wine runs beside it.
    # COST: ctest starts the costliest entries first; a clean build folder
    # has no times of an earlier run, and a long entry started last would
    # run alone at the end. Most binaries take well under a minute.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ZUL_TEST_ENVIRONMENT}" TIMEOUT 2400 COST 30)
endfunction()

function(zul_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    # For tests/bench: every bench program, to run with a wrong side.
    set_property(GLOBAL APPEND PROPERTY ZUL_BENCH_PROGRAMS ${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()

# zul_add_icon(target): links the program icon (resource 102, drawn by
# tools/icongen at build time) into a Windows executable.
function(zul_add_icon target)
    if(NOT WIN32)
        return()
    endif()
    enable_language(RC)
    set(icon_dir "${CMAKE_BINARY_DIR}/icon")
    if(NOT TARGET zul_program_icon)
        add_custom_command(OUTPUT "${icon_dir}/vantor.ico"
            COMMAND ${CMAKE_COMMAND} -E make_directory "${icon_dir}"
            COMMAND icongen "${icon_dir}/vantor.ico"
            DEPENDS icongen
            COMMENT "Drawing the program icon")
        add_custom_target(zul_program_icon DEPENDS "${icon_dir}/vantor.ico")
    endif()
    add_dependencies(${target} zul_program_icon)
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/app/vantor.rc")
    target_include_directories(${target} PRIVATE "${icon_dir}")
endfunction()
