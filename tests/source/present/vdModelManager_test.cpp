// Polygon models from assembled polygon-object programs: fans, corners
// shared by point, texture and flags, texture-coordinate variants,
// parameter colours, refused malformed programs, the fatal unknown
// instruction, the model-13 mend, and loading from object resources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "source/present/impRenderer/sceneCluster.h"
#include "source/present/vdAtlas.h"
#include "source/host/vdGameHooks.h"
#include "source/present/vdModelManager.h"
#include "source/present/vdRenderState.h"
#include "tests/source/libraries/res/resTestSupport.h"
#include "tests/support/recordingApp.h"
#include "tests/zulEngine/source/rendering/rendererFixture.h"
#include "tools/reswriter/itemAsm.h"
#include "zulEngine/source/common/hash.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "tests/support/hostTables.h"

namespace
{
// Assembles model programs from text, builds them into vertex and index lists, and checks those
// lists, the reported faults and the calls a draw makes. Asm turns program text into bytes, and
// Build runs the bytes through the fixture's shared builder into a model and hands back the fault.
// The last test takes the longer way, through a resource file on disk, LoadAll and UploadAll. The
// atlas, the model manager and the scene cluster's drawer hooks are globals, so the fixture clears
// them around a test.
struct Resources : ResFiles
{
    // A gtest fixture can be held as a plain member only once TestBody is defined, so it gets an
    // empty one here; the using lines then let Models call SetUp and TearDown by hand.
    void TestBody() override {}
    using ResFiles::app;
    using ResFiles::dir;
    using ResFiles::SetUp;
    using ResFiles::TearDown;
    using ResFiles::Warned;
};

std::string Asm(const std::string& text)
{
    std::string bytes, error;
    // The check is not fatal: a text that fails to assemble is printed with its error, and
    // whatever bytes there are still go to the caller.
    EXPECT_TRUE(resw::AssemblePolyObj(text, bytes, error)) << error << "\n" << text;
    return bytes;
}

class Models : public rendertest::RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // With recording off, a draw's calls reach the back end's log at once, so a test can read
        // them right after Draw.
        zul::cRenderCommands->SetEnabled(false);
        res.SetUp();
        vd::cAtlas->Clear();
        vd::cModelManager->Reset();
    }
    void TearDown() override
    {
        vd::cModelManager->Reset();
        // Loading and uploading models leaves a modelParamCount hook in the cluster, which would
        // otherwise outlive the manager's models and be seen by the next test.
        vd::cSceneCluster->drawers = {};
        vd::cAtlas->Clear();
        res.TearDown();
        RendererTest::TearDown();
    }
    // Builds one program into model m; the builder's fault (empty when sound).
    std::string Build(vdTarvoModelImp& m, const std::string& bytes)
    {
        // The builder and often the model are reused for several programs in one test, so the
        // results read afterwards are those of the latest build.
        m.BuildMesh(b, (const u8*)bytes.data(), (i32)bytes.size());
        return b.fault;
    }
    Resources res;
    vdModelBuilder b;
};

// Fills point slots 0 to 3 with the corners of a unit square in the plane z = 0, in order around
// its edge.
const char* const kQuad = "define_points 0  0.0 0.0 0.0  1.0 0.0 0.0  1.0 1.0 0.0  0.0 1.0 0.0\n";

