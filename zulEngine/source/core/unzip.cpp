/*
 * Finds a zip's end record, walks the central directory it points to and streams one entry at a
 * time as stored or inflated bytes with a running CRC. Unzip_Open builds the UnzipFile. First,
 * next and go-to calls load the current entry's header into it, which Unzip_OpenEntry needs before
 * Unzip_ReadEntry can produce data. Headers and data share a single source position, moved by
 * SeekSource and Unzip_ReadSource over either a file handle or a memory image. Nothing here locks,
 * so callers must not use one UnzipFile from two threads at once.
 */
#include "zulEngine/source/core/unzip.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/common/platformFile.h"

namespace
{
// Signatures are compared after a low-byte-first read: the file bytes 50 4B 05 06 become
// 0x06054B50.
constexpr u32 kEndSignature = 0x06054B50;
constexpr u32 kCentralSignature = 0x02014B50;
constexpr u32 kLocalSignature = 0x04034B50;
constexpr u32 kZip64LocatorSignature = 0x07064B50;
constexpr u32 kReadBufferSize = 65536;
// Bounds how far back from the file's end FindEndRecord looks, and is also the slack Unzip_Open
// grants above the 32-bit size limit.
constexpr u64 kSearchLimit = 65535;
// Each step back covers 1024 new bytes; the other 4 overlap the previous window, so a signature
// lying across a boundary is still seen whole.
constexpr u32 kWindowSize = 1028;
// Fixed part only; the name, extra field and comment follow it with lengths of their own.
constexpr u32 kCentralHeaderSize = 46;
constexpr u32 kLocalHeaderSize = 30;
// Deflate cannot expand a stream by more than about 1032:1; a header that
// claims more is lying and would only make the caller allocate for nothing.
constexpr u64 kMaxDeflateRatio = 1032;

// Every block of the reader lives under the "static" tag.
void* zulUnzipAlloc(u64 size)
{
    return ZUL_MALLOC(size_t(size), zulTag_Static);
}
void zulUnzipFree(void* p)
{
    ZUL_FREE(p);
}

// Built from single bytes, so neither alignment nor the host's byte order matters: 34 12 gives
// 0x1234.
u16 Get16(const u8* p)
{
    return u16(p[0] | (p[1] << 8));
}
u32 Get32(const u8* p)
{
    // Each byte is widened before shifting; a plain int shifted by 24 could run into its sign bit.
    return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}
} // namespace

// State of the one open entry. Unzip_OpenEntry clears it with memset, so it has to stay plain data
// without constructors. The unread input window points into buffer for a file, or straight into
// the image for a memory archive.
struct UnzipReadState
{
    u8* buffer;
    z_stream stream;
    // Set after inflateInit2 succeeds, so closing a stored entry does not call inflateEnd on an
    // unused stream.
    bool inflateReady;
    bool started;
    u64 dataPosition; // next compressed byte, relative to the archive start
    u32 localExtraOffset;
    u32 localExtraSize;
    u32 crcExpected;
    u32 crcRunning;
    // Bytes not yet fetched from the source. What already sits in the input window has been
    // subtracted, so the data is used up when both this and inputSize are 0.
    u64 compressedLeft;
    // Output still owed to the caller. It caps every read and must reach 0 for the entry to count
    // as complete.
    u64 uncompressedLeft;
    const u8* input; // unread compressed bytes
    u64 inputSize;
    u32 method;
};

struct UnzipFile
{
    // 64-bit positions on every target: archives run up to 4 GiB.
    zulFileHandle* file;
    u8* image;
    u64 imageSize;
    // Mirrors the file handle's own position, which lets SeekSource leave out needless seeks. Code
    // that moves the handle must update it too.
    u64 position; // read position in the source
    u64 fileSize;
    u32 entryCount;
    u32 commentLength;
    // Length of any data in front of the archive. Offsets stored in the zip do not include it, so
    // it is added on each seek to a header or to entry data.
    u64 bytesBefore;
    u32 entryIndex;
    // Relative to the start of the central directory, not to the file.
    u32 entryPosition;
    // Tells whether info and localHeaderOffset came from a header that was read successfully.
    // Unzip_OpenEntry and Unzip_NextEntry rely on them and refuse to work without it.
    bool entryValid;
    u64 endPosition;
    u32 centralSize;
    u32 centralOffset;
    UnzipEntryInfo info;
    u32 localHeaderOffset;
    UnzipReadState* read;
};

