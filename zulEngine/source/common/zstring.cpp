/*
 * Implements an owning string on a heap buffer, together with bounded printf helpers, UTF-8
 * decoding and the string hash. Text enters mostly through Assign and Append, which copy a source
 * that lies in the string's own buffer before they grow it. Editing methods work in place and keep
 * the length and the terminator in step. UTF-8 conversion first decodes the whole text into 32-bit
 * code points and then maps each to one byte. A moved-from string has no buffer at all, so code
 * that reads the text pointer has to allow for null.
 */
#include "zulEngine/source/common/zstring.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/zassert.h"

namespace
{
// Smallest multiple of 32 that holds n characters and the terminator.
u64 BufferFor(u64 n)
{
    // 31 characters fit in 32 bytes, while 32 already need 64 because of the terminator.
    return (n | 31) + 1;
}

char* NewBuffer(u64 size)
{
    return new char[size]();
}

char LowerC(char c)
{
    // tolower is undefined for negative values other than EOF, so bytes above 0x7F go through
    // unsigned char first.
    return char(std::tolower(static_cast<unsigned char>(c)));
}

bool EqualNoCase(const char* a, const char* b, u64 n)
{
    for (u64 i = 0; i < n; ++i)
    {
        if (LowerC(a[i]) != LowerC(b[i]))
            return false;
        // Both characters are equal here, so a 0 means both texts ended before n.
        if (a[i] == 0)
            return true;
    }
    return true;
}

// Windows-1252 bytes 0x80..0x9F by code point, ascending.
struct CP1252Entry
{
    u32 codePoint;
    u8 byte;
};
const CP1252Entry kCP1252[27] = {
    {0x0152, 0x8C}, {0x0153, 0x9C}, {0x0160, 0x8A}, {0x0161, 0x9A}, {0x0178, 0x9F}, {0x017D, 0x8E},
    {0x017E, 0x9E}, {0x0192, 0x83}, {0x02C6, 0x88}, {0x02DC, 0x98}, {0x2013, 0x96}, {0x2014, 0x97},
    {0x2018, 0x91}, {0x2019, 0x92}, {0x201A, 0x82}, {0x201C, 0x93}, {0x201D, 0x94}, {0x201E, 0x84},
    {0x2020, 0x86}, {0x2021, 0x87}, {0x2022, 0x95}, {0x2026, 0x85}, {0x2030, 0x89}, {0x2039, 0x8B},
    {0x203A, 0x9B}, {0x20AC, 0x80}, {0x2122, 0x99},
};

// One set of scratch buffers per thread, so formatting on the game thread
// never overwrites a message another thread is still printing.
thread_local char t_formatTemp[4][1024];
thread_local unsigned t_formatTempNext = 0;
} // namespace

void zulStr::InitEmpty()
{
    m_pText = NewBuffer(32);
    m_dwLength = 0;
    m_dwBufferSize = 32;
}

zulStr::zulStr()
{
    InitEmpty();
}

zulStr::zulStr(const char* text)
{
    // Assign reads the buffer pointer and size, so they must be set before it runs. A null text
    // stays an empty string with a buffer.
    InitEmpty();
    if (text)
        Assign(text, std::strlen(text));
}

zulStr::zulStr(const zulStr& other)
{
    InitEmpty();
    Assign(other.m_pText, other.m_dwLength);
}

zulStr::zulStr(zulStr&& other) noexcept
    : m_pText(other.m_pText), m_dwLength(other.m_dwLength), m_dwBufferSize(other.m_dwBufferSize)
{
    // The source must give up its pointer, or both destructors would free it. Its CStr() returns
    // null until an assignment or append allocates again.
    other.m_pText = nullptr;
    other.m_dwLength = 0;
    other.m_dwBufferSize = 0;
}

zulStr::~zulStr()
{
    delete[] m_pText;
    m_pText = nullptr;
    m_dwLength = 0;
    m_dwBufferSize = 0;
}

