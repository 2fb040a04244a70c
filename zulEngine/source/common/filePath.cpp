/*
 * Splits a Windows-style path into volume, folder list, name and extension, and joins the parts
 * again. Set goes through SplitPath, where SplitVolume first brings volume GUID and UNC paths into
 * the drive form with a colon, and then lets SetFolders cut the directory into folders. Both
 * slashes are accepted and doubled ones collapse; GetPath writes a single kind. m_bRelative and
 * m_bHasExtension keep what the strings can't show: a leading separator and a dot with nothing
 * after it.
 */
#include "zulEngine/source/common/filePath.h"

#include <string>
#include <utility>

#include "zulEngine/source/common/zassert.h"

namespace
{
const char GUID_PREFIX[] = "\\\\?\\";

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

zulStr ToStr(const std::string& s)
{
    zulStr out;
    out.Assign(s.c_str(), s.size());
    return out;
}

std::string ToStd(const zulStr& s)
{
    return std::string(s.CStr(), s.Length());
}
} // namespace

zulFilePath::zulFilePath()
{
    Clear();
}

zulFilePath::zulFilePath(const zulStr& path)
{
    Set(path);
}

zulFilePath::zulFilePath(const zulStr& folder, const zulStr& file)
{
    SetFolderAndFile(folder, file);
}

zulFilePath& zulFilePath::operator=(zulFilePath&& other) noexcept
{
    if (this != &other)
    {
        m_volume = std::move(other.m_volume);
        m_name = std::move(other.m_name);
        m_extension = std::move(other.m_extension);
        m_folders = std::move(other.m_folders);
        m_bHasExtension = other.m_bHasExtension;
        m_bRelative = other.m_bRelative;
    }
    return *this;
}

void zulFilePath::Clear()
{
    m_volume = "";
    m_name = "";
    m_extension = "";
    m_folders.Clear();
    m_bHasExtension = false;
    m_bRelative = true;
}

bool zulFilePath::IsFileNameOnly(const zulStr& path)
{
    if (path.IsEmpty())
        return false;
    for (u64 i = 0; i < path.Length(); ++i)
    {
        const char c = path.CStr()[i];
        if (c == ':' || IsSeparator(c))
            return false;
    }
    return true;
}

bool zulFilePath::IsVolumeGuidPath(const zulStr& path)
{
    const std::string s = ToStd(path);
    // The prefix takes 11 characters, the GUID 36 and the closing brace 1, which puts the
    // backslash at index 48.
    return s.size() >= 49 && s.compare(0, 11, "\\\\?\\Volume{") == 0 && s[48] == '\\';
}

bool zulFilePath::IsUncPath(const zulStr& path)
{
    // Reads through the checked index operator: a too-short text is a
    // caller's fault that the assertion reports (the read itself stays on
    // the terminator, inside the buffer).
    return IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2]);
}

void zulFilePath::SplitVolume(const zulStr& path, zulStr& volume, zulStr& rest)
{
    std::string s = ToStd(path);
    bool found = false;
    if (IsVolumeGuidPath(path))
    {
        // "\\?\Volume{...}\a" becomes "Volume{...}:\a", so the common split at the colon works and
        // rest keeps its leading separator.
        s[48] = ':';
        s.insert(49, 1, '\\');
        s.erase(0, 4);
        found = true;
    }
    else if (s.size() > 3 && IsUncPath(path))
    {
        // "\\server\share\a" becomes "server:\share\a": the volume is server, and share turns into
        // the first folder.
        s.erase(0, 2);
        const size_t sep = s.find_first_of("/\\");
        if (sep != std::string::npos)
        {
            s[sep] = ':';
            s.insert(sep + 1, 1, '\\');
            found = true;
        }
    }
    else
    {
        const size_t colon = s.find(':');
        // A colon counts only after a single leading letter: "C:a" has volume C, "ab:c" has none.
        found = colon == 1 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
    }

    const size_t colon = found ? s.find(':') : std::string::npos;
    if (colon == std::string::npos)
    {
        volume = "";
        rest = ToStr(s);
        return;
    }
    volume = ToStr(s.substr(0, colon));
    rest = ToStr(s.substr(colon + 1));
}

zulStr zulFilePath::VolumeToString(const zulStr& volume)
{
    if (volume.IsEmpty())
        return zulStr();
    if (volume.Length() == 1)
        return volume + ":";
    // The closing backslash is there for the test alone, as IsVolumeGuidPath wants one at index
    // 48.
    const zulStr guid = zulStr(GUID_PREFIX) + volume + "\\";
    if (IsVolumeGuidPath(guid))
        return zulStr(GUID_PREFIX) + volume;
    return zulStr("\\\\") + volume;
}