namespace
{
// A position equal to fileSize is accepted, since reading zero bytes there is harmless. For an
// image just the number changes. After a failed file read the position is ~0, which no accepted
// target equals, so the next call really seeks.
bool SeekSource(UnzipFile* zip, u64 position)
{
    if (position > zip->fileSize)
        return false;
    if (zip->file && position != zip->position)
    {
        if (!zip->file->Seek(i64(position)))
            return false;
    }
    zip->position = position;
    return true;
}

// Memory archives hand out a pointer into the image instead of copying.
const u8* ReadChunk(UnzipFile* zip, u8* buffer, u64 length)
{
    // The returned pointer belongs to the image and lasts until Unzip_Close; the caller must not
    // write through it or free it.
    if (zip->image)
    {
        if (length > zip->imageSize - zip->position)
            return nullptr;
        const u8* p = zip->image + zip->position;
        zip->position += length;
        return p;
    }
    return Unzip_ReadSource(zip, buffer, length) == 1 ? buffer : nullptr;
}

// Unpacks the DOS format, time in the low 16 bits and date in the high 16, with seconds kept in
// steps of two. For example 0x586F6DAF gives year 2024, month 2 (March), day 15 and 13:45:30.
void SplitDate(UnzipEntryInfo& info)
{
    u32 time = info.dosDateTime & 0xFFFF;
    u32 date = info.dosDateTime >> 16;
    info.second = i32((time & 0x1F) * 2);
    info.minute = i32((time >> 5) & 0x3F);
    info.hour = i32((time >> 11) & 0x1F);
    info.day = i32(date & 0x1F);
    info.month = i32((date >> 5) & 0xF) - 1;
    info.year = i32(date >> 9) + 1980;
}

// Position of the end-of-central-directory record, or -1. The search walks
// back from the end in overlapping windows over at most the last 64 KB. A
// comment may itself hold the signature: the record whose comment reaches
// exactly to the end of the file wins; without one, the last signature.
i64 FindEndRecord(UnzipFile* zip)
{
    u64 limit = zip->fileSize < kSearchLimit ? zip->fileSize : kSearchLimit;
    // 22 bytes is the end record without its comment, so a shorter file cannot hold one.
    if (zip->fileSize < 22)
        return -1;
    u8* window = static_cast<u8*>(zulUnzipAlloc(kWindowSize));
    if (!window)
        return -1;
    i64 found = -1, last = -1;
    // Distance from the end of the file to the window start. Beginning at 4 makes the first step
    // land on a full window: a 3000-byte file is searched from offsets 1972, 948 and 0.
    u64 back = 4;
    while (back < limit && found < 0)
    {
        back += kWindowSize - 4;
        if (back > limit)
            back = limit;
        u64 start = zip->fileSize - back;
        u64 size = back < kWindowSize ? back : kWindowSize;
        if (!SeekSource(zip, start) || Unzip_ReadSource(zip, window, size) != 1)
            break;
        // The index is signed because it counts down past 0. Going backwards means the first hit
        // is the one nearest the end of the file, which is what last keeps.
        for (i64 i = i64(size) - 4; i >= 0 && found < 0; --i)
        {
            if (Get32(window + i) != kEndSignature)
                continue;
            const u64 at = start + u64(i);
            if (at + 22 > zip->fileSize)
                continue;
            if (last < 0)
                last = i64(at);
            u8 length[2];
            // This moves the source, which does no harm because the window is already in memory
            // and the next round seeks again. With a 1000-byte file, a record at 978 with comment
            // length 0 fits: 978 + 22 + 0 = 1000.
            if (SeekSource(zip, at + 20) && Unzip_ReadSource(zip, length, 2) == 1 &&
                at + 22 + Get16(length) == zip->fileSize)
                found = i64(at);
        }
    }
    zulUnzipFree(window);
    return found >= 0 ? found : last;
}

void CloseSource(UnzipFile* zip)
{
    delete zip->file;
    if (zip->image)
        zulUnzipFree(zip->image);
    zip->file = nullptr;
    zip->image = nullptr;
}
} // namespace

