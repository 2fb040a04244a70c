# Third-party libraries, all from Debian packages (Linux) or from the
# cross-built Windows prefix (see scripts/windows-deps.sh, passed through
# cmake/mingw-w64.cmake). Libraries link these targets:
#   Threads::Threads ZLIB::ZLIB PNG::PNG JPEG::JPEG Freetype::Freetype
#   SDL2::SDL2 SDL2_mixer::SDL2_mixer
#   zul::ogg zul::vorbis zul::vorbisfile zul::theoradec zul::flac
#   zul::angelscript (with the add-ons) zul::mcpp
# The optional ones are simply absent when their package is missing.
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
if(ZUL_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
if(ZUL_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()
find_package(SDL2 CONFIG QUIET)
find_package(SDL2_mixer CONFIG QUIET)
find_package(PNG QUIET)
find_package(JPEG QUIET)
find_package(Freetype QUIET)
find_package(PkgConfig QUIET)

if(WIN32)
    # Everything is linked statically: the static SDL targets stand in for
    # the shared ones, and the program keeps its own main().
    if(NOT TARGET SDL2::SDL2 AND TARGET SDL2::SDL2-static)
        add_library(SDL2::SDL2 INTERFACE IMPORTED)
        target_link_libraries(SDL2::SDL2 INTERFACE SDL2::SDL2-static)
    endif()
    if(TARGET SDL2::SDL2)
        get_target_property(zul_sdl_target SDL2::SDL2 ALIASED_TARGET)
        if(NOT zul_sdl_target)
            set(zul_sdl_target SDL2::SDL2)
        endif()
        target_compile_definitions(${zul_sdl_target} INTERFACE SDL_MAIN_HANDLED)
    endif()
    if(NOT TARGET SDL2_mixer::SDL2_mixer AND TARGET SDL2_mixer::SDL2_mixer-static)
        add_library(SDL2_mixer::SDL2_mixer INTERFACE IMPORTED)
        target_link_libraries(SDL2_mixer::SDL2_mixer INTERFACE SDL2_mixer::SDL2_mixer-static)
    endif()
    # Header-only libraries are target-neutral: the Debian packages' headers
    # serve the cross build too, from a private copy (never /usr/include
    # itself, which would shadow the Windows headers).
    set(zul_host_headers "${CMAKE_BINARY_DIR}/zul-host-headers")
    foreach(dir concurrentqueue stb)
        if(EXISTS "/usr/include/${dir}")
            file(COPY "/usr/include/${dir}" DESTINATION "${zul_host_headers}")
        endif()
    endforeach()
    include_directories(SYSTEM "${zul_host_headers}")
    # The static FreeType of the prefix needs its zlib.
    if(TARGET Freetype::Freetype)
        set_property(TARGET Freetype::Freetype APPEND PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
    endif()
endif()

# zul_pkg(<target> <module>): an imported target from a pkg-config module;
# static builds take the module's private dependencies too.
function(zul_pkg target module)
    if(TARGET ${target} OR NOT PKG_CONFIG_FOUND)
        return()
    endif()
    pkg_check_modules(ZULPKG_${module} QUIET ${module})
    if(NOT ZULPKG_${module}_FOUND)
        return()
    endif()
    add_library(${target} INTERFACE IMPORTED GLOBAL)
    target_include_directories(${target} INTERFACE ${ZULPKG_${module}_INCLUDE_DIRS})
    if(WIN32)
        target_link_directories(${target} INTERFACE ${ZULPKG_${module}_STATIC_LIBRARY_DIRS})
        target_link_libraries(${target} INTERFACE ${ZULPKG_${module}_STATIC_LIBRARIES})
        target_compile_options(${target} INTERFACE ${ZULPKG_${module}_STATIC_CFLAGS_OTHER})
    else()
        target_link_libraries(${target} INTERFACE ${ZULPKG_${module}_LINK_LIBRARIES})
        target_compile_options(${target} INTERFACE ${ZULPKG_${module}_CFLAGS_OTHER})
    endif()
endfunction()

zul_pkg(zul::ogg ogg)
zul_pkg(zul::vorbis vorbis)
zul_pkg(zul::vorbisfile vorbisfile)
zul_pkg(zul::theoradec theoradec)
zul_pkg(zul::theoraenc theoraenc)
zul_pkg(zul::vorbisenc vorbisenc)
zul_pkg(zul::flac flac)
if(WIN32 AND TARGET zul::flac)
    # The static libFLAC must not be declared as imported from a DLL.
    target_compile_definitions(zul::flac INTERFACE FLAC__NO_DLL)
endif()
# The static mixer and codecs name their dependencies by bare name (-lFLAC,
# -logg...): every program finds them in the prefix's library folder.
# The codec targets follow the mixer so that the static libraries come in
# dependency order.
if(WIN32 AND ZUL_WINDEPS_PREFIX)
    link_directories("${ZUL_WINDEPS_PREFIX}/lib")
endif()
if(WIN32 AND TARGET SDL2_mixer::SDL2_mixer)
    foreach(codec zul::flac zul::vorbisfile zul::vorbis zul::ogg)
        if(TARGET ${codec})
            set_property(TARGET SDL2_mixer::SDL2_mixer APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${codec})
        endif()
    endforeach()
endif()

# AngelScript (native calling conventions) and its add-ons.
find_library(ZUL_ANGELSCRIPT_LIB angelscript)
find_library(ZUL_ANGELSCRIPT_ADDON_LIB angelscript-addon)
find_path(ZUL_ANGELSCRIPT_INCLUDE angelscript.h)
find_path(ZUL_ANGELSCRIPT_ADDON_INCLUDE scriptbuilder.h PATH_SUFFIXES angelscript)
if(ZUL_ANGELSCRIPT_LIB AND ZUL_ANGELSCRIPT_ADDON_LIB AND ZUL_ANGELSCRIPT_INCLUDE AND ZUL_ANGELSCRIPT_ADDON_INCLUDE)
    add_library(zul::angelscript INTERFACE IMPORTED GLOBAL)
    target_include_directories(zul::angelscript INTERFACE ${ZUL_ANGELSCRIPT_INCLUDE} ${ZUL_ANGELSCRIPT_ADDON_INCLUDE})
    target_link_libraries(zul::angelscript INTERFACE ${ZUL_ANGELSCRIPT_ADDON_LIB} ${ZUL_ANGELSCRIPT_LIB} Threads::Threads)
    target_compile_definitions(zul::angelscript INTERFACE AS_USE_NAMESPACE)
endif()

# mcpp in library mode.
find_library(ZUL_MCPP_LIB NAMES libmcpp.a mcpp)
find_path(ZUL_MCPP_INCLUDE mcpp_lib.h)
if(ZUL_MCPP_LIB AND ZUL_MCPP_INCLUDE)
    add_library(zul::mcpp INTERFACE IMPORTED GLOBAL)
    target_include_directories(zul::mcpp INTERFACE ${ZUL_MCPP_INCLUDE})
    target_link_libraries(zul::mcpp INTERFACE ${ZUL_MCPP_LIB})
endif()
