/*
 * Ties each description name to the builder that reads it, and stores the files the builders
 * collected as one zip.
 */
#include "tools/demodata/demoPackage.h"

const DescriptionKind kDescriptionKinds[] = {
    {"files", true, &BuildFiles},
    {"resources.txt", false, &BuildResources},
    {"classic.txt", false, &BuildClassic},
    {"properties.txt", false, &BuildProperties},
    {"level1.txt", false, &BuildLevels},
    {"movies.txt", false, &BuildMovies},
    {"fonts.txt", false, &BuildFonts},
    {"images.txt", false, &BuildImages},
    {"music.txt", false, &BuildMusic},
};
// Counted here because the header declares the array without a size, so sizeof cannot be used
// elsewhere.
const int kDescriptionKindCount = (int)(sizeof(kDescriptionKinds) / sizeof(kDescriptionKinds[0]));

bool DemoPackage::Write(const std::string& path) const
{
    zpfpack::ZipWriter zip;
    for (const auto& file : m_files)
        zip.Add(file.first, file.second);
    return zip.WriteFile(path);
}