// Returns 1 for a full read and 0 otherwise, not the UNZIP_ codes. Callers compare with 1.
int Unzip_ReadSource(UnzipFile* zip, void* buffer, u64 length)
{
    if (!zip)
        return 0;
    if (zip->image)
    {
        // Written as a subtraction so a huge length cannot wrap the sum. It depends on position
        // never passing imageSize, which SeekSource ensures.
        if (length > zip->imageSize - zip->position)
            return 0;
        std::memcpy(buffer, zip->image + zip->position, length);
        zip->position += length;
        return 1;
    }
    if (!zip->file)
        return 0;
    if (!zip->file->Read(buffer, length))
    {
        // The stream's position is unknown after a short read.
        zip->position = ~u64(0);
        return 0;
    }
    zip->position += length;
    return 1;
}

UnzipFile* Unzip_Open(const char* path, bool inMemory, const char** why)
{
    if (why)
        *why = nullptr;
    // Others may write the file while it is open, as with C library streams
    // (a package rebuilt by a tool while the game runs is caught by the
    // entry checks).
    zulFileHandle* f = zulPlatform::cFile->OpenRead(path, true);
    if (!f)
        return nullptr;
    const i64 size = f->Length();
    // Offsets in a zip without ZIP64 are 32-bit.
    if (size < 0 || u64(size) > 0xFFFFFFFFull + kSearchLimit || !f->Seek(0))
    {
        delete f;
        return nullptr;
    }
    UnzipFile* zip = static_cast<UnzipFile*>(zulUnzipAlloc(sizeof(UnzipFile)));
    if (!zip)
    {
        delete f;
        return nullptr;
    }
    // Zeroing puts position at 0, matching the handle after Seek(0) above; SeekSource trusts the
    // two to agree. It also marks that no entry is open or current.
    std::memset(zip, 0, sizeof(*zip));
    zip->file = f;
    zip->fileSize = u64(size);
    if (inMemory)
    {
        // An empty file still asks for one byte, so a null image can mean a failed allocation. The
        // empty file is then turned down by FindEndRecord.
        zip->image = static_cast<u8*>(zulUnzipAlloc(zip->fileSize ? zip->fileSize : 1));
        bool ok = zip->image && (zip->fileSize == 0 || f->Read(zip->image, zip->fileSize));
        delete f;
        // Cleared before the failure path, because Unzip_Close would otherwise delete the handle a
        // second time.
        zip->file = nullptr;
        zip->imageSize = zip->fileSize;
        if (!ok)
        {
            Unzip_Close(zip);
            return nullptr;
        }
    }

    u8 record[22];
    i64 end = FindEndRecord(zip);
    // FindEndRecord leaves the source wherever its last probe ended, hence the fresh seek.
    if (end < 0 || !SeekSource(zip, u64(end)) || Unzip_ReadSource(zip, record, sizeof(record)) != 1)
    {
        Unzip_Close(zip);
        return nullptr;
    }
    // A ZIP64 archive keeps its real counts and offsets in a record of its
    // own, located just before this one; these fields then hold all ones.
    u8 locator[4] = {};
    // The locator takes 20 bytes directly ahead of the end record, and end >= 20 keeps the
    // subtraction from wrapping. Its signature alone is enough, even if no field holds all ones.
    const bool zip64 = (end >= 20 && SeekSource(zip, u64(end) - 20) &&
                        Unzip_ReadSource(zip, locator, 4) == 1 && Get32(locator) == kZip64LocatorSignature) ||
                       Get16(record + 8) == 0xFFFF || Get16(record + 10) == 0xFFFF ||
                       Get32(record + 12) == 0xFFFFFFFFu || Get32(record + 16) == 0xFFFFFFFFu;
    if (zip64)
    {
        // A string literal, so the caller has nothing to free.
        if (why)
            *why = "ZIP64 archives are not supported";
        Unzip_Close(zip);
        return nullptr;
    }
    u32 thisDisk = Get16(record + 4);
    u32 centralDisk = Get16(record + 6);
    u32 entriesHere = Get16(record + 8);
    u32 entriesTotal = Get16(record + 10);
    zip->centralSize = Get32(record + 12);
    zip->centralOffset = Get32(record + 16);
    zip->commentLength = Get16(record + 20);
    zip->entryCount = entriesTotal;
    zip->endPosition = u64(end);
    // Everything must lie on one disk, and the central directory must end at or before the end
    // record. The sum is made in 64 bits because two 32-bit fields could wrap.
    if (entriesHere != entriesTotal || centralDisk != 0 || thisDisk != centralDisk ||
        zip->endPosition < u64(zip->centralOffset) + zip->centralSize)
    {
        Unzip_Close(zip);
        return nullptr;
    }
    // With the end record at 5000, a directory offset of 3800 and a size of 200, the archive
    // begins 1000 bytes into the file.
    zip->bytesBefore = zip->endPosition - (u64(zip->centralOffset) + zip->centralSize);
    return zip;
}

