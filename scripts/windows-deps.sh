#!/usr/bin/env bash
# Builds the third-party libraries of the Windows target as static mingw-w64
# libraries from Debian source packages and prints the install prefix.
#
#   prefix=$(bash scripts/windows-deps.sh)
#
# The prefix lives outside the clone, in $ZUL_WINDEPS_CACHE (default
# $HOME/.cache/zul-windeps), in a folder named after the hash of this script:
# a second run finds it and returns at once; editing this script rebuilds.
# Sources come through a private apt configuration (own source list, state and
# cache folders), so the machine's own package lists are never touched.
set -euo pipefail

HOST=x86_64-w64-mingw32
CC_BIN=$HOST-gcc-posix
CXX_BIN=$HOST-g++-posix
JOBS=${ZUL_JOBS:-$(nproc)}
CACHE_ROOT=${ZUL_WINDEPS_CACHE:-$HOME/.cache/zul-windeps}
HASH=$(sha256sum "${BASH_SOURCE[0]}" | cut -c1-16)
PREFIX=$CACHE_ROOT/$HASH

if [[ -f $PREFIX/.complete ]]; then
    echo "$PREFIX"
    exit 0
fi

for tool in $CC_BIN $CXX_BIN $HOST-ar $HOST-ranlib nasm dpkg-source cmake make; do
    command -v "$tool" >/dev/null || {
        echo "windows-deps: $tool is missing (scripts/install-deps.sh installs it)" >&2
        exit 1
    }
done

mkdir -p "$CACHE_ROOT"
WORK=$(mktemp -d "$CACHE_ROOT/work.XXXXXX")
trap 'rm -rf "$WORK"; if [[ -L $PREFIX ]]; then rm -f "$PREFIX"; fi' EXIT
STAGE=$WORK/prefix
LOG=$WORK/log
mkdir -p "$STAGE"/{lib/pkgconfig,include,bin} "$LOG"
# The stage is moved to its final place only when complete, but the libraries
# record the prefix they were configured with: build them for the final path.
rm -rf "$PREFIX"
ln -s "$STAGE" "$PREFIX"

say() { echo "windows-deps: [${SECONDS}s] $*" >&2; }
run() { # run NAME command... : output to a log, shown only on failure
    local name=$1
    shift
    if ! "$@" >>"$LOG/$name.log" 2>&1; then
        say "$name failed; last lines of its log:"
        tail -40 "$LOG/$name.log" >&2
        exit 1
    fi
}

# --- sources ---------------------------------------------------------------
say "fetching Debian sources"
APT=$WORK/apt
mkdir -p "$APT"/{lists/partial,archives/partial,parts}
cat >"$APT/sources.list" <<'EOF'
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm-updates main
deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
EOF
APT_OPTS=(
    -o "Dir::Etc::SourceList=$APT/sources.list" -o "Dir::Etc::SourceParts=$APT/parts"
    -o "Dir::State=$APT" -o "Dir::State::Lists=$APT/lists" -o "Dir::State::status=/dev/null"
    -o "Dir::Cache=$APT" -o "Dir::Cache::Archives=$APT/archives"
    -o Debug::NoLocking=1 -o APT::Sandbox::User=root -o APT::Get::Only-Source=1
)
SRC=$WORK/src
mkdir -p "$SRC"
run apt apt-get "${APT_OPTS[@]}" update
# SPIR-V's headers and grammar files are architecture-independent data: its
# Debian package is taken as it is (its source package is not on the mirror).
(cd "$SRC" && run apt apt-get "${APT_OPTS[@]}" -o APT::Get::Only-Source=0 download spirv-headers)
run apt dpkg-deb -x "$SRC"/spirv-headers_*.deb "$WORK/spirv-headers"
(cd "$SRC" && run apt apt-get "${APT_OPTS[@]}" source --download-only \
    zlib libpng1.6 libjpeg-turbo freetype libogg libvorbis libtheora flac \
    libsdl2 libsdl2-mixer angelscript mcpp googletest \
    spirv-cross spirv-tools)
