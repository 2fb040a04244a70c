// The demo package being built and the kinds of description that fill it.
// Each kind of data has one description under data/ (a file or a folder)
// and one builder here; the generator runs every builder whose description
// exists, in table order, then writes the package.
//
// Usage (adding a kind): write bool BuildPalettes(const DescriptionInput&,
// DemoPackage&, std::string& error) in its own file and add a row to
// kDescriptionKinds in demoPackage.cpp.
#pragma once
#include <map>
#include <string>

#include "tools/zpfpack/zipWriter.h"

// Files of the package by name; a later builder may replace an earlier one's.
class DemoPackage
{
public:
    void Put(const std::string& name, const std::string& bytes) { m_files[name] = bytes; }
    bool Has(const std::string& name) const { return m_files.count(name) != 0; }
    size_t Count() const { return m_files.size(); }
    // Entries in name order, so the same descriptions give the same bytes.
    bool Write(const std::string& path) const;

private:
    std::map<std::string, std::string> m_files;
};

struct DescriptionInput
{
    std::string path; // the description's file or folder
    std::string text; // the file's text (empty for a folder)
};

typedef bool (*DescriptionBuilder)(const DescriptionInput& input, DemoPackage& package, std::string& error);

struct DescriptionKind
{
    const char* name; // below data/
    bool folder;      // a folder of files rather than one text
    DescriptionBuilder build;
};

extern const DescriptionKind kDescriptionKinds[];
extern const int kDescriptionKindCount;

// Package files taken as they stand from a folder tree (scripts, configuration).
bool BuildFiles(const DescriptionInput& input, DemoPackage& package, std::string& error);
// Resource files described by resources.txt.
bool BuildResources(const DescriptionInput& input, DemoPackage& package, std::string& error);
// The classic game's palette, inverse palette and preloaded art (classic.txt).
bool BuildClassic(const DescriptionInput& input, DemoPackage& package, std::string& error);
// Object and texture properties and the shade tables (properties.txt).
bool BuildProperties(const DescriptionInput& input, DemoPackage& package, std::string& error);
// The mission archive with level 1 (level1.txt).
bool BuildLevels(const DescriptionInput& input, DemoPackage& package, std::string& error);
// The Ogg logo movies described by movies.txt.
bool BuildMovies(const DescriptionInput& input, DemoPackage& package, std::string& error);
// Font files of the system's font packages, by fonts.txt.
bool BuildFonts(const DescriptionInput& input, DemoPackage& package, std::string& error);
// Pictures drawn by code (the cursor), stored as PNG, by images.txt.
bool BuildImages(const DescriptionInput& input, DemoPackage& package, std::string& error);
// The game music's themes (music.txt).
bool BuildMusic(const DescriptionInput& input, DemoPackage& package, std::string& error);
