# The libraries' binds (the one function of a library that fills the tables of
# the layers below it and registers its commands, settings and back ends), as
# a table the build reads: each test binary calls the binds of the libraries
# it links, in layer order, from a source written here, and the program's
# hand-written start-up (app/bindLayers.cpp) is checked against the same
# table at configure time.
#
#   zul_bind(TARGET [HEADER])
#     TARGET has a bind, bind_<TARGET>(), declared in HEADER (relative to the
#     calling CMakeLists, bind.h by default). Called beside the library's
#     zul_library; a new bind is this one line and its call in
#     app/bindLayers.cpp, in the library's place of scripts/layers.txt.
#
# zul_test's arguments for a binary that must not run every linked bind:
#   NO_BINDS                 it binds what it needs itself
#   BIND_SKIP target...      these linked libraries are not bound
#   BIND_PARTS target header function... [header function...] [target ...]
#                            in place of the target's bind, these functions
#                            of it, in its place of the layer order
#
# The engine's binds (layers named engine*) run once before the first test;
# the others run again before each test, ahead of the binary's own resets, so
# that no test meets a slot an earlier one emptied (tests/support/stateReset.h).
#
# When the whole tree is read, app/bindLayers.cpp must call every declared
# bind once, in layer order (ZulBindCheck.cmake), or the configure fails.

include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/ZulLayers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ZulBindCheck.cmake)

function(zul_bind target)
    set(header bind.h)
    if(ARGC GREATER 1)
        set(header "${ARGV1}")
    endif()
    cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
    if(NOT EXISTS "${header}")
        message(FATAL_ERROR "zul_bind(${target}): no header ${header}")
    endif()
    file(RELATIVE_PATH header "${PROJECT_SOURCE_DIR}" "${header}")
    set_target_properties(${target} PROPERTIES ZUL_BIND_HEADER "${header}")
    set_property(GLOBAL APPEND PROPERTY ZUL_BIND_TARGETS ${target})
    zul_binds_finish_later()
endfunction()

# The declared binds in layer order, and for each its layer and its place in
# the table: bind_order, bind_layer_<target> and bind_place_<target> in the
# caller's scope. Binds that one pattern places (a family such as zul_rhi_*)
# share a place and come in name order.
function(zul_binds_in_layer_order)
    zul_layers_read(layer_targets layer_names)
    get_property(declared GLOBAL PROPERTY ZUL_BIND_TARGETS)
    set(keyed "")
    foreach(target IN LISTS declared)
        zul_layers_place(${target} "${layer_targets}" place)
        if(place EQUAL -1)
            message(FATAL_ERROR "${target} declares a bind (zul_bind) but has no layer in scripts/layers.txt")
        endif()
        list(GET layer_names ${place} layer)
        set(bind_layer_${target} ${layer} PARENT_SCOPE)
        set(bind_place_${target} ${place} PARENT_SCOPE)
        list(APPEND keyed "${place} ${target}")
    endforeach()
    list(SORT keyed COMPARE NATURAL)
    list(TRANSFORM keyed REPLACE "^[0-9]+ " "")
    set(bind_order ${keyed} PARENT_SCOPE)
endfunction()

# The targets a target links itself (its own links and its link interface),
# aliases resolved, into out; with FIRST, also the targets it is built after
# (a generator the build runs). Generator expressions ($<LINK_ONLY:a>,
# $<LINK_LIBRARY:F,a,b>) are taken apart: every word that names a target is
# a link.
function(zul_target_links target out)
    get_target_property(kind ${target} TYPE)
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    if(NOT kind STREQUAL "INTERFACE_LIBRARY")
        get_target_property(own ${target} LINK_LIBRARIES)
        list(APPEND links ${own})
    endif()
    if(ARGV2 STREQUAL "FIRST")
        get_target_property(first ${target} MANUALLY_ADDED_DEPENDENCIES)
        list(APPEND links ${first})
    endif()
    string(REGEX REPLACE "[$<>:,]" ";" words "${links}")
    set(found "")
    foreach(word IN LISTS words)
        if(NOT word OR NOT TARGET "${word}")
            continue()
        endif()
        get_target_property(real "${word}" ALIASED_TARGET)
        if(real)
            set(word ${real})
        endif()
        list(APPEND found ${word})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Every project target a target links, directly or through the libraries'
# link interfaces, into out.
function(zul_binds_link_closure target out)
    set(seen "")
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue current)
        zul_target_links(${current} links)
        foreach(word IN LISTS links)
            get_target_property(imported "${word}" IMPORTED)
            if(imported OR word IN_LIST seen)
                continue()
            endif()
            list(APPEND seen ${word})
            list(APPEND queue ${word})
        endforeach()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The source of one test binary: its linked libraries' binds (or the parts
