// zulStr: the engine's one string type, plus the printf helpers that sit
// next to it.
//
// A zulStr always owns a zero-filled heap buffer whose size is a multiple of
// 32 bytes (no inline storage, growth in 32-byte steps, no doubling). It is
// the key type of the string-keyed maps and fills zulArray<zulStr> when text
// is split. The same module carries:
//   - zul::FormatTemp: printf into one of four rotating 1024-byte scratch
//     buffers (one set per thread); a result stays valid for four calls.
//   - bounded formatters (SNPrintf, VSNPrintf, CopyToBuffer) into caller
//     buffers, always terminated;
//   - UTF-8 decoding (zulDecodeUTF8, the one decoder every layer calls;
//     DecodeUTF8, zulUTF32String) and UTF-8 to Windows-1252;
//   - the string hash h = h * 65599 + c (c a signed char) used by the maps.
//
// Usage: zulStr s("maps/"); s += name; s.StripExtension();
//        Printf("%s", zul::FormatTemp("%s/%s", a, b));
#pragma once
#include <cstdarg>
#include <cstddef>

#include "zulEngine/source/common/ztypes.h"

class zulHeapAllocator;

// One UTF-8 sequence read at text. The code point is the lead byte's payload
// followed by six bits of each byte read after it, whether or not that byte
// is a continuation byte; callers that must refuse such a sequence check
// well_formed. Reading never passes the text's terminating 0.
struct zulUTF8Sequence
{
    u32 code;
    // The bytes the lead announces: 1 to 6 (the old 5- and 6-byte forms
    // included), 0 for a byte that starts no sequence (10xxxxxx, 0xFE, 0xFF).
    i32 length;
    // The bytes read, lead included: length, or fewer when a 0 byte cut the
    // sequence short; 1 for a byte that starts no sequence (code is that byte).
    i32 read;
    // length != 0, read == length and every byte after the lead is 10xxxxxx.
    bool well_formed;
};
zulUTF8Sequence zulDecodeUTF8(const char* text);
template <class T, class Alloc> class zulArray;
class zulStr;

typedef zulArray<zulStr, zulHeapAllocator> zulStrArray;

class zulStr
{
public:
    zulStr();
    zulStr(const char* text);
    zulStr(const zulStr& other);
    zulStr(zulStr&& other) noexcept;
    ~zulStr();

    zulStr& Assign(const char* text, u64 count);
    zulStr& operator=(const zulStr& other);
    zulStr& operator=(zulStr&& other) noexcept;
    zulStr& operator=(const char* text);

    const char* CStr() const { return m_pText; }
    u64 Length() const { return m_dwLength; }
    u64 BufferSize() const { return m_dwBufferSize; }
    bool IsEmpty() const { return m_dwLength == 0; }

    // Asserts "index < length".
    char& operator[](u64 index);
    const char& operator[](u64 index) const;

    zulStr& Append(const char* text, u64 count);
    zulStr& operator+=(const char* text);
    zulStr& operator+=(const zulStr& other) { return Append(other.m_pText, other.m_dwLength); }
    zulStr operator+(const zulStr& other) const;
    zulStr operator+(const char* text) const;
    zulStr operator+(bool value) const;
    zulStr operator+(int value) const;
    zulStr operator+(float value) const;
    friend zulStr operator+(const char* text, const zulStr& str);

    // A new zeroed buffer of n rounded up to 32 bytes (n = 0: nothing);
    // with keep the text survives, cut to fit.
    void Resize(u64 n, bool keep);

    // Byte-exact comparison of the texts.
    bool operator==(const zulStr& other) const;
    bool operator==(const char* text) const;
    bool operator!=(const zulStr& other) const { return !(*this == other); }
    bool operator!=(const char* text) const { return !(*this == text); }

    i64 IndexOf(const char* text) const;
    bool ContainsNoCase(const zulStr& other) const;
    // True when a and b differ ignoring case (false when equal).
    static bool CompareCase(const char* a, const char* b);

    zulStr Substr(u64 index, u64 count) const;
    zulStr& Insert(const char* text, u64 position);
    // count -1 removes everything from position on.
    zulStr& Remove(u64 position, i64 count);
    zulStr& TrimRight();
    zulStr& ToLower();
    zulStr& NormalizeSlashes();
    zulStr& StripPath();
    zulStr& StripExtension();
    zulStr& StripFileName();

    void Split(zulStrArray& out, char delimiter) const;
    static void SplitCString(const char* text, zulStrArray& out, char delimiter);
    void SplitByString(zulStrArray& out, const char* delimiters) const;

    // Returns false (string unchanged) on a formatting error.
    bool Format(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(ZUL_PRINTF_FORMAT, 2, 3)))
#endif
        ;
    static int VSNPrintf(char* buffer, std::size_t size, const char* format, va_list args);
    static int SNPrintf(char* buffer, std::size_t size, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(ZUL_PRINTF_FORMAT, 3, 4)))
#endif
        ;
    // At most 1023 characters into a 1024-byte buffer, always terminated.
    static void CopyToBuffer(char (&dest)[1024], const char* source);
    // At most size - 1 characters; asserts "sDest".
    static void CopyToBuffer(char* dest, std::size_t size, const char* source);

    // Decodes the sequence starting at index; leaves index on its last byte.
    // An invalid lead byte, or a sequence the terminator cuts short, returns
    // 0 and leaves index alone.
    static u32 DecodeUTF8(const char* text, u64& index);
    static zulStr UTF8ToCP1252(const char* text);

    // h = h * 65599 + c over the bytes, each taken as a signed char.
    static u32 Hash(const char* text);
    static u32 Hash(const char* text, u64 length);
    u32 Hash() const
    {
        return Hash(m_pText, m_dwLength);
    }

private:
    void InitEmpty();
    void Grow(u64 count, bool keep);

    char* m_pText;
    u64 m_dwLength;
    u64 m_dwBufferSize;
};

// A UTF-8 text decoded into 32-bit code points followed by a 0. Invalid
// UTF-8 gives an empty result (no buffer, size 0).
class zulUTF32String
{
public:
    explicit zulUTF32String(const char* utf8);
    ~zulUTF32String();
    zulUTF32String(const zulUTF32String&) = delete;
    zulUTF32String& operator=(const zulUTF32String&) = delete;

    // Code points plus the terminating 0.
    u64 Size() const { return m_size; }
    const u32* Buffer() const { return m_pBuffer; }
    // Asserts "m_pBuffer != nullptr" and "idx < m_size".
    u32 operator[](u64 idx) const;

private:
    u32* m_pBuffer = nullptr;
    u64 m_size = 0;
};

namespace zul
{
// printf into the calling thread's next scratch buffer (four, used in turn);
// output past 1023 characters is cut.
const char* FormatTemp(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(ZUL_PRINTF_FORMAT, 1, 2)))
#endif
    ;

// Small shared operations used as default hooks and virtual slots.
void DoNothing();
int ReturnZero();
bool ReturnFalse();
float ReturnZeroFloat();
int ReturnOne();
} // namespace zul
