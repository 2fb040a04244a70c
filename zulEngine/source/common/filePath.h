// zulFilePath: takes a path apart into volume, folders, file name and
// extension and puts the parts together again with a chosen separator. It
// knows drive letters, UNC shares (two leading separators) and volume GUID
// paths ("\\?\Volume{...}\"), and accepts '/' and '\' alike.
//
// Usage:
//   zulFilePath p("C:/games/save/slot.dat");
//   zulStr folder = p.GetPath(zulFilePath::PATH_VOLUME);       // "C:\games\save"
//   zulStr full = p.GetPath(zulFilePath::PATH_VOLUME | zulFilePath::PATH_TRAILING) + p.GetFileName();
#pragma once
#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/zstring.h"

class zulFilePath
{
public:
    // GetPath flags.
    enum : u32
    {
        PATH_VOLUME = 1,   // begin with the volume
        PATH_TRAILING = 2, // a separator after the last folder too
        PATH_BACKSLASH = 4,
        PATH_SLASH = 8 // join with '/' (unless PATH_BACKSLASH is also set)
    };

    zulFilePath();
    explicit zulFilePath(const zulStr& path);
    zulFilePath(const zulStr& folder, const zulStr& file);
    zulFilePath(const zulFilePath&) = default;
    zulFilePath& operator=(const zulFilePath&) = default;
    zulFilePath& operator=(zulFilePath&& other) noexcept;

    void Clear();
    void Set(const zulStr& path);
    // The folder gives volume and folders; the file must be a bare file name.
    void SetFolderAndFile(const zulStr& folder, const zulStr& file);
    zulStr GetPath(u32 flags) const;
    zulStr GetFileName() const;

    const zulStr& GetVolume() const { return m_volume; }
    const zulStr& GetName() const { return m_name; }
    const zulStr& GetExtension() const { return m_extension; }
    const zulArray<zulStr>& GetFolders() const { return m_folders; }
    bool HasExtension() const { return m_bHasExtension; }
    bool IsRelative() const { return m_bRelative; }

    // Not empty and without ':', '\' or '/'.
    static bool IsFileNameOnly(const zulStr& path);
    static bool IsVolumeGuidPath(const zulStr& path);
    // Two leading separators and a third character that is not one.
    static bool IsUncPath(const zulStr& path);
    static void SplitVolume(const zulStr& path, zulStr& volume, zulStr& rest);
    static zulStr VolumeToString(const zulStr& volume);
    static void SplitPath(const zulStr& path, zulStr& volume, zulStr& directory, zulStr& name,
                          zulStr& extension, bool& hasExtension);

private:
    void SetFolders(const zulStr& directory);

    zulStr m_volume;
    zulStr m_name;
    zulStr m_extension;
    zulArray<zulStr> m_folders{64};
    bool m_bHasExtension = false;
    bool m_bRelative = true;
};
