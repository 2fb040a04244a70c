/*
 * Implements file and directory access over the Win32 wide-character calls. Paths arrive as UTF-8
 * with either slash and pass through ToWidePath before the system sees them; names found in a
 * directory come back through FromWide. The open methods wrap a system handle in a
 * zulFileHandleWindows, whose destructor flushes and closes it. Saving is meant to go in two
 * steps: a temporary file is opened and written, then ReplacePath puts it in the target's place. A
 * directory search needs a successful Locate before Next, which opens the search on its first
 * call.
 */
#include "zulEngine/source/platform/windows/platformFileWindows.h"

#include "zulEngine/source/platform/windows/winHeaders.h"

#include <cerrno>
#include <cstring>

#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/platform/platformBodies.h"

namespace
{
zulPlatformFileWindows s_file;
zulPlatformDirectoryFactory<zulPlatformDirectoryWindows> s_directoryFactory;
} // namespace

zulPlatformFile* zulPlatform::FileBody()
{
    return &s_file;
}

std::wstring zulPlatformFileWindows::ToWidePath(const char* path)
{
    if (!path || !*path)
        return std::wstring();
    std::string text = path;
    // Replacing single bytes cannot damage UTF-8 text, because no byte of a multi-byte character
    // equals an ASCII slash.
    for (char& c : text)
    {
        if (c == '/')
            c = '\\';
    }
    return ToWide(text.c_str());
}

std::wstring zulPlatformFileWindows::ToWide(const char* text)
{
    if (!text || !*text)
        return std::wstring();
    const int size = (int)strlen(text);
    // The first call only measures. The length passed leaves out the terminator, so the count does
    // too and is the exact size of the string: two bytes of UTF-8 for an accented letter give one
    // wide character.
    const int count = MultiByteToWideChar(CP_UTF8, 0, text, size, nullptr, 0);
    std::wstring wide(count > 0 ? count : 0, L'\0');
    if (count > 0)
        MultiByteToWideChar(CP_UTF8, 0, text, size, &wide[0], count);
    return wide;
}

std::string zulPlatformFileWindows::FromWide(const wchar_t* text)
{
    if (!text || !*text)
        return std::string();
    // With -1 as the length the count includes the terminator: "ab" gives 3, so the string is made
    // 2 long and the final zero lands on the string's own terminator. A count of 0 is a failure, 1
    // an empty text.
    const int count = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (count <= 1)
        return std::string();
    std::string out(count - 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], count, nullptr, nullptr);
    return out;
}

zulFileHandleWindows::~zulFileHandleWindows()
{
    if (IsValid())
    {
        // Asks the system to put its cached data on the disk before the handle goes. On a handle
        // opened for reading the flush fails, and the result is ignored.
        FlushFileBuffers(m_handle);
        CloseHandle(m_handle);
    }
    m_handle = nullptr;
}

// Both null and INVALID_HANDLE_VALUE count as no file, since Win32 calls differ in which one they
// use.
bool zulFileHandleWindows::IsValid() const
{
    return m_handle && m_handle != INVALID_HANDLE_VALUE;
}

i64 zulFileHandleWindows::Tell()
{
    zulAssert(IsValid());
    LARGE_INTEGER zero = {}, pos = {};
    // A move by zero from the current place changes nothing but reports the position.
    if (!SetFilePointerEx(m_handle, zero, &pos, FILE_CURRENT))
        return -1;
    return pos.QuadPart;
}

bool zulFileHandleWindows::Seek(i64 position)
{
    zulAssert(IsValid());
    LARGE_INTEGER to;
    to.QuadPart = position;
    return SetFilePointerEx(m_handle, to, nullptr, FILE_BEGIN) != 0;
}

// The offset is added to the file's end, so going back needs a negative one: -10 in a file of 100
// bytes leads to position 90.
bool zulFileHandleWindows::SeekFromEnd(i64 offset)
{
    zulAssert(IsValid());
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return SetFilePointerEx(m_handle, to, nullptr, FILE_END) != 0;
}

// At the end of the file the read succeeds with a count of 0, so the end shows in the count and
// not in the result. The count is stored on failure as well.
bool zulFileHandleWindows::ReadChunk(void* dest, u64 size, u64* count)
{
    DWORD got = 0;
    const bool ok = ReadFile(m_handle, dest, (DWORD)size, &got, nullptr) != 0;
    *count = got;
    return ok;
}