zulStr& zulStr::Assign(const char* text, u64 count)
{
    if (!text)
        text = "";
    // The source may live in our own buffer, which growing would free.
    char* copy = nullptr;
    if (m_pText && text >= m_pText && text < m_pText + m_dwBufferSize)
    {
        copy = new char[count + 1]();
        std::strncpy(copy, text, count);
        text = copy;
    }
    // The buffer only ever grows here; a shorter text keeps the larger one.
    if (m_dwBufferSize < count + 1)
    {
        char* buffer = NewBuffer(BufferFor(count));
        delete[] m_pText;
        m_pText = buffer;
        m_dwBufferSize = BufferFor(count);
    }
    // strncpy stops at a 0 in the source and pads with zeros, yet the length becomes count, so
    // count should not exceed the text's real length.
    std::strncpy(m_pText, text, count);
    m_pText[count] = 0;
    m_dwLength = count;
    delete[] copy;
    return *this;
}

zulStr& zulStr::operator=(const zulStr& other)
{
    // Equal pointers mean self-assignment or two strings without a buffer; neither needs work.
    if (m_pText == other.m_pText)
        return *this;
    return Assign(other.m_pText, other.m_dwLength);
}

zulStr& zulStr::operator=(zulStr&& other) noexcept
{
    // Without this check a self-move would free the buffer and then keep the dangling pointer.
    if (m_pText == other.m_pText)
        return *this;
    delete[] m_pText;
    m_pText = other.m_pText;
    m_dwLength = other.m_dwLength;
    m_dwBufferSize = other.m_dwBufferSize;
    other.m_pText = nullptr;
    other.m_dwLength = 0;
    other.m_dwBufferSize = 0;
    return *this;
}

zulStr& zulStr::operator=(const char* text)
{
    // Null empties the text but keeps the buffer for reuse.
    if (!text)
    {
        if (m_pText)
            std::memset(m_pText, 0, m_dwBufferSize);
        m_dwLength = 0;
        return *this;
    }
    return Assign(text, std::strlen(text));
}

char& zulStr::operator[](u64 index)
{
    // The local's name becomes part of the condition text that the assertion passes on.
    const u64 length = m_dwLength;
    zulAssert(index < length);
    // If execution continues after the assertion, an index between the length and the buffer size
    // still reads inside the allocation; only one beyond it reaches the fault call.
    if (index >= m_dwBufferSize)
        zul::ContainerIndexFault();
    return m_pText[index];
}

const char& zulStr::operator[](u64 index) const
{
    const u64 length = m_dwLength;
    zulAssert(index < length);
    if (index >= m_dwBufferSize)
        zul::ContainerIndexFault();
    return m_pText[index];
}

zulStr& zulStr::Append(const char* text, u64 count)
{
    if (!text || count == 0)
        return *this;
    char* copy = nullptr;
    // Resize below frees the old buffer, so s.Append(s.CStr(), n) would otherwise read freed
    // memory.
    if (m_pText && text >= m_pText && text < m_pText + m_dwBufferSize)
    {
        copy = new char[count];
        std::memcpy(copy, text, count);
        text = copy;
    }
    // The extra 1 is the terminator: length 30 plus 5 characters asks for 36 bytes and gets 64.
    if (m_dwBufferSize < m_dwLength + count + 1)
        Resize(m_dwLength + count + 1, true);
    std::memcpy(m_pText + m_dwLength, text, count);
    m_dwLength += count;
    m_pText[m_dwLength] = 0;
    delete[] copy;
    return *this;
}

zulStr& zulStr::operator+=(const char* text)
{
    return text ? Append(text, std::strlen(text)) : *this;
}

zulStr zulStr::operator+(const zulStr& other) const
{
    zulStr result(*this);
    result.Append(other.m_pText, other.m_dwLength);
    return result;
}

zulStr zulStr::operator+(const char* text) const
{
    zulStr result(*this);
    result += text;
    return result;
}

zulStr zulStr::operator+(bool value) const
{
    return *this + (value ? "true" : "false");
}

zulStr zulStr::operator+(int value) const
{
    char scratch[64];
    std::snprintf(scratch, sizeof(scratch), "%i", value);
    return *this + scratch;
}

zulStr zulStr::operator+(float value) const
{
    char scratch[64];
    // The largest float prints 39 digits, a point and six decimals, so 64 bytes are enough even
    // with a sign. 1.5 becomes "1.500000".
    std::snprintf(scratch, sizeof(scratch), "%f", double(value));
    return *this + scratch;
}

zulStr operator+(const char* text, const zulStr& str)
{
    zulStr result(text);
    result.Append(str.m_pText, str.m_dwLength);
    return result;
}