TEST_F(Models, FansSharedCornersAndVariants)
{
    vdTarvoModelImp m(0);
    EXPECT_EQ(Build(m, Asm("end\n")), "");
    EXPECT_TRUE(m.Vertices().empty());
    EXPECT_TRUE(m.Indices().empty());

    // A quad's fan: (c0, c2, c1), (c0, c3, c2).
    EXPECT_EQ(Build(m, Asm(std::string(kQuad) + "set_color 7\npoly 0 1 2 3\nend\n")), "");
    ASSERT_EQ(m.Vertices().size(), 4u);
    // A fan of n corners gives n - 2 triangles, here 2 with 6 indices; corners 0 and 2 are shared
    // because point and colour agree.
    EXPECT_EQ(m.Indices(), (std::vector<u32>{0, 2, 1, 0, 3, 2}));
    EXPECT_EQ(m.Vertices()[2].flags, 7);
    EXPECT_FLOAT_EQ(m.Vertices()[2].x, 1.f);
    EXPECT_FLOAT_EQ(m.Vertices()[2].y, 1.f);

    // A point used flat and textured gives two vertices; a second flat use
    // of the same colour shares; a parameter colour does not.
    EXPECT_EQ(Build(m, Asm(std::string(kQuad) + "set_color 7\npoly 0 1 2\npoly 0 2 3\n"
                                                "set_point_uvs 0 0.5 0.5  2 0.0 1.0\n"
                                                "tmap_poly 0 0 1 2\n"
                                                "color_lookup_param 3 2\npoly 0 1 2\n"
                                                "end\n")),
              "");
    // Colour 7 uses points 0 to 3 once each (4 vertices), the textured triangle adds 3, and the
    // parameter-coloured one 3 more. The four triangles give 12 indices.
    EXPECT_EQ(m.Vertices().size(), 4u + 3u + 3u);
    EXPECT_EQ(m.Indices().size(), 12u);
    // Vertices are numbered in order of first use, so number 4 is the textured corner at point 0,
    // right after the four flat ones, and number 7 opens the parameter-coloured triangle.
    const vdModelVertex& t = m.Vertices()[4];
    EXPECT_EQ(t.flags, VDM_TEXTURED | VDM_TEXTURE0);
    EXPECT_FLOAT_EQ(t.u, 0.5f);
    EXPECT_FLOAT_EQ(t.x, 0.f);
    EXPECT_EQ(m.Vertices()[7].flags, 3 | (2 << 8) | VDM_PARAM_COLOUR);
    // The count is the highest parameter used plus one: parameter 3 needs bytes 0 to 3.
    EXPECT_EQ(m.GetParamCount(), 4);

    // Equal opcode-37 entries for one slot share one variant; other
    // coordinates make another.
    EXPECT_EQ(Build(m, Asm(std::string(kQuad) + "set_point_uvs 1 0.25 0.0\ntmap_poly 0 0 1 2\n"
                                                "set_point_uvs 1 0.25 0.0\ntmap_poly 0 1 2 3\n"
                                                "set_point_uvs 1 0.75 0.0\ntmap_poly 0 1 2 3\n"
                                                "end\n")),
              "");
    // The first triangle makes three vertices, the second adds point 3, and the third adds slot 1
    // with u = 0.75. If the repeated 0.25 entry made its own variant, there would be 6 instead of
    // 5.
    EXPECT_EQ(m.Vertices().size(), 3u + 1u + 1u);
    EXPECT_EQ(m.Indices()[5], m.Indices()[1]); // slot 1's variant reused
}

TEST_F(Models, ModelsWithoutTexturedPolygonsDrawWithTheColourProgram)
{
    // The colour program has no texture paths: a model with a single
    // textured polygon must still get the full one.
    struct Case
    {
        const char* name;
        const char* program;
        const char* bind;
    };
    const Case cases[] = {
        {"palette and parameter colours",
         "set_color 7\npoly 0 1 2 3\ncolor_lookup_param 3 2\npoly 0 1 2\nend\n",
         "Shader::Bind progs/tarvoModelColour"},
        {"one textured polygon",
         "set_color 7\npoly 0 1 2 3\nset_point_uvs 0 0.5 0.5\ntmap_poly 0 0 1 2\nend\n",
         "Shader::Bind progs/tarvoModelNearest"},
    };
    vd::cRenderState->SelectFilterPrograms(2);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        vdTarvoModelImp m(0);
        ASSERT_EQ(Build(m, Asm(std::string(kQuad) + c.program)), "");
        m.CreateGpuBuffers();
        // The render state binds nothing when the mode stays the same, so it has to forget the
        // mode of the case before, or this draw's bind might not be logged.
        vd::cRenderState->Reset();
        rhi.ClearLog();
        // A model can read up to 32 parameter bytes, so the draw gets a full set, all zero.
        const u8 params[32] = {};
        m.Draw(0, nullptr, params, zulMatrix());
        EXPECT_EQ(rhi.Calls("Shader::Bind"), std::vector<std::string>{c.bind});
        EXPECT_EQ(rhi.Calls("DrawElements").size(), 1u);
    }
    vd::cRenderState->Reset();
}