// Also used by Unzip_Open to drop a half-built object, so it copes with a missing file, image or
// open entry.
void Unzip_Close(UnzipFile* zip)
{
    if (!zip)
        return;
    if (zip->read)
        Unzip_CloseEntry(zip);
    CloseSource(zip);
    zulUnzipFree(zip);
}

// The number the end record declares; the headers may turn out to be fewer or unreadable, so
// callers should still check each result code.
u32 Unzip_GetEntryCount(const UnzipFile* zip)
{
    return zip ? zip->entryCount : 0;
}

// Works from entryPosition and leaves the current entry alone unless the caller passes the fields
// of zip itself, as the navigation functions do. info and localHeaderOffset are written on success
// alone, so a failed read keeps their old values.
int Unzip_ReadEntryInfo(UnzipFile* zip, UnzipEntryInfo* info, u32* localHeaderOffset, char* name,
                        u32 nameSize)
{
    if (!zip)
        return UNZIP_BAD_PARAMETER;
    u8 h[kCentralHeaderSize];
    if (!SeekSource(zip, zip->bytesBefore + zip->centralOffset + zip->entryPosition) ||
        Unzip_ReadSource(zip, h, sizeof(h)) != 1)
        return UNZIP_IO_ERROR;
    int result = Get32(h) == kCentralSignature ? UNZIP_OK : UNZIP_BAD_ARCHIVE;
    UnzipEntryInfo e;
    e.versionMadeBy = Get16(h + 4);
    e.versionNeeded = Get16(h + 6);
    e.flags = Get16(h + 8);
    e.compressionMethod = Get16(h + 10);
    e.dosDateTime = Get32(h + 12);
    e.crc = Get32(h + 16);
    e.compressedSize = Get32(h + 20);
    e.uncompressedSize = Get32(h + 24);
    e.nameLength = Get16(h + 28);
    e.extraLength = Get16(h + 30);
    e.commentLength = Get16(h + 32);
    e.diskNumberStart = Get16(h + 34);
    e.internalAttributes = Get16(h + 36);
    e.externalAttributes = Get32(h + 38);
    u32 localOffset = Get32(h + 42);
    if (result == UNZIP_OK && name && nameSize > 0)
    {
        // The name directly follows the fixed header, so this read must come next, without a seek
        // between. With nameSize 512 a 600-byte name is cut to 511 bytes plus the terminator.
        u32 n = e.nameLength < nameSize ? e.nameLength : nameSize - 1;
        if (n > 0 && Unzip_ReadSource(zip, name, n) != 1)
            result = UNZIP_IO_ERROR;
        name[n] = 0;
    }
    if (result == UNZIP_OK)
    {
        SplitDate(e);
        if (info)
            *info = e;
        if (localHeaderOffset)
            *localHeaderOffset = localOffset;
    }
    return result;
}

int Unzip_FirstEntry(UnzipFile* zip)
{
    if (!zip)
        return UNZIP_BAD_PARAMETER;
    zip->entryPosition = 0;
    zip->entryIndex = 0;
    if (zip->entryCount == 0)
    {
        zip->entryValid = false;
        return UNZIP_END_OF_LIST;
    }
    int rc = Unzip_ReadEntryInfo(zip, &zip->info, &zip->localHeaderOffset, nullptr, 0);
    zip->entryValid = rc == UNZIP_OK;
    return rc;
}