void zulStr::Resize(u64 n, bool keep)
{
    if (n == 0)
        return;
    // Here n counts bytes including the terminator, unlike in BufferFor: 32 stays 32 and 33
    // becomes 64.
    const u64 size = (n + 31) & ~u64(31);
    char* buffer = NewBuffer(size);
    u64 length = 0;
    if (keep && m_pText)
    {
        // The smaller of the two sizes bounds the copy, so neither buffer is overrun. The length
        // is then measured again, which drops anything after an embedded 0.
        std::strncpy(buffer, m_pText, n < m_dwBufferSize ? n : m_dwBufferSize);
        buffer[size - 1] = 0;
        length = std::strlen(buffer);
    }
    delete[] m_pText;
    m_pText = buffer;
    m_dwBufferSize = size;
    m_dwLength = length;
}

bool zulStr::operator==(const zulStr& other) const
{
    // The length test comes first so that memcmp never sees the null pointer of a moved-from
    // string.
    return m_dwLength == other.m_dwLength &&
           (m_dwLength == 0 || std::memcmp(m_pText, other.m_pText, m_dwLength) == 0);
}

bool zulStr::operator==(const char* text) const
{
    return std::strcmp(m_pText ? m_pText : "", text ? text : "") == 0;
}

i64 zulStr::IndexOf(const char* text) const
{
    // An empty search text gives -1, although strstr would report a match at the start. The length
    // check also keeps a null buffer away from strstr.
    if (m_dwLength == 0 || !text || !*text)
        return -1;
    const char* found = std::strstr(m_pText, text);
    return found ? i64(found - m_pText) : -1;
}

bool zulStr::ContainsNoCase(const zulStr& other) const
{
    if (other.m_dwLength > m_dwLength)
        return false;
    // An empty text counts as contained in every string, the opposite of IndexOf.
    if (other.m_dwLength == 0)
        return true;
    for (u64 i = 0; i + other.m_dwLength <= m_dwLength; ++i)
    {
        if (EqualNoCase(m_pText + i, other.m_pText, other.m_dwLength))
            return true;
    }
    return false;
}

bool zulStr::CompareCase(const char* a, const char* b)
{
    if (!a)
        a = "";
    if (!b)
        b = "";
    for (;; ++a, ++b)
    {
        // The difference is tested before the end, so when one text is shorter its terminator
        // differs from the other's character and the loop stops there.
        if (LowerC(*a) != LowerC(*b))
            return true;
        if (*a == 0)
            return false;
    }
}

zulStr zulStr::Substr(u64 index, u64 count) const
{
    zulStr result;
    if (m_dwLength == 0 || index >= m_dwLength)
        return result;
    // Comparing with the remaining length avoids overflow of index + count, so a huge count simply
    // means the rest of the text.
    if (count > m_dwLength - index)
        count = m_dwLength - index;
    result.Assign(m_pText + index, count);
    return result;
}

zulStr& zulStr::Insert(const char* text, u64 position)
{
    // Past the end there is nothing to insert before, also in an empty string.
    if (!text || position > m_dwLength)
        return *this;
    // Copies first: the text may point into this string.
    const zulStr inserted(text);
    // The string is cut at position and rebuilt from the two copies: "cd" into "abef" at 2 saves
    // "ef", shortens the text to "ab", then appends "cd" and "ef".
    const zulStr tail = Substr(position, m_dwLength - position);
    std::memset(m_pText + position, 0, m_dwLength - position);
    m_dwLength = position;
    Append(inserted.m_pText, inserted.m_dwLength);
    Append(tail.m_pText, tail.m_dwLength);
    return *this;
}

zulStr& zulStr::Remove(u64 position, i64 count)
{
    if (position >= m_dwLength)
        return *this;
    const u64 available = m_dwLength - position;
    const u64 n = (count < 0 || u64(count) > available) ? available : u64(count);
    // Source and target may overlap, hence memmove. Removing 2 at position 1 from "abcdef" moves
    // "def" down and clears the last two bytes, leaving "adef".
    std::memmove(m_pText + position, m_pText + position + n, available - n);
    std::memset(m_pText + m_dwLength - n, 0, n);
    m_dwLength -= n;
    return *this;
}

zulStr& zulStr::TrimRight()
{
    // Only spaces and tabs are trimmed; a line break at the end stops the loop.
    while (m_dwLength > 0 && (m_pText[m_dwLength - 1] == ' ' || m_pText[m_dwLength - 1] == '\t'))
        m_pText[--m_dwLength] = 0;
    return *this;
}

