// Conversion of loaded items into their in-memory form. Items are kept as
// stored; the text, bitmap and font conversions plug in here.
#include <cstring>

#include "source/libraries/res/res.h"

i32 res_convert_item(const ResDesc*, u8* dest, const u8* source, i32 length, i32, i32)
{
    if (length <= 0)
        return 0;
    if (dest)
        std::memcpy(dest, source, (size_t)length);
    return length;
}
