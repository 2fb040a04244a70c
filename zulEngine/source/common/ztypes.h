// Fixed-width names used across the engine and the classic code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The format checks of the C library's printf family: mingw's C99 functions
// (the ones its C++ library selects, named by its stdio.h), which plain
// "printf" does not describe there (it names Microsoft's).
#ifdef __MINGW_PRINTF_FORMAT
#define ZUL_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define ZUL_PRINTF_FORMAT printf
#endif

typedef std::int8_t i8;
typedef std::uint8_t u8;
typedef std::int16_t i16;
typedef std::uint16_t u16;
typedef std::int32_t i32;
typedef std::uint32_t u32;
typedef std::int64_t i64;
typedef std::uint64_t u64;
typedef float f32;
typedef double f64;