// At the last entry this reports the end of the list and leaves that entry current. A header that
// fails to read clears entryValid, and further calls then also report the end.
int Unzip_NextEntry(UnzipFile* zip)
{
    if (!zip)
        return UNZIP_BAD_PARAMETER;
    if (!zip->entryValid || zip->entryIndex + 1 >= zip->entryCount)
        return UNZIP_END_OF_LIST;
    // Headers are packed back to back, so the step depends on the current entry's lengths: at
    // offset 0 with a 9-byte name and nothing else, the next header is at 46 + 9 = 55.
    u64 next = u64(zip->entryPosition) + kCentralHeaderSize + zip->info.nameLength + zip->info.extraLength +
               zip->info.commentLength;
    // The next header's fixed part must fit inside the directory; otherwise the bytes behind it
    // would be parsed as a header. The check also proves that next fits in 32 bits.
    if (next + kCentralHeaderSize > zip->centralSize)
    {
        zip->entryValid = false;
        return UNZIP_BAD_ARCHIVE;
    }
    zip->entryIndex++;
    zip->entryPosition = u32(next);
    int rc = Unzip_ReadEntryInfo(zip, &zip->info, &zip->localHeaderOffset, nullptr, 0);
    zip->entryValid = rc == UNZIP_OK;
    return rc;
}

int Unzip_GetCurrentEntryInfo(UnzipFile* zip, UnzipEntryInfo* info, char* name, u32 nameSize)
{
    if (!zip)
        return UNZIP_BAD_PARAMETER;
    if (!zip->entryValid)
        return UNZIP_END_OF_LIST;
    // Reads the header from the source again, since the name is not kept in zip. This moves the
    // source position.
    return Unzip_ReadEntryInfo(zip, info, nullptr, name, nameSize);
}

u32 Unzip_GetEntryPosition(const UnzipFile* zip)
{
    return zip ? zip->entryPosition : 0;
}

// Takes offsets obtained from Unzip_GetEntryPosition; besides the range, just the signature at
// that place is checked. An offset out of range leaves the current entry unchanged.
int Unzip_GoToEntryPosition(UnzipFile* zip, u32 position)
{
    if (!zip)
        return UNZIP_BAD_PARAMETER;
    if (u64(position) + kCentralHeaderSize > zip->centralSize)
        return UNZIP_BAD_PARAMETER;
    zip->entryPosition = position;
    int rc = Unzip_ReadEntryInfo(zip, &zip->info, &zip->localHeaderOffset, nullptr, 0);
    zip->entryValid = rc == UNZIP_OK;
    return rc;
}

// Compares the local header with zip->info, so an entry must have been loaded first. The outputs
// are filled in even when the result is UNZIP_BAD_ARCHIVE, but not after an I/O error.
int Unzip_CheckLocalHeader(UnzipFile* zip, u32* nameAndExtraLength, u32* extraOffset, u32* extraSize)
{
    if (!zip)
        return UNZIP_BAD_PARAMETER;
    u8 h[kLocalHeaderSize];
    if (!SeekSource(zip, zip->bytesBefore + zip->localHeaderOffset) ||
        Unzip_ReadSource(zip, h, sizeof(h)) != 1)
        return UNZIP_IO_ERROR;
    const UnzipEntryInfo& c = zip->info;
    u32 flags = Get16(h + 6);
    u32 method = Get16(h + 8);
    u32 nameLength = Get16(h + 26);
    u32 extraLength = Get16(h + 28);
    int result = UNZIP_OK;
    if (Get32(h) != kLocalSignature)
        result = UNZIP_BAD_ARCHIVE;
    if (method != c.compressionMethod || (method != 0 && method != 8))
        result = UNZIP_BAD_ARCHIVE;
    // Flag bit 3 says the CRC and sizes follow the data, so the local fields cannot be compared
    // and the central ones are used.
    if (!(flags & 8) &&
        (Get32(h + 14) != c.crc || Get32(h + 18) != c.compressedSize || Get32(h + 22) != c.uncompressedSize))
        result = UNZIP_BAD_ARCHIVE;
    if (nameLength != c.nameLength)
        result = UNZIP_BAD_ARCHIVE;
    // The extra field may differ in length from the central copy, which is why the start of the
    // data must be worked out from the local lengths.
    if (nameAndExtraLength)
        *nameAndExtraLength = nameLength + extraLength;
    if (extraOffset)
        *extraOffset = zip->localHeaderOffset + kLocalHeaderSize + nameLength;
    if (extraSize)
        *extraSize = extraLength;
    return result;
}

