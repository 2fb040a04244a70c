# The check that a hand-written start-up calls the declared binds, each once
# and in layer order. Read by ZulBinds.cmake at configure time, and run as a
# script on made-up files by the test of the check itself:
#   cmake -DFILE=<source> -DEXPECTED=<bind_a,bind_b...> -P ZulBindCheck.cmake

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    cmake_minimum_required(VERSION 3.25)
endif()

# The bind_<target>() calls of a source, in order (comments left out).
function(zul_binds_read_calls file out)
    file(READ "${file}" text)
    string(REGEX REPLACE "//[^\n]*" "" text "${text}")
    string(REGEX MATCHALL "bind_[A-Za-z0-9_]+[ \t]*\\([ \t]*\\)" found "${text}")
    set(calls "")
    foreach(call IN LISTS found)
        string(REGEX REPLACE "[ \t]*\\(.*" "" call "${call}")
        list(APPEND calls ${call})
    endforeach()
    set(${out} ${calls} PARENT_SCOPE)
endfunction()

# Fails the configure (or the script) unless file calls every bind of
# expected, once each and in its order, and no other bind of a library this
# build has (one not declared with zul_bind).
function(zul_binds_compare_calls file expected)
    zul_binds_read_calls("${file}" calls)
    set(problems "")
    set(ours "")
    foreach(call IN LISTS calls)
        string(REGEX REPLACE "^bind_" "" target "${call}")
        if(call IN_LIST expected)
            list(APPEND ours ${call})
        elseif(TARGET "${target}")
            string(APPEND problems "  ${call}() is called, but ${target} declares no bind (zul_bind)\n")
        endif()
    endforeach()
    foreach(call IN LISTS expected)
        if(NOT call IN_LIST calls)
            string(APPEND problems "  ${call}() is not called\n")
        endif()
    endforeach()
    if(NOT problems AND NOT ours STREQUAL expected)
        list(JOIN expected "(), " order)
        string(APPEND problems "  the binds are not called once each in layer order: ${order}()\n")
    endif()
    if(problems)
        message(FATAL_ERROR "${file} does not bind the layers as declared (scripts/layers.txt, zul_bind):\n"
                            "${problems}")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    string(REPLACE "," ";" EXPECTED "${EXPECTED}")
    zul_binds_compare_calls("${FILE}" "${EXPECTED}")
endif()