bool zulFileHandleWindows::WriteChunk(const void* src, u64 size, u64* count)
{
    DWORD put = 0;
    const bool ok = WriteFile(m_handle, src, (DWORD)size, &put, nullptr) != 0;
    *count = put;
    return ok;
}

// Reads the attributes by name without opening the file; on failure info is left untouched.
bool zulPlatformFileWindows::QueryPath(const char* path, zulFileInfo& info)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(ToWidePath(path).c_str(), GetFileExInfoStandard, &data))
        return false;
    info.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A link or junction is a reparse point; its attributes are its own.
    info.isLink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // Links are not excluded: a link to a file is reported both as a link and as regular.
    info.isRegular = (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    // The high half must be widened before the shift, as a 32-bit value cannot be shifted by 32.
    // High 1 and low 5 give 4294967301.
    info.size = ((u64)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    info.isReadOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    return true;
}

bool zulPlatformFileWindows::DeletePath(const char* path)
{
    return DeleteFileW(ToWidePath(path).c_str()) != 0;
}

bool zulPlatformFileWindows::SetReadOnlyPath(const char* path, bool readOnly)
{
    // FILE_ATTRIBUTE_NORMAL stands for no other attribute being set, so passing it clears the
    // read-only mark.
    return SetFileAttributesW(ToWidePath(path).c_str(),
                              readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL) != 0;
}

zulFileHandle* zulPlatformFileWindows::OpenReadPath(const char* path, bool shareWrite)
{
    // Without shareWrite the open fails while another handle has the file open for writing, and
    // keeps new writers out afterwards.
    const DWORD share = FILE_SHARE_READ | (shareWrite ? FILE_SHARE_WRITE : 0);
    HANDLE h = CreateFileW(ToWidePath(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    // Only a file on a disk is read: a pipe or a device is refused.
    if (GetFileType(h) != FILE_TYPE_DISK)
    {
        // No object owns the handle yet, so it has to be closed here.
        CloseHandle(h);
        return nullptr;
    }
    return new zulFileHandleWindows(h);
}

zulFileHandle* zulPlatformFileWindows::OpenWritePath(const char* path, bool append)
{
    // Nothing is shared: other opens of the file fail until this handle is closed. Appending keeps
    // the existing contents, otherwise the file is emptied; both create a missing one.
    HANDLE h = CreateFileW(ToWidePath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                           append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? nullptr : new zulFileHandleWindows(h);
}

// Returns a raw handle that the caller must close, or INVALID_HANDLE_VALUE, never null. The first
// pass opens whatever has the name or creates it; the second runs only after something unsuitable
// was deleted, and its CREATE_NEW fails if the name has been taken again meanwhile.
void* zulPlatformFileWindows::OpenTemporaryHandle(const char* path, bool read)
{
    // The name may hold anything a crash, the user or another program left:
    // a link (any reparse point) is opened as itself, never written through,
    // and it or anything but a file on a disk is removed to make a new file.
    const std::wstring wide = ToWidePath(path);
    const DWORD access = GENERIC_WRITE | (read ? GENERIC_READ : 0);
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // Shared for reading and writing, as a C stream's open shares it: the
        // save code opens the finished temporary again before it is closed.
        HANDLE h = CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               attempt ? CREATE_NEW : OPEN_ALWAYS, flags, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return INVALID_HANDLE_VALUE;
        BY_HANDLE_FILE_INFORMATION info;
        const bool plain =
            GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
            !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
        if (plain)
        {
            // The old contents are cut only now, after the check, with the position still at 0.
            // Creating with truncation would have emptied the file before it could be examined.
            if (SetEndOfFile(h))
                return h;
            CloseHandle(h);
            return INVALID_HANDLE_VALUE;
        }
        // The handle was opened without delete sharing, so the deletion below would fail while it
        // is open.
        CloseHandle(h);
        if (attempt || !DeleteFileW(wide.c_str()))
            return INVALID_HANDLE_VALUE;
        if (zulPlatform::cApp)
            zulPlatform::cApp->Warning("%s was not a plain file: removed it to write a new one\n", path);
    }
    return INVALID_HANDLE_VALUE;
}

zulFileHandle* zulPlatformFileWindows::OpenTemporaryPath(const char* path)
{
    HANDLE h = OpenTemporaryHandle(path, false);
    return h == INVALID_HANDLE_VALUE ? nullptr : new zulFileHandleWindows(h);
}

// existed is written only on failure, where true means that the name is already taken, be it by a
// directory or a file.
bool zulPlatformFileWindows::CreateDirectoryPath(const char* path, bool* existed)
{
    if (CreateDirectoryW(ToWidePath(path).c_str(), nullptr))
        return true;
    *existed = GetLastError() == ERROR_ALREADY_EXISTS;
    return false;
}

void zulPlatformFileWindows::RemoveDirectoryPath(const char* path)
{
    // The system removes only an empty directory; a failure is not reported.
    RemoveDirectoryW(ToWidePath(path).c_str());
}

bool zulPlatformFileWindows::MovePath(const char* destination, const char* source)
{
    // Without the replace flag an existing destination makes the move fail;
    // across volumes the system copies and deletes.
    return MoveFileExW(ToWidePath(source).c_str(), ToWidePath(destination).c_str(), MOVEFILE_COPY_ALLOWED) !=
           0;
}

bool zulPlatformFileWindows::ReplacePath(const char* target, const char* finished)
{
    const std::wstring source = ToWidePath(finished);
    // Flushing needs write access, although nothing is written here. Both kinds of sharing let the
    // open succeed beside a handle from OpenTemporaryHandle.
    HANDLE file = CreateFileW(source.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // The contents go to the disk before the rename: in the other order a power cut could leave
    // the target's name on an incomplete file. If the flush fails, the target is not touched.
    const bool flushed = FlushFileBuffers(file) != 0;
    // This handle does not share deletion, which a rename needs, so it must be closed first.
    CloseHandle(file);
    // Write-through: the call returns once the rename is on the disk.
    return flushed && MoveFileExW(source.c_str(), ToWidePath(target).c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

zulPlatformDirectoryWindows::~zulPlatformDirectoryWindows()
{
    EndSearch();
}

// May be called repeatedly: m_find is either null or an open search, and it is cleared after
// closing.
void zulPlatformDirectoryWindows::EndSearch()
{
    if (m_find)
        FindClose(m_find);
    m_find = nullptr;
}

// Returns 0 or an errno value. An empty path has no attributes and ends as ENOENT, so the pattern
// below is never empty when its last character is read.
int zulPlatformDirectoryWindows::Locate(const char* path)
{
    const std::wstring wide = zulPlatformFileWindows::ToWidePath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return ENOENT;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ENOTDIR;
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr);
    // The full path keeps the search independent of later changes of the current directory. When
    // the buffer is too small the returned length is the size needed, at least MAX_PATH, and the
    // path is used as given.
    m_pattern = length > 0 && length < MAX_PATH ? std::wstring(full, length) : wide;
    // A drive's root already ends in a separator: "C:\" becomes "C:\*", while "C:\save" becomes
    // "C:\save\*".
    if (m_pattern.back() != L'\\' && m_pattern.back() != L'/')
        m_pattern += L'\\';
    m_pattern += L'*';
    return 0;
}

zulPlatformDirEntry* zulPlatformDirectoryWindows::Next()
{
    errno = 0;
    // A negative position marks the end of the search, 0 that it has not begun; the first call
    // thus opens it with FindFirstFileW, which already delivers an entry.
    if (m_position < 0)
        return nullptr;
    WIN32_FIND_DATAW found;
    if (m_position == 0)
    {
        HANDLE h = FindFirstFileW(m_pattern.c_str(), &found);
        if (h == INVALID_HANDLE_VALUE)
        {
            // The invalid handle is not stored in m_find, so EndSearch has nothing to close.
            m_position = -1;
            return nullptr;
        }
        m_find = h;
    }
    else if (!FindNextFileW(m_find, &found))
    {
        if (GetLastError() == ERROR_NO_MORE_FILES)
            errno = 0;
        MarkEnd();
        return nullptr;
    }
    const std::string name = zulPlatformFileWindows::FromWide(found.cFileName);
    return TakeEntry(name.data(), name.size());
}