int Unzip_OpenEntry(UnzipFile* zip)
{
    if (!zip || !zip->entryValid)
        return UNZIP_BAD_PARAMETER;
    // Only one entry can be open; without this the old state would leak when zip->read is
    // replaced.
    if (zip->read)
        Unzip_CloseEntry(zip);
    u32 localLengths = 0, extraOffset = 0, extraSize = 0;
    int rc = Unzip_CheckLocalHeader(zip, &localLengths, &extraOffset, &extraSize);
    if (rc != UNZIP_OK)
        return rc;

    const UnzipEntryInfo& c = zip->info;
    // A local header at 100 with 12 bytes of name and extra puts the data at 100 + 30 + 12 = 142.
    u64 dataPosition = u64(zip->localHeaderOffset) + kLocalHeaderSize + localLengths;
    // Sizes come from the file: they must describe data that can exist.
    if (zip->bytesBefore + dataPosition + c.compressedSize > zip->endPosition)
        return UNZIP_BAD_ARCHIVE;
    if (c.compressionMethod == 0 && c.compressedSize != c.uncompressedSize)
        return UNZIP_BAD_ARCHIVE;
    // The added 1032 leaves room for very small streams: 10 compressed bytes may claim up to
    // 11352.
    if (c.compressionMethod == 8 && u64(c.uncompressedSize) > u64(c.compressedSize) * kMaxDeflateRatio + 1032)
        return UNZIP_BAD_ARCHIVE;

    UnzipReadState* s = static_cast<UnzipReadState*>(zulUnzipAlloc(sizeof(UnzipReadState)));
    if (!s)
        return UNZIP_IO_ERROR;
    // The zeroed stream also gives zlib null allocator fields, which select its default allocator.
    std::memset(s, 0, sizeof(*s));
    s->buffer = static_cast<u8*>(zulUnzipAlloc(kReadBufferSize));
    if (!s->buffer)
    {
        zulUnzipFree(s);
        return UNZIP_IO_ERROR;
    }
    s->method = c.compressionMethod;
    s->compressedLeft = c.compressedSize;
    s->uncompressedLeft = c.uncompressedSize;
    s->crcExpected = c.crc;
    s->crcRunning = u32(crc32(0, nullptr, 0));
    s->dataPosition = dataPosition;
    s->localExtraOffset = extraOffset;
    s->localExtraSize = extraSize;
    if (s->method != 0)
    {
        // Negative window bits mean raw deflate, as zip stores it, without zlib's header and
        // checksum. The CRC kept here is therefore what detects wrong output.
        if (inflateInit2(&s->stream, -MAX_WBITS) != Z_OK)
        {
            zulUnzipFree(s->buffer);
            zulUnzipFree(s);
            return UNZIP_IO_ERROR;
        }
        s->inflateReady = true;
    }
    // Published last, so a failed open leaves no entry open.
    zip->read = s;
    return UNZIP_OK;
}

