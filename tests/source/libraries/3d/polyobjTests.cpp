// The polygon-object interpreter on programs assembled by the resource
// writer: drawing, face tests, sub-programs, point bookkeeping, and the
// refusal of malformed programs.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>
#include <string>

#include "lib3dTestSupport.h"
#include "source/libraries/3d/polyobj.h"
#include "tools/reswriter/itemAsm.h"

using lib3dtest::F;

namespace
{
// Tests write polygon programs as text, and Run assembles and interprets them in one step. Run
// does not clear the canvas, so a second Run in the same test paints over the first unless Make
// comes between.
class PolyObjTest : public lib3dtest::ViewTest
{
protected:
    // Assembles and runs; the result of the run.
    bool Run(const std::string& text, i32 parameter = 0)
    {
        // A failed assembly is recorded as a test failure, but the run still goes ahead with
        // whatever m_bytes holds. An ASSERT cannot be used here because the function returns a
        // value.
        std::string error;
        EXPECT_TRUE(resw::AssemblePolyObj(text, m_bytes, error)) << error;
        return lib3d_draw_polyobj((const u8*)m_bytes.data(), (i32)m_bytes.size(), parameter);
    }
    std::string m_bytes;
};

// A triangle facing the eye at depth 4, points in slots 0..2.
const char* k_triangle = "define_points 0  0 2.0 4.0  2.0 -2.0 4.0  -2.0 -2.0 4.0\n";
} // namespace

// Points 4 and 5 are derived from point 3, so a wrong offset in either add record shifts the small
// triangle. Later records paint over earlier ones: 7 covers 3 in the middle, and the line in 9
// covers the left edge.
TEST_F(PolyObjTest, GoldenObjectFromTheWriter)
{
    std::string text = std::string("# a triangle, a second one in front of it and an outline\n") +
                       k_triangle +
                       "set_color 3\n"
                       "poly 0 1 2\n"
                       "define_point 3  0 0 3.0\n"
                       "add_point_x 4 3 1.5\n"
                       "add_point_y 5 3 1.5\n"
                       "set_color 7\n"
                       "poly 3 5 4\n"
                       "set_color 9\n"
                       "line 0 2\n"
                       "end\n";
    EXPECT_TRUE(Run(text));
    EXPECT_EQ(Dump(), "................\n"
                      "................\n"
                      "................\n"
                      "........9.......\n"
                      ".......97.......\n"
                      ".......977......\n"
                      "......9333......\n"
                      "......9333......\n"
                      ".....933333.....\n"
                      "................\n"
                      "................\n"
                      "................\n")
        << Dump();
}

TEST_F(PolyObjTest, AnEmptyProgramLeavesThePoolAlone)
{
    int before = FreeCount();
    EXPECT_TRUE(Run("end\n"));
    EXPECT_EQ(FreeCount(), before);
    EXPECT_EQ(Count(), 0);
}

// Slots 1, 7 and 8 end up holding the same point. If every slot returned its point separately,
// that point would enter the free list three times, so the count must come back to exactly what it
// was.
TEST_F(PolyObjTest, PointsGoBackOnceWithSlotZeroFirst)
{
    int before = FreeCount();
    EXPECT_TRUE(Run(std::string(k_triangle) + "copy_point_ref slot:1 7\ncopy_point_ref slot:1 8\nend\n"));
    EXPECT_EQ(FreeCount(), before);
    // The slots still hold their pointers after the run, which lets the test compare the head of
    // the free list with the point of slot 0.
    EXPECT_EQ(lib3d_free_points, polyobj_slots[0]);
}

// Seen from the point at depth 4, the normal (0, 0, -1) leads back to the eye, so the polygon is
// drawn. With (0, 0, 1) the face looks away, and the jump to skip passes over the colour and the
// polygon.
TEST_F(PolyObjTest, FaceTestsJumpOrContinue)
{
    const char* body = "set_color 6\npoly 0 1 2\nskip:\nend\n";
    EXPECT_TRUE(Run(std::string(k_triangle) + "jump_if_backfacing skip 0 0 -1.0  0 0 4.0\n" + body));
    EXPECT_GT(Count(), 0); // facing the eye: the next record runs
    // The second half needs an empty canvas, because Count would otherwise still see the pixels of
    // the first run.
    Make(16, 12);
    lib3d_begin_view();
    lib3d_finish_view_matrix();
    EXPECT_TRUE(Run(std::string(k_triangle) + "jump_if_backfacing skip 0 0 1.0  0 0 4.0\n" + body));
    EXPECT_EQ(Count(), 0);
}