for dsc in "$SRC"/*.dsc; do
    (cd "$SRC" && run unpack dpkg-source --no-check -x "$dsc")
done
src() { find "$SRC" -maxdepth 1 -type d -name "$1-[0-9]*" | head -1; }

# --- toolchain -------------------------------------------------------------
TOOLCHAIN=$WORK/toolchain.cmake
cat >"$TOOLCHAIN" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER $CC_BIN)
set(CMAKE_CXX_COMPILER $CXX_BIN)
set(CMAKE_RC_COMPILER $HOST-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)
set(CMAKE_FIND_ROOT_PATH /usr/$HOST $PREFIX)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
export PKG_CONFIG_LIBDIR=$PREFIX/lib/pkgconfig
export PKG_CONFIG_PATH=
export CCACHE_DISABLE=1

cmake_dep() { # cmake_dep NAME SOURCE_DIR [cmake args...]
    local name=$1 dir=$2
    shift 2
    say "building $name"
    run "$name" cmake -S "$dir" -B "$WORK/build/$name" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" \
        -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@"
    run "$name" cmake --build "$WORK/build/$name" -j "$JOBS"
    run "$name" cmake --install "$WORK/build/$name"
}

# zlib: its CMake project always builds the DLL too; take only the static one.
say "building zlib"
ZDIR=$(src zlib)
run zlib cmake -S "$ZDIR" -B "$WORK/build/zlib" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX"
run zlib cmake --build "$WORK/build/zlib" -j "$JOBS" --target zlibstatic
cp "$WORK/build/zlib/libzlibstatic.a" "$PREFIX/lib/libz.a"
cp "$ZDIR/zlib.h" "$WORK/build/zlib/zconf.h" "$PREFIX/include/"

cmake_dep libpng "$(src libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -Dld-version-script=OFF
cmake_dep libjpeg-turbo "$(src libjpeg-turbo)" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DREQUIRE_SIMD=ON
cmake_dep freetype "$(src freetype)" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON
cmake_dep libogg "$(src libogg)" -DINSTALL_DOCS=OFF
cmake_dep libvorbis "$(src libvorbis)"
cmake_dep flac "$(src flac)" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF \
    -DWITH_FORTIFY_SOURCE=OFF -DWITH_OGG=ON

# libtheora: autotools; the examples and tests need more than we have, so only
# the libraries and headers are built.
say "building libtheora"
TDIR=$(src libtheora)
mkdir -p "$WORK/build/libtheora"
(cd "$WORK/build/libtheora" && run libtheora "$TDIR/configure" --host=$HOST --prefix="$PREFIX" \
    --disable-shared --enable-static --disable-examples --disable-oggtest --disable-vorbistest \
    --disable-sdltest --disable-doc --with-ogg="$PREFIX" \
    CC=$CC_BIN CFLAGS="-O2" OGG_CFLAGS="-I$PREFIX/include" OGG_LIBS="-L$PREFIX/lib -logg")
for sub in lib include; do
    run libtheora make -C "$WORK/build/libtheora/$sub" -j "$JOBS"
    run libtheora make -C "$WORK/build/libtheora/$sub" install
done
run libtheora make -C "$WORK/build/libtheora" install-pkgconfigDATA

cmake_dep sdl2 "$(src libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL2_DISABLE_UNINSTALL=ON
cmake_dep sdl2-mixer "$(src libsdl2-mixer)" -DBUILD_SHARED_LIBS=OFF -DSDL2MIXER_VENDORED=OFF \
    -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_OPUS=OFF \
    -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI_FLUIDSYNTH=OFF -DSDL2MIXER_MP3_MPG123=OFF \
    -DSDL2MIXER_FLAC_LIBFLAC=ON -DSDL2MIXER_FLAC_LIBFLAC_SHARED=OFF \
    -DSDL2MIXER_VORBIS=VORBISFILE -DSDL2MIXER_VORBIS_VORBISFILE_SHARED=OFF \
    -DCMAKE_C_FLAGS="-DFLAC__NO_DLL"

# AngelScript: the library from its CMake project, the add-ons as one static
# library, laid out as Debian lays them out (add-on headers in angelscript/).
ASDIR=$(src angelscript)
cmake_dep angelscript "$ASDIR/angelscript/projects/cmake" -DCMAKE_CXX_FLAGS="-DAS_USE_NAMESPACE"
say "building angelscript-addon"
ADDON=$WORK/build/angelscript-addon
mkdir -p "$ADDON/shim" "$PREFIX/include/angelscript"
# One add-on spells the system header with a capital W, which only matters on
# a case-sensitive file system.
echo '#include <windows.h>' >"$ADDON/shim/Windows.h"
for f in "$ASDIR"/add_on/*/*.cpp; do
    echo "$CXX_BIN -O2 -DAS_USE_NAMESPACE -I$ASDIR/angelscript/include -I$ADDON/shim -c $f -o $ADDON/$(basename "$f" .cpp).o"
