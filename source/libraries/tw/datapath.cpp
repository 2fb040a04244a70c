/*
 * Keeps a fixed table of named search lists and walks it to find, open or test files. Links made
 * at start-up hang child lists under "res" and "music"; folders are then added as heap copies that
 * datapath_clear gives back. A lookup goes down the children, joins folder and name for a
 * candidate and hands it to a visitor, which decides whether to stop. Opening, resolving and the
 * existence test share that walk and differ in their visitor. The table is plain global state, so
 * links and folders must be in place before a lookup that relies on them.
 */
#include "source/libraries/tw/datapath.h"

#include <cstdio>
#include <cstring>

#include "source/host/vdFile.h"
#include "source/libraries/tw/twalloc.h"
#include "source/libraries/tw/twmsg.h"

// The values follow the field order of Datapath: name, count, max_paths, child_count, then the
// three arrays zeroed. A field moved in the struct must be moved here too.
#define DATAPATH_RECORD(n)                                                                                   \
    {                                                                                                        \
        n, 0, DATAPATH_MAX_PATHS, 0, {}, {}, {}                                                              \
    }

// The record with the null name is what stops the loop in datapath_find, so new names go ahead of
// it.
Datapath datapath_table[] = {
    DATAPATH_RECORD("res"),
    DATAPATH_RECORD("music"),
    DATAPATH_RECORD("savegame"),
    DATAPATH_RECORD("mods"),
    DATAPATH_RECORD("mission_res"),
    DATAPATH_RECORD("mission_music"),
    DATAPATH_RECORD("mission_music_driver"),
    DATAPATH_RECORD("localization"),
    DATAPATH_RECORD("base_music_driver"),
    DATAPATH_RECORD("base_res"),
    DATAPATH_RECORD("base_music"),
    DATAPATH_RECORD(nullptr),
};

const char* music_driver_folder = nullptr;

Datapath* datapath_find(const char* name)
{
    if (!name)
        return nullptr;
    for (Datapath* p = datapath_table; p->name; p++)
        if (std::strcmp(p->name, name) == 0)
            return p;
    return nullptr;
}

// An unknown name or a full parent leaves the link out without a message, so a new name must be
// spelt as in the table.
static void datapath_link(const char* parent_name, const char* child_name)
{
    Datapath* parent = datapath_find(parent_name);
    Datapath* child = datapath_find(child_name);
    if (!parent || !child || parent->child_count >= DATAPATH_MAX_CHILDREN)
        return;
    parent->children[parent->child_count++] = child;
}

// The order is the priority, lowest first, because the walk takes children from the last to the
// first: "res" tries mods, mission_res, localization, then base_res. Call it once; a second call
// would append the same links again.
void datapath_init_defaults()
{
    datapath_link("res", "base_res");
    datapath_link("res", "localization");
    datapath_link("res", "mission_res");
    datapath_link("res", "mods");
    datapath_link("music", "base_music");
    datapath_link("music", "base_music_driver");
    datapath_link("music", "mission_music");
    datapath_link("music", "mission_music_driver");
}

// Takes a length, so datapath_add_list can pass a piece of a longer string that has no NUL at its
// end.
static bool datapath_add_n(Datapath* path, i32 flag, const char* folder, size_t length)
{
    // max_paths is the record's own limit, while DATAPATH_MAX_PATHS is the real size of the
    // arrays; the second test keeps the writes below inside them.
    if (!path || path->count >= path->max_paths || path->count >= DATAPATH_MAX_PATHS)
        return false;
    char* copy = (char*)TW_MALLOC(length + 1);
    if (!copy)
        return false;
    std::memcpy(copy, folder, length);
    copy[length] = 0;
    path->paths[path->count] = copy;
    path->flags[path->count] = flag;
    path->count++;
    return true;
}

bool datapath_add_one(Datapath* path, i32 flag, const char* folder)
{
    if (!folder)
        return false;
    return datapath_add_n(path, flag, folder, std::strlen(folder));
}

bool datapath_add_list(Datapath* path, i32 flag, const char* list)
{
    if (!path || !list)
        return false;
    bool added = false;
    const char* p = list;
    // Each element runs to the next ";"; the empty rest after a final ";"
    // (or an empty list) adds nothing.
    while (*p && path->count < path->max_paths)
    {
        // For "res;mods" the first pass finds length 3 and adds "res"; the second finds no ";" and
        // adds "mods" up to the NUL.
        const char* end = std::strchr(p, ';');
        size_t length = end ? (size_t)(end - p) : std::strlen(p);
        if (!datapath_add_n(path, flag, p, length))
            break;
        added = true;
        if (!end)
            break;
        p = end + 1;
    }
    return added;
}

