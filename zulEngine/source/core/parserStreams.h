// The stream layer through which the preprocessor reads its files. The
// preprocessor library is linked with its C stream calls renamed to the
// zul_mcpp_* hooks (see CMakeLists.txt); a hook serves streams made here and
// passes any other stream (the standard ones) to the C library. The open hook
// of the engine reads files from the package file system.
#pragma once
#include <cstdio>

#include "zulEngine/source/common/ztypes.h"

struct MCPP_STREAM
{
    FILE* file;
    int notOwned;
    char* memBase;
    char* memCursor;
    char* memEnd;
    long (*seek)(MCPP_STREAM* stream, long offset, int reference);
    size_t (*read)(MCPP_STREAM* stream, void* buffer, size_t size, size_t count);
    char* (*gets)(char* buffer, int size, MCPP_STREAM* stream);
    size_t (*write)(MCPP_STREAM* stream, const void* data, size_t size, size_t count);
    int (*close)(MCPP_STREAM* stream);
    int (*error)(MCPP_STREAM* stream);
};

typedef MCPP_STREAM* (*mcpp_open_hook)(const char* path, const char* mode);
typedef void (*mcpp_close_hook)(void* memBase);

void mcpp_setopencallback(mcpp_open_hook hook);
void mcpp_setclosecallback(mcpp_close_hook hook);
MCPP_STREAM* mcpp_openstream(const char* path, const char* mode);
MCPP_STREAM* mcpp_memstream(char* base, size_t size);
MCPP_STREAM* mcpp_stdinstream();
int mcpp_closestream(MCPP_STREAM* stream);