TEST_F(Models, AddedPointsSortsAndSkips)
{
    vdTarvoModelImp m(0);
    EXPECT_EQ(Build(m, Asm("define_point 0 1.0 2.0 3.0\n"
                           "add_point_x 1 0 1.0\nadd_point_yz 2 0 1.0 -1.0\n"
                           "jump_if_backfacing back 0 0 1.0 0 0 0\n"
                           "back:\n"
                           "sort_by_normal 0 0 1.0 0 0 0 a b\n"
                           "skip8\n"
                           "set_color 9\npoly 0 1 2\n"
                           "end\n"
                           "a:\nset_color 1\npoly 0 1 2\nend\n"
                           "b:\nset_color 2\npoly 0 2 1\nend\n")),
              "");
    // Three triangles reach the mesh: both branches of the sort, a then b, and after them the code
    // following the sort. They use the same three points but colours 1, 2 and 9, so no corner is
    // shared and 9 vertices result.
    ASSERT_EQ(m.Vertices().size(), 9u);
    // Slot 1 is point 0 moved by 1 in x: (2, 2, 3). Slot 2 is point 0 moved by 1 in y and -1 in z:
    // (1, 3, 2).
    EXPECT_FLOAT_EQ(m.Vertices()[1].x, 2.f);
    EXPECT_FLOAT_EQ(m.Vertices()[2].y, 3.f);
    EXPECT_FLOAT_EQ(m.Vertices()[2].z, 2.f);
    EXPECT_EQ(m.Vertices()[0].flags, 1);
    EXPECT_EQ(m.Vertices()[3].flags, 2);
    EXPECT_EQ(m.Vertices()[6].flags, 9);
}

TEST_F(Models, MalformedProgramsAreRefusedAndUnknownOnesFatal)
{
    vdTarvoModelImp m(0);
    struct Case
    {
        const char* text;
        const char* fault;
    } cases[] = {
        {"define_points 0  0.0 0.0 0.0\n", "runs past its end"},
        {"set_point_uvs 1000 0.0 0.0\nend\n", "texture-coordinate slot past 999"},
        {"tmap_poly 256 0 1 2\nend\n", "texture id past 255"},
        {"poly 0 1 1000\nend\n", "point slot past 999"},
        {"color_lookup_param 32 0\nend\n", "parameter past the 32 parameter bytes"},
        {"a:\nsort_by_normal 0 0 0 0 0 0 a a\nend\n", "sub-program outside the program"},
        {"op 6\ni32 0\ni32 0\ni32 0\ni32 0\ni32 0\ni32 0\ni16 4000\ni16 4\nend\n",
         "sub-program outside the program"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Build(m, Asm(std::string(kQuad) + "set_color 1\npoly 0 1 2\n" + c.text)), c.fault)
            << c.text;
        // A sound triangle stands before the fault, so an empty list shows that a refused program
        // loses its good part too and no half-built model is left.
        EXPECT_TRUE(m.Vertices().empty()) << c.text;
    }
    // Nested sub-programs stop at 32 levels.
    std::string deep = std::string(kQuad);
    // The label of each round lies behind an end, so a level is reached through the sort of the
    // level above it, and 40 rounds go past the limit.
    for (int k = 0; k < 40; k++)
        deep += "sort_by_normal 0 0 0 0 0 0 l" + std::to_string(k) + " l" + std::to_string(k) + "\nend\nl" +
                std::to_string(k) + ":\n";
    EXPECT_EQ(Build(m, Asm(deep + "end\n")), "sub-programs nested too deep");
    // Both branches of every level the same sub-program, 30 levels: each
    // level doubles the runs, which are cut off long before 2^30.
    std::string shared = std::string(kQuad) + "set_color 1\n";
    // 30 levels stay under the nesting limit of 32, so the fault must come from counting the runs
    // and not from the depth.
    for (int k = 0; k < 30; k++)
        shared += "sort_by_normal 0 0 0 0 0 0 s" + std::to_string(k) + " s" + std::to_string(k) + "\nend\ns" +
                  std::to_string(k) + ":\n";
    EXPECT_EQ(Build(m, Asm(shared + "poly 0 1 2\nend\n")),
              "sub-programs run more often than the program holds them");
    EXPECT_TRUE(m.Vertices().empty());
    std::string message;
    // An unknown opcode does not come back through the builder's fault but as a thrown error. If
    // nothing is thrown, message stays empty and the comparison below fails.
    try
    {
        Build(m, Asm("op 2\ni16 0\ni16 1\nend\n"));
    }
    catch (const zultest::FatalError& e)
    {
        message = e.what();
    }
    EXPECT_EQ(message, "Model instruction not implemented: 2 02\n");
}