// May be called repeatedly to read an entry in pieces. Fewer bytes than asked for means the entry
// ended or its data ran out, and Unzip_EntryComplete tells which. An error code replaces the
// count, even if some bytes were already written to buffer.
i64 Unzip_ReadEntry(UnzipFile* zip, void* buffer, u64 length)
{
    if (!zip || !zip->read)
        return UNZIP_BAD_PARAMETER;
    UnzipReadState* s = zip->read;
    if (!s->buffer)
        return UNZIP_END_OF_LIST;
    if (length > s->uncompressedLeft)
        length = s->uncompressedLeft;
    u8* out = static_cast<u8*>(buffer);
    u64 produced = 0;
    while (produced < length)
    {
        if (s->inputSize == 0 && s->compressedLeft > 0)
        {
            // A header read between two calls moves the shared source, so the entry returns to its
            // own position before fetching more.
            if (!s->started || zip->position != zip->bytesBefore + s->dataPosition)
            {
                if (!SeekSource(zip, zip->bytesBefore + s->dataPosition))
                    return UNZIP_IO_ERROR;
                s->started = true;
            }
            // A stored entry read by a file stream goes straight into the
            // caller's buffer.
            if (s->method == 0 && !zip->image)
            {
                u64 n = length - produced;
                if (n > s->compressedLeft)
                    n = s->compressedLeft;
                if (Unzip_ReadSource(zip, out + produced, n) != 1)
                    return UNZIP_IO_ERROR;
                s->dataPosition += n;
                s->compressedLeft -= n;
                s->crcRunning = u32(crc32_z(s->crcRunning, out + produced, n));
                produced += n;
                s->uncompressedLeft -= n;
                continue;
            }
            u64 n = s->compressedLeft < kReadBufferSize ? s->compressedLeft : kReadBufferSize;
            const u8* chunk = ReadChunk(zip, s->buffer, n);
            if (!chunk)
                return UNZIP_IO_ERROR;
            s->input = chunk;
            s->inputSize = n;
            s->dataPosition += n;
            s->compressedLeft -= n;
        }
        if (s->method == 0)
        {
            if (s->inputSize == 0)
                break; // the data ran out before the declared size
            u64 n = length - produced;
            if (n > s->inputSize)
                n = s->inputSize;
            std::memcpy(out + produced, s->input, n);
            s->crcRunning = u32(crc32_z(s->crcRunning, out + produced, n));
            s->input += n;
            s->inputSize -= n;
            produced += n;
            s->uncompressedLeft -= n;
            continue;
        }
        // inflate counts in 32 bits; feed it at most 1 GB of space per call.
        u64 space = length - produced;
        if (space > (1u << 30))
            space = 1u << 30;
        u64 avail = s->inputSize > (1u << 30) ? (1u << 30) : s->inputSize;
        // zlib declares next_in without const by default, yet inflate does not write to its input.
        // The pointers are set anew each round because the caller's buffer can change between
        // calls.
        s->stream.next_in = const_cast<Bytef*>(s->input);
        s->stream.avail_in = uInt(avail);
        s->stream.next_out = out + produced;
        s->stream.avail_out = uInt(space);
        int zr = inflate(&s->stream, Z_SYNC_FLUSH);
        // inflate lowers both avail fields by what it handled, so the differences give the bytes
        // consumed and produced.
        u64 used = avail - s->stream.avail_in;
        u64 made = space - s->stream.avail_out;
        s->input += used;
        s->inputSize -= used;
        s->crcRunning = u32(crc32_z(s->crcRunning, out + produced, made));
        produced += made;
        s->uncompressedLeft -= made;
        // The stream may end before the declared size; uncompressedLeft then stays above 0 and the
        // entry does not count as complete.
        if (zr == Z_STREAM_END)
            break;
        if (zr == Z_BUF_ERROR && made == 0 && used == 0)
            break; // no progress possible: the compressed data ran out
        if (zr != Z_OK)
            return zr;
    }
    return i64(produced);
}

// Ask before Unzip_CloseEntry, which discards the state this looks at.
bool Unzip_EntryComplete(const UnzipFile* zip)
{
    return zip && zip->read && zip->read->uncompressedLeft == 0 &&
           zip->read->crcRunning == zip->read->crcExpected;
}

// Succeeds whether or not the data was complete or its CRC matched.
int Unzip_CloseEntry(UnzipFile* zip)
{
    if (!zip || !zip->read)
        return UNZIP_BAD_PARAMETER;
    UnzipReadState* s = zip->read;
    if (s->inflateReady)
        inflateEnd(&s->stream);
    zulUnzipFree(s->buffer);
    zulUnzipFree(s);
    zip->read = nullptr;
    return UNZIP_OK;
}