zulStr& zulStr::ToLower()
{
    for (u64 i = 0; i < m_dwLength; ++i)
    {
        // Only ASCII letters change, so the bytes of multi-byte UTF-8 characters stay intact.
        if (m_pText[i] >= 'A' && m_pText[i] <= 'Z')
            m_pText[i] = char(m_pText[i] - 'A' + 'a');
    }
    return *this;
}

// Turns slashes into backslashes, drops trailing ones and collapses runs, so "a//b/" becomes
// "a\b". A text made only of slashes ends up empty.
zulStr& zulStr::NormalizeSlashes()
{
    u64 length = m_dwLength;
    for (u64 i = 0; i < length; ++i)
    {
        if (m_pText[i] == '/')
            m_pText[i] = '\\';
    }
    while (length > 0 && m_pText[length - 1] == '\\')
        m_pText[--length] = 0;
    u64 out = 0;
    // out never passes i, so the text can be compacted in place without overwriting characters not
    // yet read.
    for (u64 i = 0; i < length; ++i)
    {
        if (m_pText[i] == '\\' && out > 0 && m_pText[out - 1] == '\\')
            continue;
        m_pText[out++] = m_pText[i];
    }
    // m_dwLength still holds the original length here, so everything behind the shortened text is
    // cleared.
    std::memset(m_pText + out, 0, m_dwLength - out);
    m_dwLength = out;
    return *this;
}

zulStr& zulStr::StripPath()
{
    // The decrement inside the test lets an unsigned index reach 0 and still end the loop.
    for (u64 i = m_dwLength; i-- > 0;)
    {
        if (m_pText[i] == '/' || m_pText[i] == '\\')
        {
            // For "maps/a.map" the separator is at 4 and the length is 10, so 5 characters remain:
            // "a.map". A trailing separator leaves an empty string.
            const u64 keep = m_dwLength - i - 1;
            std::memmove(m_pText, m_pText + i + 1, keep);
            std::memset(m_pText + keep, 0, m_dwLength - keep);
            m_dwLength = keep;
            break;
        }
    }
    return *this;
}

zulStr& zulStr::StripExtension()
{
    for (u64 i = m_dwLength; i-- > 0;)
    {
        // Only the last dot counts: "a.map.bak" becomes "a.map".
        if (m_pText[i] == '.')
        {
            std::memset(m_pText + i, 0, m_dwLength - i);
            m_dwLength = i;
            break;
        }
    }
    return *this;
}

zulStr& zulStr::StripFileName()
{
    // A text without any dot is taken to have no file name and stays as it is: "maps/e1" is
    // unchanged, while "maps/e1.map" becomes "maps/".
    if (m_dwLength == 0 || !std::strchr(m_pText, '.'))
        return *this;
    for (u64 i = m_dwLength; i-- > 0;)
    {
        if (m_pText[i] == '/' || m_pText[i] == '\\')
        {
            std::memset(m_pText + i + 1, 0, m_dwLength - i - 1);
            m_dwLength = i + 1;
            break;
        }
    }
    return *this;
}

void zulStr::Split(zulStrArray& out, char delimiter) const
{
    SplitCString(m_pText, out, delimiter);
}

namespace
{
// The pieces of the text between the characters that isDelimiter picks, and
// the rest after the last; nothing for a text without one. An empty piece
// is kept only with keepEmpty.
template <class IsDelimiter>
void SplitWhere(const char* text, u64 length, zulStrArray& out, bool keepEmpty, IsDelimiter isDelimiter)
{
    u64 start = 0;
    bool found = false;
    for (u64 i = 0; i < length; ++i)
    {
        if (isDelimiter(text[i]))
        {
            if (keepEmpty || i > start)
            {
                zulStr piece;
                piece.Assign(text + start, i - start);
                out.Add(piece);
            }
            start = i + 1;
            found = true;
        }
    }
    // "a,,b" split at commas with keepEmpty gives "a", "" and "b", but "a," gives only "a",
    // because an empty rest is dropped. The rest is read up to its terminator, not by length.
    if (found && start < length)
        out.Add(zulStr(text + start));
}
} // namespace