// Joins the first folder of source with the driver's folder and keeps that folder's flag: "music"
// and "genmidi" give "music/genmidi".
bool datapath_add_driver_subdir(Datapath* path, const Datapath* source)
{
    if (!path || !source || source->count == 0 || !music_driver_folder)
        return false;
    const char* first = source->paths[0];
    size_t a = std::strlen(first), b = std::strlen(music_driver_folder);
    // The two extra bytes are the slash and the NUL; the second copy below brings the NUL along
    // with its b + 1 bytes.
    char* text = (char*)TW_MALLOC(a + b + 2);
    if (!text)
        return false;
    std::memcpy(text, first, a);
    text[a] = '/';
    std::memcpy(text + a + 1, music_driver_folder, b + 1);
    bool added = datapath_add_list(path, source->flags[0], text);
    TW_FREE(text);
    return added;
}

// Frees the data path's own folders but keeps its child links, so it can be filled again without
// another datapath_init_defaults.
void datapath_clear(Datapath* path)
{
    if (!path)
        return;
    for (int i = 0; i < path->count; i++)
    {
        TW_FREE(path->paths[i]);
        path->paths[i] = nullptr;
    }
    path->count = 0;
}

// "folder/name", refused rather than cut when it does not fit: a cut path
// could name another file.
static bool datapath_join(char* out, int out_size, const char* folder, const char* name)
{
    // snprintf returns the length the whole text would have, so a result equal to out_size already
    // means the NUL pushed a character out.
    int n = std::snprintf(out, (size_t)out_size, "%s/%s", folder, name);
    if (n < 0 || n >= out_size)
    {
        tw_warning("datapath: path too long, skipped: %s/%s\n", folder, name);
        return false;
    }
    return true;
}

// Calls visit(full name, flag) for each candidate in search order until it
// returns true.
template <typename Visit>
static bool datapath_walk(const Datapath* path, const char* name, Visit& visit, int depth)
{
    // Data paths cannot link in circles through datapath_init_defaults, but a
    // bound keeps a bad link from recursing forever.
    if (!path || depth > 16)
        return false;
    // Children come before the own folders, and both loops run backwards so that the latest
    // addition wins.
    for (int i = path->child_count - 1; i >= 0; i--)
        if (datapath_walk(path->children[i], name, visit, depth + 1))
            return true;
    // The buffer belongs to this level of the recursion and is overwritten by the next candidate,
    // so a visitor must copy the name if it wants to keep it.
    char full[DATAPATH_MAX_PATH_LENGTH + 1];
    for (int i = path->count - 1; i >= 0; i--)
    {
        if (!datapath_join(full, sizeof(full), path->paths[i], name))
            continue;
        if (visit(full, path->flags[i]))
            return true;
    }
    return false;
}

vdGameFile* datapath_open_file(const Datapath* path, const char* name, const char* mode)
{
    if (!name || !mode)
        return nullptr;
    vdGameFile* found = nullptr;
    auto visit = [&](const char* full, i32 flag)
    {
        // Opening is itself the test: a candidate that fails to open sends the walk on to the next
        // one.
        found = vd_fopen(full, flag, mode);
        return found != nullptr;
    };
    datapath_walk(path, name, visit, 0);
    return found;
}

// Writes out and flag just when it returns true; on false they hold whatever the caller put there.
bool datapath_resolve(const Datapath* path, const char* name, bool must_exist, char* out, int out_size,
                      i32* flag)
{
    if (!name)
        return false;
    auto visit = [&](const char* full, i32 f)
    {
        // With must_exist false the disk is not asked at all: the first folder with flag 1 is
        // taken and package folders are passed over.
        if (must_exist ? !vd_file_exists(full, f) : f != 1)
            return false;
        // A name as long as out_size is refused as well, since the NUL needs a byte: a 10-byte
        // buffer takes 9 characters.
        if ((int)std::strlen(full) >= out_size)
            return false;
        std::strcpy(out, full);
        *flag = f;
        return true;
    };
    return datapath_walk(path, name, visit, 0);
}

bool datapath_file_exists(const Datapath* path, const char* name)
{
    if (!name)
        return false;
    auto visit = [&](const char* full, i32 flag) { return vd_file_exists(full, flag); };
    return datapath_walk(path, name, visit, 0);
}
