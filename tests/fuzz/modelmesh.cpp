// Polygon-object programs of the object resources as the game renderer
// converts them to meshes: a program that fails a check leaves an empty
// mesh (with the fault named), an unknown instruction is the fatal error;
// none reads outside its item, grows without bound or nests without end.
#include <string>
#include <vector>

#include "source/present/vdModelManager.h"
#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "tools/reswriter/itemAsm.h"

namespace
{
void Run(const u8* data, size_t size)
{
    if (size > 0x10000)
        return;
    static zulfuzz::ScopedQuietApp quiet;
    static vdModelBuilder builder;
    std::vector<u8> item(data, data + size); // exactly the item, for the sanitizer
    vdTarvoModelImp model(13);
    try
    {
        model.BuildMesh(builder, item.data(), (i32)item.size());
    }
    catch (const zultest::FatalError&)
    {
    }
}

void Seeds(zulfuzz::Seeds& out)
{
    const char* quad = "define_points 0  0 0 0  1.0 0 0  1.0 1.0 0  0 1.0 0\n";
    const char* const programs[] = {
        "set_color 3\npoly 0 1 2 3\nend\n",
        "set_point_uvs 0 0.5 0  1 1.0 1.0  2 0 1.0\ntmap_poly 3 0 1 2\ntmap_poly 0 0 2 3\nend\n",
        "color_lookup_param 4 2\npoly 0 1 2\nadd_point_xy 5 0 1.0 1.0\nadd_point_z 6 5 1.0\npoly 0 5 "
        "6\nend\n",
        "jump_if_backfacing s 0 0 1.0 0 0 0\ns:\nsort_by_normal 0 0 1.0 0 0 0 a b\nskip8\nend\n"
        "a:\nset_color 1\npoly 0 1 2\nend\nb:\ndefine_point 7 0 0 2.0\nset_color 2\npoly 0 7 1\nend\n",
    };
    for (const char* program : programs)
    {
        std::string bytes, error;
        if (resw::AssemblePolyObj(std::string(quad) + program, bytes, error))
            out.push_back(bytes);
    }
}
} // namespace

ZUL_FUZZ_TARGET(modelmesh, Run, Seeds)