void zulStr::SplitCString(const char* text, zulStrArray& out, char delimiter)
{
    if (!text || !*text)
        return;
    SplitWhere(text, std::strlen(text), out, true, [delimiter](char c) { return c == delimiter; });
}

void zulStr::SplitByString(zulStrArray& out, const char* delimiters) const
{
    if (!delimiters || !*delimiters || m_dwLength == 0)
        return;
    // Each character of delimiters separates on its own; the string is not matched as a whole.
    SplitWhere(m_pText, m_dwLength, out, false,
               [delimiters](char c) { return std::strchr(delimiters, c) != nullptr; });
}

bool zulStr::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list measure;
    // The measuring pass uses up its argument list, so it gets a copy and the real pass keeps
    // args.
    va_copy(measure, args);
    const int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n < 0)
    {
        va_end(args);
        return false;
    }
    const u64 size = BufferFor(u64(n));
    char* buffer = NewBuffer(size);
    const int written = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    if (written < 0)
    {
        delete[] buffer;
        return false;
    }
    // The old buffer is freed only after the output is written, so an argument may point into this
    // string, as in s.Format("%s!", s.CStr()).
    delete[] m_pText;
    m_pText = buffer;
    m_dwBufferSize = size;
    m_dwLength = u64(written);
    return true;
}

int zulStr::VSNPrintf(char* buffer, std::size_t size, const char* format, va_list args)
{
    if (!buffer || size == 0)
        return 0;
    const int n = std::vsnprintf(buffer, size, format, args);
    // Returns the characters kept, not the length needed: ten characters into 8 bytes leave seven
    // and return 7. A formatting error empties the text and also returns size - 1.
    if (n < 0 || std::size_t(n) >= size)
    {
        if (n < 0)
            buffer[0] = 0;
        buffer[size - 1] = 0;
        return int(size - 1);
    }
    return n;
}

int zulStr::SNPrintf(char* buffer, std::size_t size, const char* format, ...)
{
    if (size == 0)
        return 0;
    va_list args;
    va_start(args, format);
    const int n = VSNPrintf(buffer, size, format, args);
    va_end(args);
    return n;
}

void zulStr::CopyToBuffer(char (&dest)[1024], const char* source)
{
    CopyToBuffer(dest, sizeof(dest), source);
}

void zulStr::CopyToBuffer(char* sDest, std::size_t size, const char* source)
{
    zulAssert(sDest);
    // Still needed after the assertion, which may let execution continue.
    if (!sDest || size == 0)
        return;
    if (!source)
        source = "";
    // strncpy also fills the rest of the buffer with zeros, so the full size must be writable.
    std::strncpy(sDest, source, size - 1);
    sDest[size - 1] = 0;
}

