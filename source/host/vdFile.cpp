/*
 * Gives real files and package files one handle type. A real file is a stdio stream in fp; a
 * package file is a read-only memory block with its own position, and the calls choose between
 * them by testing fp. Open handles form a linked list, through which vd_fopen finds a block that
 * is already held and shares it by count; vd_fclose releases the block with its last handle. The
 * list and the counts have no lock, so opening and closing must not overlap between threads.
 */
#include "source/host/vdFile.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "zulEngine/source/common/platformFile.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/platform/stdioFile.h"

// One per package block, shared by the handles reading it; each handle keeps its own position.
struct vdSharedBuffer
{
    u8* data;
    int references;
};

static vdGameFile* vd_open_files = nullptr;

static vdGameFile* vd_new_handle()
{
    // Zeroed memory matters: the null path, fp and owner let a half-built handle go straight to
    // vd_unlink_handle.
    vdGameFile* file = (vdGameFile*)std::calloc(1, sizeof(vdGameFile));
    if (!file)
        return nullptr;
    file->next = vd_open_files;
    vd_open_files = file;
    return file;
}

static void vd_unlink_handle(vdGameFile* file)
{
    // Walks the links rather than the handles, so removing the first one needs no special case.
    for (vdGameFile** link = &vd_open_files; *link; link = &(*link)->next)
    {
        if (*link == file)
        {
            *link = file->next;
            break;
        }
    }
    // Frees only the path and the handle. The stream or block must be given up before this.
    std::free(file->path);
    std::free(file);
}

static std::filesystem::path vd_native_path(const char* name)
{
    // Names are UTF-8, which a path built from a plain char string would not assume on Windows.
    return std::filesystem::u8path(name);
}

// A handle of the operating-system file fp, opened by the name.
static vdGameFile* vd_wrap_stream(FILE* fp, const char* name)
{
    if (!fp)
        return nullptr;
    vdGameFile* file = vd_new_handle();
    char* path = (char*)std::malloc(std::strlen(name) + 1);
    // The stream belongs to this function from the start, so a failure has to close it as well as
    // undo whichever allocation worked.
    if (!file || !path)
    {
        std::fclose(fp);
        std::free(path);
        if (file)
            vd_unlink_handle(file);
        return nullptr;
    }
    std::strcpy(path, name);
    file->fp = fp;
    file->path = path;
    return file;
}

vdGameFile* vd_fopen_temporary(const char* name, const char* mode)
{
    if (!name || !mode)
        return nullptr;
    return vd_wrap_stream(zulPlatform::OpenStdioTemporary(name, mode), name);
}

vdGameFile* vd_fopen(const char* name, int real, const char* mode)
{
    if (!name || !mode)
        return nullptr;
    if (real)
        return vd_wrap_stream(zulPlatform::OpenStdioFile(name, mode), name);

    // Package files are read-only: "rb" passes, while "wb" and "rb+" are refused. A shorter mode
    // already fails the first test, so mode[2] is never read past its end.
    if (std::strncmp(mode, "rb", 2) != 0 || mode[2] == '+')
        return nullptr;
    u8* data = nullptr;
    i64 size = 0;
    if (!vd_pak_read(name, &data, &size))
        return nullptr;
    // Positions are kept in 32 bits, so a larger block could not be read to its end.
    if (size > INT32_MAX)
    {
        vd_pak_release(data);
        return nullptr;
    }
    // The package layer may hand out the block it gave an open handle.
    vdSharedBuffer* owner = nullptr;
    for (vdGameFile* f = vd_open_files; f; f = f->next)
        if (f->buffer && f->buffer == data)
            owner = f->owner;
    if (!owner)
    {
        owner = (vdSharedBuffer*)std::malloc(sizeof(vdSharedBuffer));
        if (!owner)
        {
            vd_pak_release(data);
            return nullptr;
        }
        owner->data = data;
        owner->references = 0;
    }
    vdGameFile* file = vd_new_handle();
    if (!file)
    {
        // A count of 0 means the owner was made just above. Otherwise other handles still read the
        // block and it must stay.
        if (owner->references == 0)
        {
            vd_pak_release(data);
            std::free(owner);
        }
        return nullptr;
    }
    owner->references++;
    file->buffer = data;
    file->owner = owner;
    file->size = size;
    file->position = 0;
    return file;
}