TEST_F(Models, TheModel13MendAndLoadingFromResources)
{
    // 29 vertices and 84 indices: 28 triangles of separate colours.
    std::string text = "define_points 0 ";
    for (int k = 0; k < 29; k++)
        text += std::to_string(k) + ".0 0.0 " + std::to_string(k % 3) + ".0  ";
    text += "\n";
    // The fan around point 0 gives 27 triangles up to point 28. The extra triangle 0 2 1 reuses
    // corners, so the indices reach 28 * 3 = 84 while the vertices stay at 29.
    for (int k = 0; k < 27; k++)
        text += "set_color 1\npoly 0 " + std::to_string(k + 1) + " " + std::to_string(k + 2) + "\n";
    text += "poly 0 2 1\nend\n";
    const std::string bytes = Asm(text);
    vdTarvoModelImp m13(13), m12(12);
    // The mend is tied to the program's checksum, so the expected value is set to that of this
    // test program, and it has to be set before the model is built.
    vd::gModel13Checksum = zulCRC32::Update(bytes.data(), (u32)bytes.size(), 0);
    Build(m13, bytes);
    Build(m12, bytes);
    ASSERT_EQ(m13.Vertices().size(), 29u);
    ASSERT_EQ(m13.Indices().size(), 84u);
    // The mend sets v of vertices 2, 4 and 8 to 127/128. Model 12 has the same bytes and keeps 0,
    // so the model number counts as well as the checksum.
    for (int k : {2, 4, 8})
    {
        EXPECT_FLOAT_EQ(m13.Vertices()[(size_t)k].v, 0.9921875f);
        EXPECT_FLOAT_EQ(m12.Vertices()[(size_t)k].v, 0.f);
    }
    vd::gModel13Checksum = 0;

    // Resources 2300 and 2301 of type 15; 2302 is of another type.
    resw::Writer w;
    w.AddCompound(2300, 15, {Asm(std::string(kQuad) + "set_color 3\npoly 0 1 2 3\nend\n")});
    w.AddCompound(2301, 15, {Asm(std::string(kQuad) + "tmap_poly 5 0 1 2\ntmap_poly 2 0 1 2\nend\n")});
    w.AddCompound(2302, 0, {Asm("end\n")});
    res.dir.Write("base/models.res", w.Bytes());
    ASSERT_GE(ResOpenResFile("models.res", RES_OPEN_READ, true, false), 0);
    // A member function of a local struct cannot use the automatic variables around it, so the
    // list is static.
    static std::vector<i32> handed;
    // Taken before Install, because view lives on this stack and must not stay installed after the
    // test.
    HostTablesSaver saved;
    struct HandedTextures : vdClassicViewNone
    {
        void ClassicSetModelTextures(const i32* list, const i32* starts, i32 count) override
        {
            // The hook gets no length. The last model's list here is {2, 5, -1}, three entries
            // from its start at 1, so 1 + 3 = 4 are copied, and the model count is put behind
            // them.
            handed.assign(list, list + starts[count - 1] + 3);
            handed.push_back(count);
        }
    } view;
    vd::Install(&view);
    vd::cModelManager->LoadAll(zulTag_Mission);
    EXPECT_EQ(vd::cModelManager->ModelCount(), 2);
    EXPECT_EQ(vd::cModelManager->Model(0)->Indices().size(), 6u);
    // A model's textures are listed in rising order and closed by -1, though the program uses 5
    // before 2. Model 0 has none, so its list is just the -1 at index 0 and model 1 starts at
    // index 1.
    EXPECT_EQ(vd::cModelManager->TextureList(), (std::vector<i32>{-1, 2, 5, -1}));
    EXPECT_EQ(vd::cModelManager->TextureStarts(), (std::vector<i32>{0, 1}));
    EXPECT_EQ(handed, (std::vector<i32>{-1, 2, 5, -1, 2}));
    // Texture 5 has no atlas entry: its corners carry zero atlas words.
    EXPECT_EQ(vd::cModelManager->Model(1)->Vertices()[0].atlasWidth, 0);
    vd::cModelManager->UploadAll();
    EXPECT_NE(vd::cModelManager->Model(0)->VertexBuffer(), nullptr);
    ASSERT_NE(vd::cSceneCluster->drawers.modelParamCount, nullptr);
    // A known model without parameters answers 0, while -1 says that there is no such model; index
    // 2 is the first past the two loaded.
    EXPECT_EQ(vd::cSceneCluster->drawers.modelParamCount(1), 0);
    EXPECT_EQ(vd::cSceneCluster->drawers.modelParamCount(2), -1);
}
} // namespace