done >"$ADDON/cmds"
run angelscript-addon xargs -P "$JOBS" -I{} sh -c {} <"$ADDON/cmds"
run angelscript-addon $HOST-ar rcs "$PREFIX/lib/libangelscript-addon.a" "$ADDON"/*.o
cp "$ASDIR"/add_on/*/*.h "$PREFIX/include/angelscript/"

# mcpp in library mode.
say "building mcpp"
MDIR=$(src mcpp)
mkdir -p "$WORK/build/mcpp"
(cd "$WORK/build/mcpp" && run mcpp "$MDIR/configure" --host=$HOST --prefix="$PREFIX" \
    --enable-mcpplib --disable-shared --enable-static CC=$CC_BIN CFLAGS="-O2")
run mcpp make -C "$WORK/build/mcpp/src" -j "$JOBS"
run mcpp make -C "$WORK/build/mcpp/src" install

# GoogleTest for the test executables.
cmake_dep googletest "$(src googletest)" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF

# spirv-cross: only its C interface over the core, for SPIR-V reflection.
cmake_dep spirv-cross "$(src spirv-cross)" -DSPIRV_CROSS_STATIC=ON -DSPIRV_CROSS_SHARED=OFF \
    -DSPIRV_CROSS_CLI=OFF -DSPIRV_CROSS_ENABLE_TESTS=OFF -DSPIRV_CROSS_ENABLE_GLSL=OFF \
    -DSPIRV_CROSS_ENABLE_HLSL=OFF -DSPIRV_CROSS_ENABLE_MSL=OFF -DSPIRV_CROSS_ENABLE_CPP=OFF \
    -DSPIRV_CROSS_ENABLE_REFLECT=OFF -DSPIRV_CROSS_ENABLE_UTIL=OFF -DSPIRV_CROSS_ENABLE_C_API=ON

# SPIRV-Tools: only its core library (the validator), no optimiser, tools or
# tests; installed by hand, as its install step wants every library.
say "building spirv-tools"
SPVDIR=$(src spirv-tools)
run spirv-tools cmake -S "$SPVDIR" -B "$WORK/build/spirv-tools" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DSPIRV-Headers_SOURCE_DIR="$WORK/spirv-headers/usr" -DSPIRV_SKIP_EXECUTABLES=ON -DSPIRV_SKIP_TESTS=ON \
    -DSPIRV_WERROR=OFF -DSPIRV_TOOLS_BUILD_STATIC=ON -DBUILD_SHARED_LIBS=OFF
run spirv-tools cmake --build "$WORK/build/spirv-tools" -j "$JOBS" --target SPIRV-Tools-static
cp "$WORK/build/spirv-tools/source/libSPIRV-Tools.a" "$PREFIX/lib/"
mkdir -p "$PREFIX/include/spirv-tools"
cp "$SPVDIR"/include/spirv-tools/*.h "$PREFIX/include/spirv-tools/"

touch "$STAGE/.complete"
rm "$PREFIX"
mv "$STAGE" "$PREFIX"
say "done: $PREFIX"
echo "$PREFIX"