int vd_fclose(vdGameFile* file)
{
    if (!file)
        return -1;
    int result = 0;
    if (file->owner)
    {
        if (--file->owner->references == 0)
        {
            vd_pak_release(file->owner->data);
            std::free(file->owner);
        }
    }
    else if (file->fp)
    {
        result = std::fclose(file->fp);
    }
    // The handle is gone even when fclose reports an error, so it must not be used or closed
    // again.
    vd_unlink_handle(file);
    return result;
}

size_t vd_fread(void* destination, size_t element_size, size_t count, vdGameFile* file)
{
    if (!file || element_size == 0)
        return 0;
    if (file->fp)
        return std::fread(destination, element_size, count, file->fp);
    i64 left = file->size - file->position;
    if (left <= 0)
        return 0;
    // Copies whole elements only. With 10 bytes left, elements of 4 and a count of 5, it copies 2,
    // moves on by 8 and leaves 2 bytes unread.
    size_t n = (size_t)left / element_size;
    if (n > count)
        n = count;
    std::memcpy(destination, file->buffer + file->position, n * element_size);
    file->position += (i32)(n * element_size);
    return n;
}

size_t vd_fwrite(const void* source, size_t element_size, size_t count, vdGameFile* file)
{
    if (!file)
        return 0;
    zulAssert(file->buffer == nullptr && "GETBUFFER(file) == nullptr");
    if (!file->fp)
        return 0;
    return std::fwrite(source, element_size, count, file->fp);
}

// The handle vd_fgetc reads from. It must be open or null; null reads as the end of a file, -1.
vdGameFile* vd_fgetc_source = nullptr;

int vd_fgetc_from(vdGameFile* file)
{
    if (!file)
        return -1;
    if (file->fp)
        return std::fgetc(file->fp);
    if (file->position >= file->size)
        return -1;
    return file->buffer[file->position++];
}

int vd_fgetc()
{
    return vd_fgetc_from(vd_fgetc_source);
}

int vd_fseek(vdGameFile* file, i64 offset, int whence)
{
    if (!file)
        return -1;
    if (file->fp)
    {
        // Game files stay far below 2 GB, so the portable long offset serves.
        if (offset > LONG_MAX || offset < LONG_MIN)
            return -1;
        return std::fseek(file->fp, (long)offset, whence);
    }
    // In a package file a seek outside the data is clamped and still succeeds: with 100 bytes,
    // SEEK_END and -120 land on 0, and SEEK_SET and 150 land on 100.
    i64 base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->size : 0;
    i64 position = base + offset;
    if (position < 0)
        position = 0;
    if (position > file->size)
        position = file->size;
    file->position = (i32)position;
    return 0;
}

i64 vd_ftell(vdGameFile* file)
{
    if (!file)
        return -1;
    if (file->fp)
    {
        return (i64)std::ftell(file->fp);
    }
    return file->position;
}

int vd_fflush(vdGameFile* file)
{
    return file && file->fp ? std::fflush(file->fp) : 0;
}

bool vd_ftruncate(vdGameFile* file, i64 length)
{
    if (!file || !file->fp || !file->path || length < 0)
        return false;
    // The resize goes by path, past the stream, so buffered bytes must reach the file first or a
    // later flush could write them beyond the new end.
    if (std::fflush(file->fp) != 0)
        return false;
    std::error_code error;
    std::filesystem::resize_file(vd_native_path(file->path), (std::uintmax_t)length, error);
    return !error;
}

i64 vd_fsize(vdGameFile* file)
{
    if (!file)
        return -1;
    if (!file->fp)
        return file->size;
    // A stream is measured by seeking to its end and back, so the caller's position survives.
    i64 here = vd_ftell(file);
    if (here < 0 || vd_fseek(file, 0, SEEK_END) != 0)
        return -1;
    i64 size = vd_ftell(file);
    if (vd_fseek(file, here, SEEK_SET) != 0)
        return -1;
    return size;
}

bool vd_file_exists(const char* name, int real)
{
    if (!name)
        return false;
    if (!real)
        return vd_pak_exists(name);
    // With an error code, a failed lookup gives false instead of throwing.
    std::error_code error;
    return std::filesystem::exists(vd_native_path(name), error);
}

bool vd_file_rename(const char* from, const char* to)
{
    // Every rename here puts a finished temporary file in the place of the
    // real one: its bytes go to the disk first.
    return from && to && zulPlatform::cFile->Replace(to, from);
}

bool vd_file_remove(const char* name)
{
    std::error_code error;
    // False also when there was no such file, so false alone does not mean the file is still
    // there.
    return std::filesystem::remove(vd_native_path(name), error);
}