// Both branches fill the same triangle, so the pixel shows only which of them ran last: a then b
// leaves 2, b then a leaves 1.
TEST_F(PolyObjTest, SortByNormalDrawsTheFacingSideLast)
{
    auto program = [](const char* normal_z)
    {
        // The main program has its own end before label a, so a and b run only through the sort
        // record and not by falling into them.
        return std::string(k_triangle) + "sort_by_normal 0 0 " + normal_z +
               " 0 0 4.0 a b\nend\na:\nset_color 1\npoly 0 1 2\nend\nb:\nset_color 2\npoly 0 1 2\nend\n";
    };
    EXPECT_TRUE(Run(program("-1.0")));
    EXPECT_EQ(At(8, 6), 2); // A first, then B on top
    EXPECT_TRUE(Run(program("1.0")));
    EXPECT_EQ(At(8, 6), 1);
}

// The sub-program leaves colour 9 set and draws nothing. The pixel can become 3 only if its end
// record returns to the caller, whose remaining records then run.
TEST_F(PolyObjTest, CallReturnsAfterEveryEndOpcode)
{
    for (const char* end : {"end", "end7", "end33"})
    {
        // A fresh canvas for each end opcode keeps the 3 drawn in an earlier pass from hiding a
        // failed return.
        Make(16, 12);
        std::string text = std::string(k_triangle) +
                           "call sub\nset_color 3\npoly 0 1 2\nend\nsub:\nset_color 9\n" + end + "\n";
        EXPECT_TRUE(Run(text)) << end;
        EXPECT_EQ(At(8, 6), 3) << end;
    }
}

TEST_F(PolyObjTest, ParameterBytesReadZeroAndSkip8SkipsEightBytes)
{
    // The colour starts at 44, and the shade base below at 77, so that a zero afterwards must have
    // been written by the program.
    canvas.colour = 44;
    EXPECT_TRUE(Run("color_from_param 5\nend\n"));
    EXPECT_EQ(canvas.colour, 0);
    // With any other skip length the interpreter would not land on the start of set_color, and the
    // colour would not become 4.
    EXPECT_TRUE(Run("skip8\nset_color 4\nend\n"));
    EXPECT_EQ(canvas.colour, 4);
    lib3d_shade_base = 77;
    EXPECT_TRUE(Run("shade_from_param 3\nend\n"));
    EXPECT_EQ(lib3d_shade_base, 0);
    EXPECT_EQ(polyobj_poly_mode, 2);
}

// A positive scale shifts the eye right: 4, 8 and -12 shifted by 2 give 1, 2 and -3, with the sign
// kept. The result stays in lib3d_view_pos after the run.
TEST_F(PolyObjTest, ScaleShiftsTheEyePosition)
{
    lib3d_view_pos[0] = F(4);
    lib3d_view_pos[1] = F(8);
    lib3d_view_pos[2] = F(-12);
    EXPECT_TRUE(Run("scale 2\nend\n"));
    EXPECT_EQ(lib3d_view_pos[0], F(1));
    EXPECT_EQ(lib3d_view_pos[1], F(2));
    EXPECT_EQ(lib3d_view_pos[2], F(-3));
    // Scaling up an eye that would not fit draws nothing.
    lib3d_view_pos[0] = F(300);
    // Shifting left by 8 multiplies by 256, and 300 * 256 = 76800 is beyond the 16.16 range of
    // about 32767. The program is still well formed, so the run returns true.
    EXPECT_TRUE(Run(std::string("scale -8\n") + k_triangle + "set_color 5\npoly 0 1 2\nend\n"));
    EXPECT_EQ(Count(), 0);
}

TEST_F(PolyObjTest, VariablePointerCopiesStayInsideTheVariables)
{
    std::memset(polyobj_vars, 0, sizeof(polyobj_vars));
    // vars[8..15] = (parameter, 0): the target offset is the parameter.
    EXPECT_TRUE(Run("copy_params_to_vars 8 0 1\ncopy_params_to_var_ptr 8 4 1\nend\n", 100));
    // The variables are plain bytes, so the value is copied out rather than read through a cast
    // pointer.
    i32 v;
    std::memcpy(&v, polyobj_vars + 100, 4);
    EXPECT_EQ(v, 0x4000);
    // An offset beyond the variables (or a real address) writes nothing.
    std::memset(polyobj_vars, 0, sizeof(polyobj_vars));
    // Four bytes at 398 would reach up to 401. A fixed offset of 398 is refused before the run, as
    // the malformed programs below show, but this one is known only while running, so the copy is
    // dropped and the run succeeds.
    EXPECT_TRUE(Run("copy_params_to_vars 8 0 1\ncopy_params_to_var_ptr 8 4 1\nend\n", 398));
    std::memcpy(&v, polyobj_vars + 8, 4);
    EXPECT_EQ(v, 398);
    int nonzero = 0;
    // Bytes 8 to 11 hold the parameter that the first copy put there, so the scan starts at 12.
    for (int k = 12; k < POLYOBJ_VARS_SIZE; k++)
        nonzero += polyobj_vars[k] != 0;
    EXPECT_EQ(nonzero, 0);
}

