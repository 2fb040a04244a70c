/*
 * Mounts zip packages and finds, reads and lists the files in them, with loose files under the
 * base path coming first when developer is on. LoadZipFile puts each package at the head of a
 * list, so a later one hides equal names in earlier ones, and ReadFile unpacks entries and
 * remembers the blocks it handed out. Init must come before loading because it starts the SHA-1
 * that every mounted entry feeds, and WrapUp ends it. m_mutex covers mounting, reading and
 * removal, while the tagged-memory mutex covers the links between blocks and cache slots.
 */
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/core/bind.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/platformFile.h"

// Looked at when a package is opened, so a change affects packages loaded afterwards.
static zulCvar sys_zpfram(zulCvar::kListed, "sys_zpfram", "0", "Load all ZPF files into RAM",
                          CVF_BOOL | CVF_ARCHIVE);
static zulCvar g_language(zulCvar::kListed, "g_language", "", "Language localization",
                          CVF_STRING | CVF_ARCHIVE);

static zulPakFileLocal s_pakFile;
zulPakFileLocal* zul::cPakFile = &s_pakFile;

namespace
{
// Includes the terminator. Package paths are held in buffers of this size as well.
constexpr u32 kNameSize = 512;

// Lower-cases A-Z only, cut to the 511 characters a stored name can have.
void LowerName(const char* name, char (&out)[kNameSize])
{
    // Stored names and looked-up names both pass through here, which makes lookups ignore case:
    // "Maps/E1.TXT" becomes "maps/e1.txt". Slashes stay as they are, so "a/b" and "a\b" are
    // different keys.
    u32 i = 0;
    for (; name[i] && i < kNameSize - 1; ++i)
    {
        char c = name[i];
        out[i] = (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
    }
    out[i] = 0;
}

// Applied to the stored package path and to the one given to RemoveFile, so the two compare equal
// whichever slash the caller used.
void Backslashes(char* text)
{
    for (; *text; ++text)
        if (*text == '/')
            *text = '\\';
}

// A package's stored path as messages show it, with forward slashes, which
// every platform reads.
zulStr ShownPath(const char* stored)
{
    zulStr shown(stored);
    for (u64 i = 0; i < shown.Length(); ++i)
        if (shown[i] == '\\')
            shown[i] = '/';
    return shown;
}

zulStr BaseFolderPath(const char* name)
{
    zulStr path(zf_basepath.GetString());
    path += "/";
    path += name;
    return path;
}

// Makes a cache slot the owner record of the block it points at, so that
// freeing or purging the block clears the slot.
void AttachCache(void** slot)
{
    // The block keeps the slot's address, so the file_t holding the slot must not move or be
    // destroyed while linked; DetachCache has to run first.
    std::lock_guard<std::recursive_mutex> lock(zulTaggedMemory::GetMutex());
    zulTaggedMemory::GetBlock(*slot, __FILE__, __LINE__)->owner = slot;
}

// Forgets a cached block without freeing it: its holder keeps it.
void DetachCache(void** slot)
{
    std::lock_guard<std::recursive_mutex> lock(zulTaggedMemory::GetMutex());
    // The owner link goes first: freeing the block later would otherwise write to a slot that may
    // no longer exist. An empty slot is accepted.
    if (*slot)
        zulTaggedMemory::GetBlock(*slot, __FILE__, __LINE__)->owner = nullptr;
    *slot = nullptr;
}
} // namespace

zulPakFileLocal::zulPakFileLocal() {}

zulPakFileLocal::~zulPakFileLocal()
{
    // Mounted packages are not released here; that is the work of Shutdown.
    delete m_pArchiveHash;
    m_pArchiveHash = nullptr;
}

// Requires a name relative to the base path: a null or empty name, a leading slash, a drive letter
// or a ".." component is refused.
bool zulPakFileLocal::IsSafeLooseName(const char* name)
{
    if (!name || !name[0] || name[0] == '/' || name[0] == '\\')
        return false;
    if (((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':')
        return false;
    // ".." as a whole path component.
    for (const char* p = name; *p;)
    {
        const char* end = p;
        while (*end && *end != '/' && *end != '\\')
            ++end;
        // Whole components are compared, so "a/../b" is refused while "a..b/c" passes.
        if (end - p == 2 && p[0] == '.' && p[1] == '.')
            return false;
        p = *end ? end + 1 : end;
    }
    return true;
}

void zulPakFileLocal::Init()
{
    int arg = zulPlatform::cApp->CheckParm("-basepath");
    // The option counts only if another argument follows it; otherwise the platform's own base
    // path is used.
    if (arg > 0 && arg + 1 < zulPlatform::cApp->Argc())
        zf_basepath.Set(zulPlatform::cApp->Argv()[arg + 1]);
    else
        zf_basepath.Set(zulPlatform::cApp->GetBasePath());
    // AddArchiveHash asserts that a hash object exists, so this has to happen before the first
    // package is loaded.
    ResetHash();
    zulPlatform::cApp->Printf("File System Initialized\n");
}

// Mounts a package completely or not at all. With inBaseFolder the name is taken below the base
// path, otherwise as given. Failures go to Error for the main package and to Warning for other
// kinds.
bool zulPakFileLocal::LoadZipFile(const char* name, u8 kind, bool inBaseFolder)
{
    zulStr path = inBaseFolder ? BaseFolderPath(name) : zulStr(name);
    char stored[kNameSize];
    // This backslash form becomes the package's identity, which RemoveFile compares against.
    zulStr::CopyToBuffer(stored, sizeof(stored), path.CStr());
    Backslashes(stored);
    // The stored text uses backslashes; the file is opened and named in
    // messages by its own name, which every platform accepts.
    const char* shown = path.CStr();
    zulPlatform::cApp->Printf("zulPakFileLocal::LoadZipFile: Loading %s\n", shown);

    const char* why = nullptr;
    UnzipFile* zip = Unzip_Open(path.CStr(), sys_zpfram.GetBool(), &why);
    // why is set when the reader recognised the file but declines its format, so the reason is
    // passed on instead of calling the file damaged.
    if (!zip && why)
    {
        if (kind == ZPF_KIND_MAIN)
            zulPlatform::cApp->Error("zulPakFileLocal::LoadZipFile: %s: %s", shown, why);
        zulPlatform::cApp->Warning("zulPakFileLocal::LoadZipFile: %s: %s\n", shown, why);
        return false;
    }
    if (!zip)
    {
        // Only the main package is vital; a broken add-on is left out. A file
        // that is there but not a readable package is named as damaged, so
        // nobody goes looking for a missing one.
        const bool there = zulPlatform::cFile->Exists(path.CStr());
        const zulStr text(zul::FormatTemp(there ? "%s is damaged" : "Unable to find %s", shown));
        if (kind == ZPF_KIND_MAIN)
            zulPlatform::cApp->Error("zulPakFileLocal::LoadZipFile: %s", text.CStr());
        zulPlatform::cApp->Warning("zulPakFileLocal::LoadZipFile: %s\n", text.CStr());
        return false;
    }

    // From here the archive owns both the zip reader and the file table, and FreeArchive releases
    // them together.
    archive_t* archive = new archive_t;
    archive->zip = zip;
    archive->entryCount = Unzip_GetEntryCount(zip);
    std::memcpy(archive->path, stored, sizeof(stored));
    archive->kind = kind;
    archive->files = new zulTMap<file_t, zulStr>;

    // The listing is read whole before the package is mounted: an entry that
    // does not read leaves the rest unknown, and a package that silently
    // lacks files fails later with a misleading message.
    std::vector<UnzipEntryInfo> read;
    int rc = Unzip_FirstEntry(zip);
    // Ends at the declared count or at the first entry that fails; the size of read then tells
    // which happened.
    while (read.size() < archive->entryCount && rc == UNZIP_OK)
    {
        UnzipEntryInfo info;
        char entryName[kNameSize];
        if (Unzip_GetCurrentEntryInfo(zip, &info, entryName, sizeof(entryName)) != UNZIP_OK)
            break;
        char key[kNameSize];
        LowerName(entryName, key);
        // Two entries whose names differ just in case share one node, and the later one wins. Both
        // are still added to read, so the count check below holds.
        auto* node = archive->files->Find(key);
        if (!node)
            node = archive->files->Add(zulStr(key), file_t());
        file_t& file = node->value;
        // A reused node lets go of its slot before its fields are overwritten.
        DetachCache(&file.cachedData);
        std::memcpy(file.name, entryName, sizeof(file.name));
        // Lets ReadEntry jump straight to this header instead of walking the directory again.
        file.centralPosition = Unzip_GetEntryPosition(zip);
        file.info = info;
        file.cachedData = nullptr;
        // Kept aside instead of hashed at once, so a package that proves damaged adds nothing to
        // the archive hash.
        read.push_back(info);
        rc = Unzip_NextEntry(zip);
    }
    if (read.size() < archive->entryCount)
    {
        // The text is built before FreeArchive because it uses archive->entryCount.
        const zulStr text(zul::FormatTemp("%s is damaged: %u of its %u entries could be read", shown,
                                          u32(read.size()), archive->entryCount));
        FreeArchive(archive);
        if (kind == ZPF_KIND_MAIN)
            zulPlatform::cApp->Error("zulPakFileLocal::LoadZipFile: %s", text.CStr());
        zulPlatform::cApp->Warning("zulPakFileLocal::LoadZipFile: %s\n", text.CStr());
        return false;
    }

    // Taken this late because nobody else can see the archive before it is linked; reading the
    // listing does not hold up other threads.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Searches start at the head, so the newest package wins when several hold the same name.
    archive->next = m_pArchives;
    m_pArchives = archive;
    m_pLastArchive = archive;
    for (const UnzipEntryInfo& info : read)
        AddArchiveHash(info);
    return true;
}

// Hashes the header fields, not the name or the data; changed content shows through the CRC and
// sizes. Must not run after WrapUp, which has finished the hash.
void zulPakFileLocal::AddArchiveHash(const UnzipEntryInfo& i)
{
    zulAssert(m_pArchiveHash);
    if (m_bWrappedUp)
        zulPlatform::cApp->Error("zulPakFileLocal::AddArchiveHash: Archive loading was already finished.");
    // The order of these fields is part of the hash: rearranging them changes the key of every
    // package set.
    const u32 fields[14] = {i.compressedSize, i.compressionMethod,  i.crc,         i.diskNumberStart,
                            i.dosDateTime,    i.externalAttributes, i.flags,       i.internalAttributes,
                            i.nameLength,     i.commentLength,      i.extraLength, i.uncompressedSize,
                            i.versionMadeBy,  i.versionNeeded};
    // 14 fields of 4 bytes, written low byte first so the key does not depend on the host: a CRC
    // of 0x11223344 goes in as 44 33 22 11.
    u8 bytes[56];
    for (int f = 0; f < 14; ++f)
        for (int b = 0; b < 4; ++b)
            bytes[f * 4 + b] = u8(fields[f] >> (8 * b));
    m_pArchiveHash->Update(bytes, sizeof(bytes));
}

// Allowed once per ResetHash. Loading another package afterwards is an error until the hash is
// started again.
void zulPakFileLocal::WrapUp()
{
    zulAssert(m_bWrappedUp == false);
    zulAssert(m_pArchiveHash);
    m_pArchiveHash->Final();
    m_bWrappedUp = true;
    char* hex = m_pArchiveHash->ToHexString();
    // Kept as a member because the hex block is freed on the next line.
    m_hashText = hex;
    ZUL_FREE(hex);
    zulPlatform::cApp->Printf("zulPakFileLocal::WrapUp: Archive key built %s\n", m_hashText.CStr());
}

// Gives an empty string until WrapUp has run. The pointer refers to m_hashText, so it should not
// be held across ResetHash.
const char* zulPakFileLocal::GetArchiveHash()
{
    zulAssert(m_pArchiveHash);
    return m_bWrappedUp ? m_hashText.CStr() : "";
}

void zulPakFileLocal::ResetHash()
{
    delete m_pArchiveHash;
    m_pArchiveHash = new zulHash(HASH_SHA1);
    m_pArchiveHash->Init();
    m_bWrappedUp = false;
    m_hashText = "";
}

// Feeds the entries of the mounted packages into a fresh hash. m_bWrappedUp is false afterwards,
// so WrapUp has to run again before GetArchiveHash returns a key.
void zulPakFileLocal::RestartHash()
{
    ResetHash();
    zulPlatform::cApp->Printf("zulPakFileLocal::RestartHash: Rebuilding hash key...\n");
    for (archive_t* a = m_pArchives; a; a = a->next)
    {
        // Walking the directory keeps the entries in file order; iterating the table would tie the
        // hash to the table's own order.
        int rc = Unzip_FirstEntry(a->zip);
        for (u32 i = 0; i < a->entryCount && rc == UNZIP_OK; ++i)
        {
            char entryName[kNameSize];
            char key[kNameSize];
            if (Unzip_GetCurrentEntryInfo(a->zip, nullptr, entryName, sizeof(entryName)) != UNZIP_OK)
                break;
            LowerName(entryName, key);
            if (auto* node = a->files->Find(key))
                AddArchiveHash(node->value.info);
            rc = Unzip_NextEntry(a->zip);
        }
    }
}

// found tells the caller whether the file could be opened, so an empty loose file (0 bytes, found)
// is told apart from a missing one (-1, not found). On success the caller owns the block.
i64 zulPakFileLocal::ReadLooseFile(const char* name, void** data, zulMemoryTag& tag, bool* found)
{
    *found = false;
    if (!IsSafeLooseName(name))
    {
        zulPlatform::cApp->Warning("zulPakFileLocal::ReadFile: refusing loose file name %s\n", name);
        return -1;
    }
    char path[1024];
    zulStr::SNPrintf(path, sizeof(path), "%s/%s", zf_basepath.GetString(), name);
    Backslashes(path);
    zulScopedFileHandle file(zulPlatform::cFile->OpenRead(path));
    if (!file)
        return -1;
    *found = true;
    i64 size = file->Length();
    if (size < 0)
        size = 0;
    // The extra byte holds a terminating zero, so text can be used as a string and an empty file
    // still gets a block.
    u8* buffer = static_cast<u8*>(ZUL_MALLOC(size_t(size) + 1, tag));
    u64 done = 0;
    while (done < u64(size))
    {
        u64 piece = u64(size) - done < ZUL_FILE_CHUNK ? u64(size) - done : ZUL_FILE_CHUNK;
        u64 got = 0;
        // A failed or empty read ends the loop without an error; the result is then the number of
        // bytes actually read, not the file's length.
        if (!file->Read(buffer + done, piece, &got) || got == 0)
            break;
        done += got;
    }
    buffer[done] = 0;
    *data = buffer;
    return i64(done);
}

// Expects m_mutex to be held, as ReadFile does, because it changes the reader's current entry and
// the cache slot. The first caller gets the block the slot remembers; later callers get copies for
// as long as that block lives.
i64 zulPakFileLocal::ReadEntry(archive_t* archive, file_t& file, void** data, zulMemoryTag& tag)
{
    const u64 size = file.info.uncompressedSize;
    // A block another caller still holds: copy it, so every caller owns what
    // it gets and frees it on its own terms. The tagged-memory lock keeps the
    // holder from freeing it during the copy.
    {
        std::lock_guard<std::recursive_mutex> lock(zulTaggedMemory::GetMutex());
        if (file.cachedData)
        {
            u8* copy = static_cast<u8*>(ZUL_MALLOC(size_t(size) + 1, tag));
            // One byte more than the size, to carry the terminating zero along.
            std::memcpy(copy, file.cachedData, size + 1);
            *data = copy;
            return i64(size);
        }
    }

    UnzipFile* zip = archive->zip;
    // The jump loads the header that Unzip_OpenEntry then works from, so the order matters.
    bool ok =
        Unzip_GoToEntryPosition(zip, file.centralPosition) == UNZIP_OK && Unzip_OpenEntry(zip) == UNZIP_OK;
    u8* buffer = nullptr;
    if (ok)
    {
        // The reader has checked the declared size against the archive.
        buffer = static_cast<u8*>(ZUL_MALLOC(size_t(size) + 1, tag));
        i64 got = Unzip_ReadEntry(zip, buffer, size);
        // Both the full length and the CRC must be right, and the check has to precede the close,
        // which drops the CRC state.
        ok = got == i64(size) && Unzip_EntryComplete(zip);
        Unzip_CloseEntry(zip);
    }
    if (!ok)
    {
        // Still null if the entry could not even be opened.
        if (buffer)
            ZUL_FREE(buffer);
        zulPlatform::cApp->Warning("zulPakFileLocal::ReadFile: %s in %s is damaged\n", file.name,
                                   ShownPath(archive->path).CStr());
        return -1;
    }
    // Written before the block enters the cache, since copies include this byte.
    buffer[size] = 0;
    file.cachedData = buffer;
    // Needs the slot filled first, because it finds the block through the slot.
    AttachCache(&file.cachedData);
    *data = buffer;
    return i64(size);
}

// Returns the size, or -1 with *data null when no file is found or the entry is damaged. The
// caller frees the block, which has one zero byte behind the data.
i64 zulPakFileLocal::ReadFile(const char* name, void** data, zulMemoryTag& tag)
{
    *data = nullptr;
    if (!name || !name[0])
        return -1;
    // Held during the whole read because each package has a single reader with a single position.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (developer.GetBool())
    {
        bool found = false;
        i64 size = ReadLooseFile(name, data, tag, &found);
        if (found)
            return size;
    }
    char key[kNameSize];
    LowerName(name, key);
    // The first package that lists the name decides: if its entry is damaged the result is -1, and
    // older packages are not tried.
    for (archive_t* a = m_pArchives; a; a = a->next)
    {
        if (auto* node = a->files->Find(key))
            return ReadEntry(a, node->value, data, tag);
    }
    return -1;
}

// Checks names without opening package entries, so a true result does not promise that ReadFile
// will succeed.
bool zulPakFileLocal::FileExists(const char* name)
{
    if (!name || !name[0])
        return false;
    if (developer.GetBool() && IsSafeLooseName(name))
    {
        char path[1024];
        zulStr::SNPrintf(path, sizeof(path), "%s\\%s", zf_basepath.GetString(), name);
        Backslashes(path);
        if (zulPlatform::cFile->Exists(path))
            return true;
    }
    char key[kNameSize];
    LowerName(name, key);
    for (archive_t* a = m_pArchives; a; a = a->next)
        if (a->files->Find(key))
            return true;
    return false;
}

// Adds to list without clearing it. Keys are lower case and the pattern is compared as it stands,
// so a pattern with capitals matches nothing.
void zulPakFileLocal::MatchEntries(zulStrArray& list, const char* pattern, int mode, bool folderOnly)
{
    const u64 patternLength = std::strlen(pattern);
    const bool patternIsFolder =
        patternLength > 0 && (pattern[patternLength - 1] == '/' || pattern[patternLength - 1] == '\\');
    // The folder part of the pattern ("a/b/" of "a/b/x"), for patterns that
    // name a folder and the start of file names in it.
    u64 patternFolderLength = 0;
    for (u64 i = 0; i < patternLength; ++i)
        if (pattern[i] == '/' || pattern[i] == '\\')
            patternFolderLength = i + 1;

    for (archive_t* a = m_pArchives; a; a = a->next)
    {
        for (auto& node : *a->files)
        {
            const char* key = node.key.CStr();
            bool matches = mode == ZPF_MATCH_CONTAINS ? std::strstr(key, pattern) != nullptr
                           : mode == ZPF_MATCH_PREFIX ? std::strncmp(key, pattern, patternLength) == 0
                                                      : false;
            // Keys starting with a dot are left out of every listing.
            if (!matches || key[0] == '.')
                continue;
            // A key without any dot is taken for a folder and is not listed itself, which also
            // applies to files without an extension.
            if (!std::strchr(key, '.'))
            {
                if (folderOnly)
                    continue;
                zulStr deeper(pattern);
                deeper += key;
                deeper += "/";
                MatchEntries(list, deeper.CStr(), mode, false);
                continue;
            }
            if (folderOnly)
            {
                // Only files directly inside the folder the pattern names.
                u64 folderLength = 0;
                for (u64 i = 0; key[i]; ++i)
                    if (key[i] == '/' || key[i] == '\\')
                        folderLength = i + 1;
                // For the pattern "maps/" (length 5), "maps/a.txt" has folder length 5 and stays,
                // while "maps/x/b.txt" has 7 and is dropped.
                bool same;
                // Without a trailing slash the pattern may be the folder itself, as "maps" is for
                // "maps/a.txt", or a folder plus the start of a name, as in "maps/a", where the
                // folder parts are both 5 long.
                if (patternIsFolder)
                    same = folderLength == patternLength && std::strncmp(key, pattern, folderLength) == 0;
                else
                    same = (folderLength > 0 && folderLength - 1 == patternLength &&
                            std::strncmp(key, pattern, patternLength) == 0) ||
                           (folderLength == patternFolderLength &&
                            std::strncmp(key, pattern, folderLength) == 0);
                if (!same)
                    continue;
            }
            // With developer on, the callers have already added loose files to the list, so a name
            // present there is not added again.
            if (developer.GetBool())
            {
                bool present = false;
                for (const zulStr& s : list)
                    if (s == key)
                    {
                        present = true;
                        break;
                    }
                if (present)
                    continue;
            }
            list.Add(zulStr(key));
        }
    }
}

void zulPakFileLocal::GetMatchingFiles(zulStrArray& list, const char* pattern, bool folderOnly)
{
    if (developer.GetBool())
    {
        zulStr base(zf_basepath.GetString());
        base += "/";
        // Loose files go in before the package entries, so MatchEntries can see them and drop
        // repeats.
        zulPlatform::cFile->ListDirectory(list, pattern, base.CStr(), folderOnly);
    }
    MatchEntries(list, pattern, ZPF_MATCH_PREFIX, folderOnly);
}

void zulPakFileLocal::GetMatchingFilesRecursive(zulStrArray& list, const char* pattern, int mode,
                                                bool folderOnly)
{
    if (developer.GetBool())
    {
        zulStr base(zf_basepath.GetString());
        base += "/";
        // The platform call takes a yes or no for prefix matching instead of the mode.
        zulPlatform::cFile->ListFilesRecursive(list, pattern, base.CStr(), mode == ZPF_MATCH_PREFIX,
                                               folderOnly);
    }
    MatchEntries(list, pattern, mode, folderOnly);
}

void zulPakFileLocal::GetModList(zulStr& out, char separator)
{
    out = "";
    // The list runs newest first; the names go out in mount order.
    zulArray<archive_t*> order;
    for (archive_t* a = m_pArchives; a; a = a->next)
        order.Add(a);
    // Counts down without an unsigned index passing below 0, and an empty list skips the loop.
    // With A mounted before B, the array holds B, A and the output is A, B.
    for (u32 i = order.Length(); i-- > 0;)
    {
        archive_t* a = order[i];
        if (a->kind != ZPF_KIND_ADDON)
            continue;
        const char* fileName = a->path;
        for (const char* p = a->path; *p; ++p)
            if (*p == '/' || *p == '\\')
                fileName = p + 1;
        if (!out.IsEmpty())
        {
            char sep[2] = {separator, 0};
            out += sep;
        }
        out += fileName;
        // Tested after each name; a list of exactly 100 characters is kept, and a longer one is
        // replaced as a whole.
        if (out.Length() > 100)
        {
            out = "[MODLIST TOO LARGE]";
            return;
        }
    }
}

// The archive must already be off the list, or never have been on it, as when LoadZipFile gives
// up. Slots are detached before the table goes because the blocks' owner links point into its
// nodes.
void zulPakFileLocal::FreeArchive(archive_t* archive)
{
    // Blocks handed out stay with their holders; only the link back goes.
    for (auto& node : *archive->files)
        DetachCache(&node.value.cachedData);
    delete archive->files;
    Unzip_Close(archive->zip);
    delete archive;
}

// Wants the path as LoadZipFile built it, base folder included, in the same letter case and with
// the same kind; the slash style is free. The archive hash still covers the package until
// RestartHash is called.
void zulPakFileLocal::RemoveFile(const char* path, u8 kind)
{
    char wanted[kNameSize];
    zulStr::CopyToBuffer(wanted, sizeof(wanted), path ? path : "");
    Backslashes(wanted);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Following the address of each link lets the head of the list be removed like any other
    // element.
    for (archive_t** link = &m_pArchives; *link; link = &(*link)->next)
    {
        archive_t* a = *link;
        if (a->kind != kind || std::strcmp(a->path, wanted) != 0)
            continue;
        *link = a->next;
        if (m_pLastArchive == a)
            m_pLastArchive = m_pArchives;
        FreeArchive(a);
        return;
    }
    zulPlatform::cApp->Warning("zulRFFLocal::RemoveFile: %s not found\n", path);
}

void zulPakFileLocal::Shutdown()
{
    zulPlatform::cApp->Printf("Shutting down file system\n");
    while (archive_t* a = m_pArchives)
    {
        // The head moves on before the archive is freed, because next is gone afterwards.
        m_pArchives = a->next;
        FreeArchive(a);
    }
    m_pLastArchive = nullptr;
}

i64 zul::ReadPackageFileForConfig(const char* name, char** data)
{
    // ReadFile fills a void pointer, so a local one is used and converted afterwards. On failure
    // the caller receives null and -1.
    void* p = nullptr;
    i64 size = zul::cPakFile->ReadFile(name, &p, zulTag_Auto);
    *data = static_cast<char*>(p);
    return size;
}

void zulBind::Zpf()
{
    // Both variables are static to this source file, so their addresses have to be handed over
    // from here.
    Cvar_Register({&sys_zpfram, &g_language});
}