void zulFilePath::SplitPath(const zulStr& path, zulStr& volume, zulStr& directory, zulStr& name,
                            zulStr& extension, bool& hasExtension)
{
    zulStr restStr;
    SplitVolume(path, volume, restStr);
    const std::string rest = ToStd(restStr);

    const size_t dot = rest.rfind('.');
    const size_t sep = rest.find_last_of("/\\");
    // The last dot starts an extension unless it opens the name or lies in a folder: "a.tar.gz"
    // gives "a.tar" and "gz", while ".cfg" and "dir.d\file" have none. A trailing dot, as in "a.",
    // gives an empty extension with hasExtension true.
    bool isExtDot = dot != std::string::npos && dot != 0 && !IsSeparator(rest[dot - 1]) &&
                    (sep == std::string::npos || dot > sep);

    // A separator at index 0 is kept as the directory, so "\a.txt" stays rooted and differs from
    // "a.txt".
    if (sep == std::string::npos)
        directory = "";
    else if (sep == 0)
        directory = ToStr(rest.substr(0, 1));
    else
        directory = ToStr(rest.substr(0, sep));

    const size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
    const size_t nameEnd = isExtDot ? dot : rest.size();
    name = ToStr(rest.substr(nameStart, nameEnd - nameStart));
    if (isExtDot)
    {
        extension = ToStr(rest.substr(dot + 1));
        hasExtension = true;
    }
    else
    {
        extension = "";
        hasExtension = false;
    }
}

void zulFilePath::SetFolders(const zulStr& directory)
{
    m_folders.Clear();
    if (directory.IsEmpty())
    {
        m_bRelative = true;
        return;
    }
    zulStr volume, restStr;
    SplitVolume(directory, volume, restStr);
    if (!volume.IsEmpty())
        m_bRelative = false;
    const std::string rest = ToStd(restStr);
    if (rest.empty())
        return;
    // The first character overrules the volume: "C:maps" is relative, "C:\maps" is not.
    m_bRelative = !IsSeparator(rest[0]);
    size_t start = 0;
    while (start <= rest.size())
    {
        size_t end = rest.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = rest.size();
        if (end > start)
            m_folders.Add(ToStr(rest.substr(start, end - start)));
        start = end + 1;
    }
}

void zulFilePath::Set(const zulStr& path)
{
    zulStr volume, directory, name, extension;
    bool hasExtension = false;
    SplitPath(path, volume, directory, name, extension, hasExtension);
    m_bRelative = true;
    // The volume is already split off, so two leading separators are just doubled ones, as in
    // "C:\\data\maps\a.txt". Dropping one keeps SetFolders from reading data as a server and
    // losing it from the folders.
    if (directory.Length() > 3 && IsUncPath(directory))
        SetFolders(directory.Substr(1, directory.Length() - 1));
    else
        SetFolders(directory);
    m_volume = volume;
    m_name = name;
    m_extension = extension;
    m_bHasExtension = hasExtension;
}

void zulFilePath::SetFolderAndFile(const zulStr& folder, const zulStr& file)
{
    zulStr voltmp, pathtmp, name, extension;
    bool hasExtension = false;
    SplitPath(file, voltmp, pathtmp, name, extension, hasExtension);
    zulAssert(voltmp.IsEmpty() && pathtmp.IsEmpty());

    zulStr folderPath = folder;
    // Without a closing separator "maps" would be split as a file name. The empty test comes first
    // because Length() - 1 needs at least one character.
    if (folderPath.IsEmpty() || !IsSeparator(folderPath[folderPath.Length() - 1]))
        folderPath += "\\";
    Set(folderPath);
    const zulStr& nametmp = m_name;
    const zulStr& exttmp = m_extension;
    zulAssert(nametmp.IsEmpty() && exttmp.IsEmpty());

    m_name = name;
    m_extension = extension;
    m_bHasExtension = hasExtension;
}

zulStr zulFilePath::GetPath(u32 flags) const
{
    // Backslash unless PATH_SLASH is given without PATH_BACKSLASH.
    const char sep[2] = {(flags & PATH_SLASH) && !(flags & PATH_BACKSLASH) ? '/' : '\\', 0};
    zulStr out;
    if (flags & PATH_VOLUME)
        out += VolumeToString(m_volume);
    // The root separator doesn't depend on PATH_TRAILING: volume C without folders gives "C:\"
    // under PATH_VOLUME alone.
    if (!m_bRelative)
        out += sep;
    const u32 count = m_folders.Length();
    for (u32 i = 0; i < count; ++i)
    {
        out += m_folders[i];
        if (i + 1 < count || (flags & PATH_TRAILING))
            out += sep;
    }
    return out;
}

zulStr zulFilePath::GetFileName() const
{
    // Tests the flag, not the text, so "a." gets its dot back.
    if (!m_bHasExtension)
        return m_name;
    return m_name + "." + m_extension;
}