TEST_F(PolyObjTest, TexturedPolygonsUseTheTextureTable)
{
    // The texels run from 20 to 35, a range that the empty canvas cannot match, so the range check
    // on the pixel below proves that it came from the texture.
    u8 bits[16];
    for (int k = 0; k < 16; k++)
        bits[k] = (u8)(20 + k);
    GfxBitmap tex;
    bitmap_init(&tex, bits, GFX_BMT_FLAT8, 0, 4, 4);
    polyobj_textures[3] = &tex;
    EXPECT_TRUE(
        Run(std::string(k_triangle) + "set_point_uvs 0 0.5 0  1 1.0 1.0  2 0 1.0\ntmap_poly 3 0 1 2\nend\n"));
    // u and v are 16.16 fractions of the texture's size: 1.0 is the far edge.
    EXPECT_EQ(polyobj_slots[1]->u, 256);
    // 256 stands for the whole texture, so the 0.5 given to point 0 becomes 128.
    EXPECT_EQ(polyobj_slots[0]->u, 128);
    EXPECT_GE(At(8, 6), 20);
    EXPECT_LT(At(8, 6), 36);
    // The table is global while the bitmap lives on this test's stack, so the entry must be
    // cleared before the test returns.
    polyobj_textures[3] = nullptr;
}

// Every bad record follows a valid triangle. That nothing is drawn and no point is taken shows
// that the whole program is checked before its first record runs.
TEST_F(PolyObjTest, MalformedProgramsAreRefusedAndDrawNothing)
{
    // Among the cases are indices and offsets past their tables, a backward jump and a call to
    // itself that could run forever, and programs without an end.
    const char* bad[] = {
        "op 19\n",
        "op 16\nend\n",
        "op 34\nend\n",
        "op 40\nend\n",
        "op -1\nend\n",
        "line 0 1000\nend\n",
        "define_points 999  0 0 4.0  0 0 4.0\nend\n",
        "tmap_poly 64 0 1 2\nend\n",
        "top:\nset_color 1\njump_if_backfacing top 0 0 0 0 0 0\nend\n",
        "me:\ncall me\nend\n",
        "copy_params_to_vars 398 0 1\nend\n",
        "copy_params_to_vars 0 4 2\nend\n",
        "shade_from_param 32\nend\n",
        "color_lookup_param 0 128\nend\n",
        "shade_from_var 400\nend\n",
        "copy_point_ref 528 0\nend\n",
        "set_color 3\n",
        "i16 3\ni16 1\ni16 0\n",
    };
    for (const char* text : bad)
    {
        Make(16, 12);
        int before = FreeCount();
        EXPECT_FALSE(Run(std::string(k_triangle) + "set_color 5\npoly 0 1 2\n" + text)) << text;
        EXPECT_EQ(Count(), 0) << text;
        EXPECT_EQ(FreeCount(), before) << text;
    }
    // Slot 0 is a valid index, so it is the number of corners that gets this polygon refused.
    std::string poly101 = "poly";
    for (int k = 0; k < 101; k++)
        poly101 += " 0";
    EXPECT_FALSE(Run(poly101 + "\nend\n"));
    EXPECT_FALSE(lib3d_draw_polyobj(nullptr, 0, 0));
    // Four bytes are no more than the item header and leave no room for a record.
    u8 tiny[4] = {0, 0, 0, 0};
    EXPECT_FALSE(lib3d_draw_polyobj(tiny, 4, 0));
}

// An unknown mode is not a malformed program: the run succeeds, the mode becomes -1 and the
// polygon is passed over.
TEST_F(PolyObjTest, UnknownLightingModesDrawNothing)
{
    EXPECT_TRUE(Run(std::string(k_triangle) + "set_poly_mode 0\npoly 0 1 2\nend\n"));
    EXPECT_EQ(polyobj_poly_mode, -1);
    EXPECT_EQ(Count(), 0);
    // These globals outlive the run, so they are put back for the tests that follow.
    polyobj_poly_mode = 0;
    polyobj_face_check = 0;
}