zulUTF8Sequence zulDecodeUTF8(const char* text)
{
    const u8 lead = u8(text[0]);
    // The lead's count of leading one bits gives the length.
    i32 length = 0;
    if (lead < 0x80)
        length = 1;
    else if ((lead & 0xE0) == 0xC0)
        length = 2;
    else if ((lead & 0xF0) == 0xE0)
        length = 3;
    else if ((lead & 0xF8) == 0xF0)
        length = 4;
    else if ((lead & 0xFC) == 0xF8)
        length = 5;
    else if ((lead & 0xFE) == 0xFC)
        length = 6;
    zulUTF8Sequence s = {lead, length, 1, length != 0};
    if (length <= 1)
        return s;
    static const u8 kPayload[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    // The mask for this length strips the marker bits from the lead. For E2 82 AC it leaves 2, and
    // the loop then builds 0x82 and finally 0x20AC.
    s.code = lead & kPayload[length];
    // Stopping at a 0 byte keeps the read inside the text; read then stays below length, which
    // marks the sequence as cut short.
    for (; s.read < length && text[s.read] != 0; ++s.read)
    {
        const u8 next = u8(text[s.read]);
        s.well_formed = s.well_formed && (next & 0xC0) == 0x80;
        s.code = (s.code << 6) | (next & 0x3F);
    }
    s.well_formed = s.well_formed && s.read == length;
    return s;
}

u32 zulStr::DecodeUTF8(const char* text, u64& index)
{
    // A sequence cut short by the terminator is refused like a bad lead,
    // so nothing past the text is read.
    const zulUTF8Sequence s = zulDecodeUTF8(text + index);
    if (s.length == 0 || s.read < s.length)
        return 0;
    // Stays on the last byte so that the ++i of a caller's loop moves to the next sequence.
    // well_formed is not checked, so a bad byte after the lead still yields a code.
    index += u64(s.length - 1);
    return s.code;
}

zulStr zulStr::UTF8ToCP1252(const char* text)
{
    zulStr result;
    zulUTF32String decoded(text);
    if (decoded.Size() == 0)
        return result;
    // Size() includes the closing 0, so the last slot is skipped.
    for (u64 i = 0; i + 1 < decoded.Size(); ++i)
    {
        const u32 c = decoded[i];
        char out = '?';
        // These ranges have the same value in both encodings. Code points without a counterpart
        // become '?', and a byte order mark is dropped.
        if ((c >= 0x01 && c <= 0x7F) || (c >= 0xA0 && c <= 0xFF))
            out = char(c);
        else if (c == 0xFEFF)
            continue;
        else if (c >= 0x0152 && c <= 0x2122)
        {
            for (const CP1252Entry& e : kCP1252)
            {
                if (e.codePoint == c)
                {
                    out = char(e.byte);
                    break;
                }
                // The table is ascending, so no later entry can match.
                if (e.codePoint > c)
                    break;
            }
        }
        result.Append(&out, 1);
    }
    return result;
}

// "ab" gives 97 * 65599 + 98 = 6363201, and larger values wrap at 32 bits. The cast keeps the
// result independent of the platform's char sign: 0xE9 adds -23. The overload with a length must
// give the same value, because maps store with one and look up with the other.
u32 zulStr::Hash(const char* text)
{
    u32 h = 0;
    if (text)
    {
        for (; *text; ++text)
            h = h * 65599u + u32(i32(static_cast<signed char>(*text)));
    }
    return h;
}

u32 zulStr::Hash(const char* text, u64 length)
{
    u32 h = 0;
    for (u64 i = 0; text && i < length; ++i)
        h = h * 65599u + u32(i32(static_cast<signed char>(text[i])));
    return h;
}

zulUTF32String::zulUTF32String(const char* utf8)
{
    if (!utf8)
        return;
    // Count whole sequences; a sequence cut short by the end of the text
    // ends the count, and the characters before it are kept.
    u64 count = 0;
    u64 bytes = 0;
    while (utf8[bytes])
    {
        const zulUTF8Sequence s = zulDecodeUTF8(utf8 + bytes);
        // A byte that starts no sequence rejects the whole text, leaving no buffer and size 0.
        if (s.length == 0)
            return;
        if (s.read < s.length)
            break;
        bytes += u64(s.length);
        ++count;
    }
    // One more slot for the closing 0, so an empty text has size 1, not 0.
    ++count;
    m_pBuffer = static_cast<u32*>(std::calloc(count, sizeof(u32)));
    if (!m_pBuffer)
        return;
    u64 slot = 0;
    // bytes covers only the whole sequences counted above, so this pass fills at most count - 1
    // slots.
    for (u64 i = 0; i < bytes; ++i)
    {
        const u32 c = zulStr::DecodeUTF8(utf8, i);
        // An overlong form such as C0 80 passes the count but decodes to 0, and that discards the
        // entire result.
        if (c == 0)
        {
            std::free(m_pBuffer);
            m_pBuffer = nullptr;
            return;
        }
        m_pBuffer[slot++] = c;
    }
    m_pBuffer[slot] = 0;
    m_size = count;
}

zulUTF32String::~zulUTF32String()
{
    std::free(m_pBuffer);
}

u32 zulUTF32String::operator[](u64 idx) const
{
    zulAssert(m_pBuffer != nullptr);
    zulAssert(idx < m_size);
    // Gives 0 for a bad index when execution goes on after the assertions.
    if (!m_pBuffer || idx >= m_size)
        return 0;
    return m_pBuffer[idx];
}

const char* zul::FormatTemp(const char* format, ...)
{
    char* buffer = t_formatTemp[t_formatTempNext];
    // The slot advances before formatting, so results of the last three calls can be passed as
    // arguments; the fifth call reuses the first buffer.
    t_formatTempNext = (t_formatTempNext + 1) % 4;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, 1024, format, args);
    va_end(args);
    if (n < 0)
        buffer[0] = 0;
    buffer[1023] = 0;
    return buffer;
}
