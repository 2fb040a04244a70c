// Named data paths: the search lists through which every classic data file
// is found. A data path holds folders (on the operating system's file
// system or in the packages) and child data paths; a lookup searches the
// children first, then the own folders, the most recently added first, so
// mods win over mission data, mission data over localisation, and
// localisation over the base data.
//
// Usage: datapath_init_defaults();
//        datapath_add_list(datapath_find("base_res"), 0, "res");
//        vdGameFile* f = datapath_open_file(datapath_find("res"), "ui.res", "rb");
#pragma once
#include "zulEngine/source/common/ztypes.h"

struct vdGameFile;

#define DATAPATH_MAX_PATHS 16
#define DATAPATH_MAX_CHILDREN 16
// Longest folder-plus-name path opened through a data path.
#define DATAPATH_MAX_PATH_LENGTH 1023

struct Datapath
{
    const char* name;
    u8 count;
    u8 max_paths;
    u8 child_count;
    Datapath* children[DATAPATH_MAX_CHILDREN];
    char* paths[DATAPATH_MAX_PATHS]; // owned copies
    i32 flags[DATAPATH_MAX_PATHS];   // 1 operating-system folder, 0 package folder
};

// The system's data paths, ended by a record with a null name.
extern Datapath datapath_table[];

// The current music driver's folder ("sblaster" or "genmidi"), set by the
// music code before it calls datapath_add_driver_subdir.
extern const char* music_driver_folder;

Datapath* datapath_find(const char* name);
void datapath_init_defaults();
// Adds the ";"-separated folders while the data path has room; true when at
// least one was added.
bool datapath_add_list(Datapath* path, i32 flag, const char* list);
// False for a null folder, a full data path or no memory.
bool datapath_add_one(Datapath* path, i32 flag, const char* folder);
bool datapath_add_driver_subdir(Datapath* path, const Datapath* source);
void datapath_clear(Datapath* path);
vdGameFile* datapath_open_file(const Datapath* path, const char* name, const char* mode);
bool datapath_file_exists(const Datapath* path, const char* name);
// The full name that datapath_open_file would use, with its folder's flag:
// the first folder that holds the file, or (must_exist false, for files
// about to be created) the first operating-system folder. False when none.
bool datapath_resolve(const Datapath* path, const char* name, bool must_exist, char* out, int out_size,
                      i32* flag);