TEST_F(PolyObjTest, ExponentialSubProgramsStopAtTheStepLimit)
{
    // Each level sorts into the next level twice: 2^30 runs without a limit.
    std::string text = std::string(k_triangle);
    // Every label refers only to the next one, so there is no backward reference to refuse and
    // only the amount of work is excessive.
    for (int k = 0; k < 30; k++)
        text += "l" + std::to_string(k) + ":\nsort_by_normal 0 0 1.0 0 0 0 l" + std::to_string(k + 1) + " l" +
                std::to_string(k + 1) + "\nend\n";
    text += "l30:\nset_color 5\npoly 0 1 2\nend\n";
    EXPECT_TRUE(Run(text));
    // The first descent goes through 30 sorts straight to l30, so the triangle is drawn before the
    // limit stops the rest.
    EXPECT_GT(Count(), 0);
}

TEST_F(PolyObjTest, MutatedProgramsNeverReachOutsideTheirItem)
{
    std::string error, base;
    ASSERT_TRUE(resw::AssemblePolyObj(
        std::string(k_triangle) +
            "set_color 5\npoly 0 1 2\nsort_by_normal 0 0 1.0 0 0 4.0 a b\nend\n"
            "a:\ncopy_params_to_vars 0 0 2\ncopy_params_to_var_ptr 0 4 1\nline 0 1\nend\n"
            "b:\nset_point_uvs 0 0.5 0\ntmap_poly 0 0 1 2\ncall a\nend7\n",
        base, error))
        << error;
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(21);
    int accepted = 0;
    for (int k = 0; k < 3000; k++)
    {
        std::vector<u8> bytes(base.begin(), base.end());
        // The bound is drawn anew on each pass but lies between 1 and 4, so at least one and at
        // most four bytes are overwritten.
        for (int m = 0; m < 1 + (int)(rng() % 4); m++)
            bytes[rng() % bytes.size()] = (u8)rng();
        // Cutting off up to two bytes lets an item end in the middle of a record.
        bytes.resize(bytes.size() - rng() % 3);
        int before = FreeCount();
        accepted += lib3d_draw_polyobj(bytes.data(), (i32)bytes.size(), (i32)rng());
        // Points replaced in their slot wait for the next view; none comes
        // back twice (a cycle in the free list would count past the pool).
        EXPECT_LE(FreeCount(), before);
        // Starting the next view brings the waiting points back, so that 3000 runs do not use up
        // the pool.
        lib3d_begin_view();
        lib3d_finish_view_matrix();
    }
    // If every mutation were refused, the interpreter itself would never have been exercised.
    EXPECT_GT(accepted, 0);
}

// Points near the edge of the fixed-point range: the view clip rounds them a
// little off the canvas and their texture and shade steps pass the 32-bit
// range; the fills clip or clamp and step in wrapping arithmetic, so every
// pixel drawn is on the canvas (the sanitizer build checks the rest).
TEST_F(PolyObjTest, FarApartPointsDrawOnlyOnTheCanvas)
{
    static GfxBitmap tex;
    static u8 texels[16 * 16];
    tex.bits = texels;
    tex.type = GFX_BMT_FLAT8;
    tex.w = tex.h = 16;
    tex.row = 16;
    tex.wlog = tex.hlog = 4;
    polyobj_textures[3] = &tex;
    const char* far =
        "define_points 0  -30000.0 30000.0 1.0  30000.0 -30000.0 2.0  -30000.0 -30000.0 30000.0\n";
    // The triangle is drawn in both corner orders, the second time in mode 2, so the fills see
    // both windings.
    EXPECT_TRUE(Run(std::string(far) + "set_color 4\npoly 0 1 2\nset_poly_mode 2\npoly 2 1 0\nend\n"));
    // From point 0 to point 1, u falls from 30000 to -30000. That difference of 60000 does not fit
    // a 16.16 value.
    EXPECT_TRUE(Run(std::string(far) +
                    "set_point_uvs 0 30000.0 -30000.0  1 -30000.0 30000.0  2 30000.0 30000.0\n"
                    "tmap_poly 3 0 1 2\ntmap_poly 3 2 1 0\nend\n"));
    polyobj_textures[3] = nullptr;
}
