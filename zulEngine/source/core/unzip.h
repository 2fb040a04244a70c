// Zip archive reader for the package file system: opens a single-disk
// archive (optionally with data in front of it) from a file or from a copy in
// memory, walks the central directory entry by entry and reads one entry at a
// time, stored or raw-deflated. No ZIP64, spanning or encryption.
//
// Usage:
//   UnzipFile* zip = Unzip_Open("base.zpf", false);
//   for (int rc = Unzip_FirstEntry(zip); rc == UNZIP_OK; rc = Unzip_NextEntry(zip))
//       Unzip_GetCurrentEntryInfo(zip, &info, name, sizeof(name));
//   Unzip_OpenEntry(zip); Unzip_ReadEntry(zip, buffer, size); Unzip_CloseEntry(zip);
//   Unzip_Close(zip);
#pragma once
#include "zulEngine/source/common/ztypes.h"

enum
{
    UNZIP_OK = 0,
    UNZIP_IO_ERROR = -1,
    UNZIP_END_OF_LIST = -100,
    UNZIP_BAD_PARAMETER = -102,
    UNZIP_BAD_ARCHIVE = -103
};

// The fields of a central-directory header, widened to 32 bits, and the DOS
// date split up (month 0-11).
struct UnzipEntryInfo
{
    u32 versionMadeBy;
    u32 versionNeeded;
    u32 flags;
    u32 compressionMethod;
    u32 dosDateTime;
    u32 crc;
    u32 compressedSize;
    u32 uncompressedSize;
    u32 nameLength;
    u32 extraLength;
    u32 commentLength;
    u32 diskNumberStart;
    u32 internalAttributes;
    u32 externalAttributes;
    i32 second;
    i32 minute;
    i32 hour;
    i32 day;
    i32 month;
    i32 year;
};

struct UnzipFile;

// Null when the file cannot be opened or holds no valid end record. With
// inMemory the whole file is read into memory and closed at once. why, when
// given, names a refusal the caller should report in words (a ZIP64
// archive); it stays null otherwise.
UnzipFile* Unzip_Open(const char* path, bool inMemory, const char** why = nullptr);
void Unzip_Close(UnzipFile* zip);

u32 Unzip_GetEntryCount(const UnzipFile* zip);

// Reads the central-directory header at the current position.
int Unzip_ReadEntryInfo(UnzipFile* zip, UnzipEntryInfo* info, u32* localHeaderOffset, char* name,
                        u32 nameSize);
int Unzip_FirstEntry(UnzipFile* zip);
int Unzip_NextEntry(UnzipFile* zip);
// The current entry's information and name (cut to nameSize - 1 characters).
int Unzip_GetCurrentEntryInfo(UnzipFile* zip, UnzipEntryInfo* info, char* name, u32 nameSize);
// Offset of the current entry's header within the central directory, and a
// jump back to such an offset (reads that header and makes it current).
u32 Unzip_GetEntryPosition(const UnzipFile* zip);
int Unzip_GoToEntryPosition(UnzipFile* zip, u32 position);

// Local header of the current entry: sum of name and extra lengths, and the
// local extra field's offset and size.
int Unzip_CheckLocalHeader(UnzipFile* zip, u32* nameAndExtraLength, u32* extraOffset, u32* extraSize);

// Opens the current entry for reading. Entries whose sizes do not fit the
// archive (data past its end, stored sizes that differ, a deflated size
// beyond what deflate can expand to) are refused with UNZIP_BAD_ARCHIVE.
int Unzip_OpenEntry(UnzipFile* zip);
// Bytes produced (at most length), or a result code.
i64 Unzip_ReadEntry(UnzipFile* zip, void* buffer, u64 length);
// True once every uncompressed byte of the open entry has been produced and
// their CRC-32 equals the central directory's.
bool Unzip_EntryComplete(const UnzipFile* zip);
int Unzip_CloseEntry(UnzipFile* zip);

// Raw read from the archive source at the current source position.
int Unzip_ReadSource(UnzipFile* zip, void* buffer, u64 length);
