#include "zulEngine/source/platform/windows/platformFileWindows.h"

#include "zulEngine/source/platform/windows/winHeaders.h"

#include <cerrno>
#include <cstring>

#include "zulEngine/source/common/zassert.h"

namespace
{
zulPlatformFileWindows s_file;
zulPlatformDirectoryFactory<zulPlatformDirectoryWindows> s_directoryFactory;

bool GetAttributes(const char* path, WIN32_FILE_ATTRIBUTE_DATA& data)
{
    if (!path || !*path)
        return false;
    return GetFileAttributesExW(zulPlatformFileWindows::ToWidePath(path).c_str(), GetFileExInfoStandard,
                                &data) != 0;
}

bool IsFolder(const WIN32_FILE_ATTRIBUTE_DATA& data)
{
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

u64 SizeOf(const WIN32_FILE_ATTRIBUTE_DATA& data)
{
    return ((u64)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}
} // namespace

zulPlatformFile* zulPlatform::cFile = &s_file;

std::wstring zulPlatformFileWindows::ToWidePath(const char* path)
{
    if (!path || !*path)
        return std::wstring();
    std::string text = path;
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
        FlushFileBuffers(m_handle);
        CloseHandle(m_handle);
    }
    m_handle = nullptr;
}

bool zulFileHandleWindows::IsValid() const
{
    return m_handle && m_handle != INVALID_HANDLE_VALUE;
}

i64 zulFileHandleWindows::Tell()
{
    zulAssert(IsValid());
    LARGE_INTEGER zero = {}, pos = {};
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

bool zulFileHandleWindows::SeekFromEnd(i64 offset)
{
    zulAssert(IsValid());
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return SetFilePointerEx(m_handle, to, nullptr, FILE_END) != 0;
}

bool zulFileHandleWindows::Read(void* buffer, u64 size, u64* countOut)
{
    zulAssert(IsValid());
    if (countOut)
        *countOut = 0;
    u8* dest = static_cast<u8*>(buffer);
    u64 done = 0;
    while (done < size)
    {
        const DWORD chunk = (DWORD)(size - done < ZUL_FILE_CHUNK ? size - done : ZUL_FILE_CHUNK);
        DWORD got = 0;
        if (!ReadFile(m_handle, dest + done, chunk, &got, nullptr))
            return false;
        if (got == 0)
            break;
        done += got;
        if (countOut)
            *countOut = done;
    }
    return countOut ? true : done == size;
}

bool zulFileHandleWindows::Write(const void* buffer, u64 size, u64* countOut)
{
    zulAssert(IsValid());
    if (countOut)
        *countOut = 0;
    const u8* src = static_cast<const u8*>(buffer);
    u64 done = 0;
    while (done < size)
    {
        const DWORD chunk = (DWORD)(size - done < ZUL_FILE_CHUNK ? size - done : ZUL_FILE_CHUNK);
        DWORD put = 0;
        if (!WriteFile(m_handle, src + done, chunk, &put, nullptr))
            return false;
        if (put == 0)
            break;
        done += put;
        if (countOut)
            *countOut = done;
    }
    return countOut ? true : done == size;
}

bool zulPlatformFileWindows::Exists(const char* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetAttributes(path, data) && !IsFolder(data);
}

u64 zulPlatformFileWindows::GetFileSize(const char* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetAttributes(path, data) || IsFolder(data))
        return 0;
    return SizeOf(data);
}

bool zulPlatformFileWindows::Delete(const char* path)
{
    if (!path || !*path)
        return false;
    return DeleteFileW(ToWidePath(path).c_str()) != 0;
}

bool zulPlatformFileWindows::IsReadOnly(const char* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetAttributes(path, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool zulPlatformFileWindows::SetReadOnly(const char* path, bool readOnly)
{
    if (!path || !*path)
        return false;
    return SetFileAttributesW(ToWidePath(path).c_str(),
                              readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL) != 0;
}

zulFileInfo zulPlatformFileWindows::GetFileInfo(const char* path)
{
    zulFileInfo info;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetAttributes(path, data))
        return info;
    info.isDirectory = IsFolder(data);
    info.size = info.isDirectory ? 0 : SizeOf(data);
    info.isReadOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    return info;
}

zulFileHandle* zulPlatformFileWindows::OpenRead(const char* path, bool shareWrite)
{
    if (!path || !*path)
        return nullptr;
    const DWORD share = FILE_SHARE_READ | (shareWrite ? FILE_SHARE_WRITE : 0);
    HANDLE h = CreateFileW(ToWidePath(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    return new zulFileHandleWindows(h);
}

zulFileHandle* zulPlatformFileWindows::OpenWrite(const char* path, bool append)
{
    if (!path || !*path)
        return nullptr;
    HANDLE h = CreateFileW(ToWidePath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                           append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    zulFileHandleWindows* handle = new zulFileHandleWindows(h);
    if (append && !handle->SeekFromEnd(0))
    {
        delete handle;
        return nullptr;
    }
    return handle;
}

bool zulPlatformFileWindows::DirectoryExists(const char* path)
{
    if (!path || !*path)
        return true;
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetAttributes(path, data) && IsFolder(data);
}

bool zulPlatformFileWindows::CreateDirectory(const char* path)
{
    if (!path || !*path)
        return false;
    if (CreateDirectoryW(ToWidePath(path).c_str(), nullptr))
        return true;
    return GetLastError() == ERROR_ALREADY_EXISTS && DirectoryExists(path);
}

bool zulPlatformFileWindows::RemoveDirectory(const char* path)
{
    if (!path || !*path)
        return false;
    RemoveDirectoryW(ToWidePath(path).c_str());
    WIN32_FILE_ATTRIBUTE_DATA data;
    return !(GetAttributes(path, data) && IsFolder(data));
}

bool zulPlatformFileWindows::Move(const char* destination, const char* source)
{
    if (!destination || !*destination || !source || !*source)
        return false;
    // Without the replace flag an existing destination makes the move fail;
    // across volumes the system copies and deletes.
    return MoveFileExW(ToWidePath(source).c_str(), ToWidePath(destination).c_str(), MOVEFILE_COPY_ALLOWED) !=
           0;
}

zulPlatformDirectoryWindows::~zulPlatformDirectoryWindows()
{
    EndSearch();
}

void zulPlatformDirectoryWindows::EndSearch()
{
    if (m_find)
        FindClose(m_find);
    m_find = nullptr;
}

bool zulPlatformDirectoryWindows::Open(const char* path)
{
    errno = 0;
    if (!path)
    {
        errno = EFAULT;
        return false;
    }
    if (!*path)
    {
        errno = ENOTDIR;
        return false;
    }
    const std::wstring wide = zulPlatformFileWindows::ToWidePath(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
    {
        errno = ENOENT;
        return false;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        errno = ENOTDIR;
        return false;
    }
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr);
    m_pattern = length > 0 && length < MAX_PATH ? std::wstring(full, length) : wide;
    if (m_pattern.back() != L'\\' && m_pattern.back() != L'/')
        m_pattern += L'\\';
    m_pattern += L'*';
    Restart();
    return true;
}

zulPlatformDirEntry* zulPlatformDirectoryWindows::Next()
{
    errno = 0;
    if (m_position < 0)
        return nullptr;
    WIN32_FIND_DATAW found;
    if (m_position == 0)
    {
        HANDLE h = FindFirstFileW(m_pattern.c_str(), &found);
        if (h == INVALID_HANDLE_VALUE)
        {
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
