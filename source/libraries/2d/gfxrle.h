// The run-length code stream as a sequence of operations, for the unpacker
// and the in-place drawers. Internal to the 2D library.
#pragma once
#include "zulEngine/source/common/ztypes.h"

enum RleKind
{
    RLE_RUN,
    RLE_LITERAL,
    RLE_SKIP,
    RLE_END
};

struct RleOp
{
    RleKind kind;
    i32 count;
    u8 value;       // runs
    const u8* data; // literals
};

struct RleReader
{
    const u8* p;
    const u8* end; // null: unbounded
};

// False at a truncated stream.
bool rle_next(RleReader* r, RleOp* op);