# its BIND_PARTS name) in layer order.
function(zul_binds_write_test test)
    get_target_property(file ${test} ZUL_BINDS_SOURCE)
    get_target_property(skip ${test} ZUL_BIND_SKIP)
    get_target_property(parts ${test} ZUL_BIND_PARTS)
    zul_binds_link_closure(${test} linked)
    # The parts, by library: part_headers_<lib>, part_calls_<lib>.
    set(part_libs "")
    set(lib "")
    set(header "")
    foreach(word IN LISTS parts)
        if(word IN_LIST bind_order)
            set(lib ${word})
            set(header "")
            list(APPEND part_libs ${lib})
            set(part_calls_${lib} "")
        elseif(NOT lib)
            message(FATAL_ERROR "${test}: BIND_PARTS starts with ${word}, not a library with a bind")
        elseif(word MATCHES "\\.h$")
            set(header ${word})
            list(APPEND part_headers_${lib} ${header})
        elseif(NOT header)
            message(FATAL_ERROR "${test}: BIND_PARTS names ${word} before a header")
        else()
            list(APPEND part_calls_${lib} ${word})
        endif()
    endforeach()
    foreach(lib IN LISTS skip part_libs)
        if(NOT lib IN_LIST linked)
            message(FATAL_ERROR "${test}: BIND_SKIP or BIND_PARTS names ${lib}, which it does not link")
        endif()
    endforeach()
    set(headers "")
    set(once "")
    set(each "")
    foreach(lib IN LISTS bind_order)
        if(NOT lib IN_LIST linked OR lib IN_LIST skip)
            continue()
        endif()
        if(lib IN_LIST part_libs)
            list(APPEND headers ${part_headers_${lib}})
            set(calls ${part_calls_${lib}})
        else()
            get_target_property(header ${lib} ZUL_BIND_HEADER)
            list(APPEND headers ${header})
            set(calls bind_${lib})
        endif()
        foreach(call IN LISTS calls)
            if(bind_layer_${lib} MATCHES "^engine")
                string(APPEND once "    ${call}();\n")
            else()
                string(APPEND each "    ${call}();\n")
            endif()
        endforeach()
    endforeach()
    set(text "// Written by zul_test (cmake/ZulBinds.cmake): the binds of the libraries\n")
    string(APPEND text "// ${test} links, in layer order.\n")
    if(once OR each)
        list(APPEND headers tests/support/stateReset.h)
        list(REMOVE_DUPLICATES headers)
        list(SORT headers)
        foreach(header IN LISTS headers)
            string(APPEND text "#include \"${header}\"\n")
        endforeach()
        string(APPEND text "\nnamespace\n{\n")
        if(once)
            string(APPEND text "void BindEngineLibraries()\n{\n${once}}\n")
            string(APPEND text "[[maybe_unused]] const bool s_engineBound = zultest::AddBind(&BindEngineLibraries);\n")
        endif()
        if(each)
            string(APPEND text "void BindGameLibraries()\n{\n${each}}\n")
            string(APPEND text
                "[[maybe_unused]] const bool s_gameBound = zultest::AddBindBeforeEachTest(&BindGameLibraries);\n")
        endif()
        string(APPEND text "} // namespace\n")
    endif()
    file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
endfunction()

# Run once, when the whole tree is read: the program's start-up checked, and
# every test binary's source written.
function(zul_binds_finish)
    # A change to either is read again by the next build's configure.
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 "${PROJECT_SOURCE_DIR}/scripts/layers.txt" "${PROJECT_SOURCE_DIR}/app/bindLayers.cpp")
    zul_binds_in_layer_order()
    if(EXISTS "${PROJECT_SOURCE_DIR}/app/bindLayers.cpp")
        # Binds of one place form one entry, in any order among themselves.
        set(expected "")
        set(last "")
        foreach(target IN LISTS bind_order)
            if(bind_place_${target} STREQUAL last)
                list(POP_BACK expected group)
                list(APPEND expected "${group}|bind_${target}")
            else()
                list(APPEND expected bind_${target})
            endif()
            set(last ${bind_place_${target}})
        endforeach()
        zul_binds_compare_calls("${PROJECT_SOURCE_DIR}/app/bindLayers.cpp" "${expected}")
    endif()
    get_property(tests GLOBAL PROPERTY ZUL_BIND_TESTS)
    foreach(test IN LISTS tests)
        zul_binds_write_test(${test})
    endforeach()
endfunction()

function(zul_binds_finish_later)
    get_property(scheduled GLOBAL PROPERTY ZUL_BINDS_SCHEDULED)
    if(NOT scheduled)
        set_property(GLOBAL PROPERTY ZUL_BINDS_SCHEDULED ON)
        cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL zul_binds_finish)
    endif()
endfunction()

# From zul_test: the binary gets its source, written when the tree is read.
function(zul_binds_add_test test)
    cmake_parse_arguments(ARG "NO_BINDS" "" "BIND_SKIP;BIND_PARTS" ${ARGN})
    if(ARG_NO_BINDS)
        return()
    endif()
    set(file "${CMAKE_CURRENT_BINARY_DIR}/${test}_binds.cpp")
    # Outside the batches: its file-local names stay its own.
    set_source_files_properties("${file}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    target_sources(${test} PRIVATE "${file}")
    set_target_properties(${test} PROPERTIES ZUL_BINDS_SOURCE "${file}" ZUL_BIND_SKIP "${ARG_BIND_SKIP}"
                                             ZUL_BIND_PARTS "${ARG_BIND_PARTS}")
    set_property(GLOBAL APPEND PROPERTY ZUL_BIND_TESTS ${test})
    zul_binds_finish_later()
endfunction()
