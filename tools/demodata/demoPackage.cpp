#include "tools/demodata/demoPackage.h"

const DescriptionKind kDescriptionKinds[] = {
    {"files", true, &BuildFiles},
    {"resources.txt", false, &BuildResources},
    {"fonts.txt", false, &BuildFonts},
    {"images.txt", false, &BuildImages},
};
const int kDescriptionKindCount = (int)(sizeof(kDescriptionKinds) / sizeof(kDescriptionKinds[0]));

bool DemoPackage::Write(const std::string& path) const
{
    zpfpack::ZipWriter zip;
    for (const auto& file : m_files)
        zip.Add(file.first, file.second);
    return zip.WriteFile(path);
}
