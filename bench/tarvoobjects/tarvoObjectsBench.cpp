// The classic 3D view's objects on the "opengl" back end against a minimal
// OpenGL program: per frame 300 polygon model instances (a parameter-coloured
// box), 50 voxel objects (16 x 16 pixels) and a star field of 2,000 stars are
// submitted through the game renderer and drawn into a view's target
// (finished on the GPU); the minimal program draws the same meshes from the
// same vertex and index arrays, one draw each, with equivalent shaders and
// plain uniforms. Both must draw the same picture before the frames are
// timed. Prints the ratio (goal: within 1.3x). Run under an X server or with
// SDL_VIDEODRIVER=offscreen.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/glBenchStart.h"
#include "bench/support/glPairs.h"
#include "bench/support/rendererView.h"
#include "bench/support/sameOutput.h"
#include "source/present/impRenderer/sceneCluster.h"
#include "source/host/vdGameHooks.h"
#include "source/present/vdModelManager.h"
#include "source/present/vdPalette.h"
#include "source/present/vdRenderer.h"
#include "source/present/vdStarManager.h"
#include "source/present/vdVoxManager.h"
#include "source/libraries/2d/gfx.h"
#include "tools/reswriter/itemAsm.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/math/matrix.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rendering/renderView.h"
#include "zulEngine/source/rendering/rtCache.h"
#include "zulEngine/source/rhi/opengl/glFunctions.h"

namespace
{
// The models fill a grid of 20 columns and 300 / 20 = 15 rows, the voxel objects one of 10 columns
// and 5 rows. Start's position loops have 20 and 10 written into them, so a change of kModels or
// kVoxels adds or drops rows.
constexpr int kW = 640, kH = 480, kModels = 300, kVoxels = 50, kStars = 2000, kVoxSide = 16;

// Turns a float into 16.16 fixed point by scaling with 65536 and cutting the fraction towards
// zero: 0.2 becomes 13107. The value has to stay inside -32768 to 32768, or the cast no longer
// fits an i32.
i32 Fixed(float v)
{
    return (i32)(v * 65536.f);
}

// Object positions (16.16), the same for both sides.
i32 g_modelAt[kModels][3], g_voxAt[kVoxels][3];
// In 16.16 the distance and size are 0x1000 / 65536 = 0.0625, while the depth is the plain number
// 16. Submit passes these to the renderer and Init passes them to the voxel shader, so both sides
// scale alike.
const i32 kVoxDist = 0x1000, kVoxSize = 0x1000, kVoxDepth = 0x10;

// The classic data the classic view hands over.
std::vector<i16> g_starDirections;
// One byte per star, against three i16 per star in g_starDirections. The length of this vector is
// the star count that ClassicStars reports, so the two must be filled together.
std::vector<u8> g_starColours;
u8 g_voxColours[kVoxSide * kVoxSide], g_voxDepths[kVoxSide * kVoxSide];
GfxBitmap g_voxArt[2];
// Byte 0 holds colour 150 and the rest are zero. The box program names parameter 0 in its
// color_lookup_param line, and Minimal::Frame reads the same byte for its colour uniform.
u8 g_params[32] = {150};
vdTarvoModelImp g_box(0);

// The classic view the renderer reads: the art, the object parameters and
// the star table above.
class BenchClassicView : public vdClassicViewNone
{
public:
    const GfxBitmap* ClassicObjectArt(i32 i) override
    {
        // Art 4 is the colour bitmap and art 5 the depth bitmap; other numbers have no art and
        // give null. Submit draws its voxel objects with art 4.
        return i >= 4 && i < 6 ? (const GfxBitmap*)&g_voxArt[i - 4] : nullptr;
    }
    const u8* ClassicObjectParams() override { return g_params; }
    i32 ClassicStars(const i16** d, const u8** c) override
    {
        *d = g_starDirections.data();
        *c = g_starColours.data();
        // The pointers handed out lead straight into the two vectors. They hold as long as neither
        // vector grows, which is why Start fills both before it installs the view.
        return (i32)g_starColours.size();
    }
};

// Builds the whole scene in order of need: window, palette, star and voxel data, the view that
// hands them out, the managers' GPU data, the box, and last the positions and view 0. Returns
// false when the window or the box program fails.
bool Start()
{
    // The program's own choice on a first start off NVIDIA hardware (the
    // bench claims every configuration file, which skips that rule): the
    // blocks' members as plain uniforms.
    if (!zulbench::StartOpenGL("vd_bench_tarvoobjects", kW, kH, {{"gl_useUniformBuffers", "0"}}))
        return false;
    zul::cRenderCommands->SetEnabled(false);
    u8 rgb[256 * 3];
    // The bytes step by 7 and wrap at 256, so byte 37 is 259 - 256 = 3. Entry n starts with red
    // 21n mod 256, which differs for all 256 entries, so a wrong colour index shows up as another
    // colour.
    for (int i = 0; i < 256 * 3; i++)
        rgb[i] = (u8)(i * 7);
    vd::cPalette->Init();
    vd::cPalette->Set(0, 256, rgb);
    vd::cPalette->Upload();

    // A fixed seed gives the same stars on each run. The generator wraps in 32 bits and hands out
    // its upper half, a number from 0 to 65535.
    u32 seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int i = 0; i < kStars; i++)
    {
        // The remainder runs from 0 to 65534, so a component lies between -32767 and 32767 and the
        // range is symmetric; -32768 does not occur.
        for (int k = 0; k < 3; k++)
            g_starDirections.push_back((i16)((i32)(next() % 65535) - 32767));
        // Star colours run from 1 to 255, leaving out index 0.
        g_starColours.push_back((u8)(1 + next() % 255));
    }
    for (int i = 0; i < kVoxSide * kVoxSide; i++)
    {
        // Gives 1 to 255 and never 0. For example i = 20 gives 1 + 260 % 255 = 6. The depths on
        // the next line wrap at 256 instead and do include 0.
        g_voxColours[i] = (u8)(1 + (i * 13) % 255);
        g_voxDepths[i] = (u8)(i * 7);
    }
    for (int k = 0; k < 2; k++)
    {
        g_voxArt[k] = {};
        // The bitmap points at the global arrays and owns nothing. Slot 0 takes the colours and
        // slot 1 the depths, the order ClassicObjectArt relies on.
        g_voxArt[k].bits = k ? g_voxDepths : g_voxColours;
        g_voxArt[k].type = GFX_BMT_FLAT8;
        g_voxArt[k].w = g_voxArt[k].h = kVoxSide;
        g_voxArt[k].row = kVoxSide;
    }
    // Static because Install is given its address, and the view is still needed by frames drawn
    // long after Start has returned.
    static BenchClassicView s_view;
    vd::Install(&s_view);
    vd::cStarManager->Build(zulTag_Mission);
    vd::cStarManager->Upload();
    vd::cVoxManager->Reset();
    vd::cVoxManager->AddKey(5);
    vd::cVoxManager->LoadAll(zulTag_Mission);
    vd::cVoxManager->UploadAll();

    // A box of six parameter-coloured quads, drawn through the model
    // drawer the way the manager's models are.
    std::string program, error;
    // Eight corner points 0.05 from the centre on each axis and six quads over them make a cube
    // with sides of 0.1. The grid below spaces the models 0.2 apart, so neighbours leave a gap
    // between them.
    if (!resw::AssemblePolyObj("define_points 0  -0.05 -0.05 -0.05  0.05 -0.05 -0.05  0.05 0.05 -0.05  "
                               "-0.05 0.05 -0.05  -0.05 -0.05 0.05  0.05 -0.05 0.05  0.05 0.05 0.05  "
                               "-0.05 0.05 0.05\n"
                               "color_lookup_param 0 0\npoly 0 1 2 3\npoly 5 4 7 6\npoly 4 0 3 7\n"
                               "poly 1 5 6 2\npoly 3 2 6 7\npoly 4 5 1 0\nend\n",
                               program, error))
    {
        std::fprintf(stderr, "tarvoobjects: %s\n", error.c_str());
        return false;
    }
    vdModelBuilder builder;
    // The mesh is built before its GPU buffers are made. Its vertex and index arrays are read once
    // more in Minimal::Init, which uploads them again for the minimal program.
    g_box.BuildMesh(builder, (const u8*)program.data(), (i32)program.size());
    g_box.CreateGpuBuffers();
    // Both hooks ignore which model is asked for and answer with g_box, so each DrawModel in
    // Submit ends in this one mesh, with its own parameters and object matrix. As g_box is a
    // global, the lambdas need no capture.
    vd::cSceneCluster->drawers.drawModel = [](const vdModelDraw& r, const zulMatrix& object)
    { g_box.Draw(r.value, nullptr, r.params, object); };
    vd::cSceneCluster->drawers.modelParamCount = [](i32) { return g_box.GetParamCount(); };

    for (int i = 0; i < kModels; i++)
    {
        // Columns run from -2.0 to 1.8, rows from -1.4 to 1.4 and depths from 3.0 to 3.6. Model 45
        // sits in column 5, row 2, with 45 % 7 = 3, so at (-1.0, -1.0, 3.3).
        g_modelAt[i][0] = Fixed(-2.f + (i % 20) * 0.2f);
        g_modelAt[i][1] = Fixed(-1.4f + (i / 20) * 0.2f);
        g_modelAt[i][2] = Fixed(3.f + (i % 7) * 0.1f);
    }
    for (int i = 0; i < kVoxels; i++)
    {
        // Voxel object 23 sits in column 3, row 2, so at (-0.65, 0.0, 4.0). With z at 4 they all
        // lie deeper than the models.
        g_voxAt[i][0] = Fixed(-2.f + (i % 10) * 0.45f);
        g_voxAt[i][1] = Fixed(-1.f + (i / 10) * 0.5f);
        g_voxAt[i][2] = Fixed(4.f);
    }
    zulbench::SetUpView0(kW, kH);
    return true;
}

// Hands one frame's objects to the renderer and stops there: the flush and the wait for the GPU
// are in EngineFrame. Kept apart so that main can time submission alone.
void Submit()
{
    vdRendererLocal& r = *vd::cRenderer;
    zulbench::BeginView0AtOrigin();
    r.SetStarsInView();
    // The last argument, 0x300, is the light level. Init fills its table row by row with level <<
    // 8, so 0x300 is row 3, the row Minimal::Frame asks for.
    for (int i = 0; i < kModels; i++)
        r.DrawModel(0, g_modelAt[i], {}, 1, 0x300);
    for (int i = 0; i < kVoxels; i++)
        r.DrawVoxelObject(g_voxAt[i], {}, 4, kVoxDist, kVoxSize, kVoxDepth);
    r.EndViewDraw();
}

// The closing Finish makes the measured time include the GPU's work, as the one at the end of
// Minimal::Frame does.
void EngineFrame()
{
    Submit();
    vd::cRenderer->FlushClusterGeometry();
    zulGL::Finish();
}

zulMatrix Translation(const i32 at[3])
{
    // Only the translation elements are written, so the default-made matrix has to be the
    // identity. Positions go back from 16.16 to float here, which gives the minimal program the
    // same rounded values the renderer received.
    zulMatrix t;
    t.m[12] = at[0] / 65536.f;
    t.m[13] = at[1] / 65536.f;
    t.m[14] = at[2] / 65536.f;
    return t;
}

// Builds a program whose attribute locations follow the order of the list, first name at 0. It
// leaves the program in use, and Init relies on that when it sets uniforms directly afterwards.
GLuint Program(const char* vs, const char* fs, std::initializer_list<const char*> attributes)
{
    const GLuint program = zulGL::CreateProgram();
    for (auto [type, text] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vs}, {GL_FRAGMENT_SHADER, fs}})
    {
        GLuint s = zulGL::CreateShader(type);
        zulGL::ShaderSource(s, 1, &text, nullptr);
        zulGL::CompileShader(s);
        zulGL::AttachShader(program, s);
    }
    GLuint i = 0;
    for (const char* name : attributes)
        zulGL::BindAttribLocation(program, i++, name);
    // Attribute locations take effect when a program is linked, so linking has to come after the
    // bindings above.
    zulGL::LinkProgram(program);
    zulGL::UseProgram(program);
    zulGL::Uniform1i(zulGL::GetUniformLocation(program, "lt"), 0);
    return program;
}

// One static mesh: its arrays in a vertex array object.
struct Mesh
{
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
    GLenum type = GL_UNSIGNED_INT;
    template <class V, class I>
    void Make(const std::vector<V>& vertices, const std::vector<I>& indices, u32 indexSize)
    {
        // Leaves the vertex array bound on return, so the attribute pointers the caller sets next
        // are stored in it. The index buffer binding is stored there as well, which is why Draw
        // binds nothing but the vertex array.
        zulGL::GenVertexArrays(1, &vao);
        zulGL::BindVertexArray(vao);
        zulGL::GenBuffers(1, &vbo);
        zulGL::BindBuffer(GL_ARRAY_BUFFER, vbo);
        zulGL::BufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(vertices.size() * sizeof(V)), vertices.data(),
                          GL_STATIC_DRAW);
        zulGL::GenBuffers(1, &ibo);
        zulGL::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
        count = (GLsizei)indices.size();
        // The index width follows the mesh's own, so both sides read indices of the same size. The
        // copy into u16 or u32 makes the data match that width whatever the element type of the
        // incoming vector.
        if (indexSize == 2)
        {
            std::vector<u16> shorts(indices.begin(), indices.end());
            type = GL_UNSIGNED_SHORT;
            zulGL::BufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(shorts.size() * 2), shorts.data(),
                              GL_STATIC_DRAW);
        }
        else
        {
            std::vector<u32> ints(indices.begin(), indices.end());
            zulGL::BufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(ints.size() * 4), ints.data(),
                              GL_STATIC_DRAW);
        }
    }
    void Draw() const
    {
        zulGL::BindVertexArray(vao);
        // The null pointer is offset 0 in the index buffer held by the vertex array. Program and
        // uniforms must already be set by the caller.
        zulGL::DrawElements(GL_TRIANGLES, count, type, nullptr);
    }
};

// View 0's target as the engine drew it (rows top-down).
std::vector<u8> EnginePicture()
{
    const vdContext& v = *vd::cRenderer->GetView(0);
    std::vector<u8> p((size_t)v.width * v.height * 4);
    zulRefCountPtr<zulRHIRenderTarget> rt = zulRTCache::GetRenderTarget(v.width, v.height);
    // The view's colour texture is attached to a cached render target just for the read and taken
    // off afterwards, so the cached target does not go on holding it.
    rt->SetAttachment(0, v.targets[0].colour.Get(), 0, 0);
    rt->ReadAttachment(0, p.data());
    rt->DetachAttachment(0);
    return p;
}

// The hand-written OpenGL side. Init runs once, after the engine has drawn a frame, because it
// takes its matrices and meshes from the engine; Frame can then be repeated, and Picture reads
// what the latest Frame drew.
struct Minimal
{
    GLuint model = 0, vox = 0, star = 0, fbo = 0, colour = 0, depth = 0, light = 0;
    GLint modelObject = 0, modelColour = 0, voxModelView = 0, voxInverse = 0;
    Mesh box, voxel, stars;
    zulMatrix view, clip, cameraWorld;

    void Init()
    {
        const vdContext& v = *vd::cRenderer->GetView(0);
        view = v.eyes[0].viewMatrix;
        clip = v.eyes[0].view.projection;
        cameraWorld = v.cameraWorld;
        const char* modelVs = "#version 150\nin vec3 p; in vec2 t; in ivec4 atlas; in int fl;\n"
                              "uniform mat4 proj; uniform mat4 mv; uniform mat4 obj; flat out int vf;\n"
                              "void main() { vf = fl; gl_Position = proj * (mv * (obj * vec4(p, 1.0))); }\n";
        // A vertex with both bits of 0x6000 set takes its colour index from col[0], any other
        // takes index 0; col[1] is the light row. With col = {150, 3} the box samples texel (150,
        // 3).
        const char* modelFs =
            "#version 150\nflat in int vf; uniform sampler2D lt; uniform int col[2]; out vec4 o;\n"
            "void main() { int i = (vf & 0x6000) == 0x6000 ? col[0] : 0;\n"
            "  o = vec4(texelFetch(lt, ivec2(i, col[1]), 0).rgb, 1.0); }\n";
        // The three low bits of corner choose the sign on each axis, so corner 5 is (+, -, +),
        // scaled by k.x. With k.w at 0 the offset loses its z and goes through the inverse
        // rotation, which keeps the square facing the viewer. The centre flips y and divides z by
        // the depth: z = 32 gives 32 / 16 * 0.0625 = 0.125.
        const char* voxVs =
            "#version 150\nin vec3 p; in int axis; in int c; in int corner;\n"
            "uniform mat4 proj; uniform mat4 mv; uniform mat4 inv; uniform vec4 k; flat out ivec2 vc;\n"
            "void main() { vec3 d = vec3((corner & 1) != 0 ? 0.5 : -0.5, (corner & 2) != 0 ? 0.5 : -0.5,\n"
            "  (corner & 4) != 0 ? 0.5 : -0.5) * k.x;\n"
            "  vec3 off = k.w < 0.5 ? mat3(inv) * vec3(d.xy, 0.0) : d;\n"
            "  vec3 centre = vec3(p.x, -p.y, p.z / max(k.z, 1.0)) * k.y;\n"
            "  vc = ivec2(c & 255, (axis >> 8) & 15); gl_Position = proj * (mv * vec4(centre + off, 1.0)); "
            "}\n";
        const char* voxFs = "#version 150\nflat in ivec2 vc; uniform sampler2D lt; out vec4 o;\n"
                            "void main() { o = vec4(texelFetch(lt, vc, 0).rgb, 1.0); }\n";
        const char* starVs =
            "#version 150\nin vec3 p; in int c; uniform mat4 proj; uniform mat4 mv;\n"
            "flat out int vc; void main() { vc = c; gl_Position = proj * (mv * vec4(p, 1.0)); }\n";
        const char* starFs = "#version 150\nflat in int vc; uniform sampler2D lt; out vec4 o;\n"
                             "void main() { o = vec4(texelFetch(lt, ivec2(vc & 255, 0), 0).rgb, 1.0); }\n";
        model = Program(modelVs, modelFs, {"p", "t", "atlas", "fl"});
        // Uniform values stay with their program, so projection and view are set once here. Just
        // the per-object ones are kept as locations for Frame.
        zulGL::UniformMatrix4fv(zulGL::GetUniformLocation(model, "proj"), 1, GL_FALSE, clip.m);
        zulGL::UniformMatrix4fv(zulGL::GetUniformLocation(model, "mv"), 1, GL_FALSE, view.m);
        modelObject = zulGL::GetUniformLocation(model, "obj");
        modelColour = zulGL::GetUniformLocation(model, "col");
        vox = Program(voxVs, voxFs, {"p", "axis", "c", "corner"});
        zulGL::UniformMatrix4fv(zulGL::GetUniformLocation(vox, "proj"), 1, GL_FALSE, clip.m);
        const float k[4] = {kVoxSize / 65536.f, kVoxDist / 65536.f, (float)kVoxDepth, 0.f};
        zulGL::Uniform4fv(zulGL::GetUniformLocation(vox, "k"), 1, k);
        voxModelView = zulGL::GetUniformLocation(vox, "mv");
        voxInverse = zulGL::GetUniformLocation(vox, "inv");
        star = Program(starVs, starFs, {"p", "c"});
        zulGL::UniformMatrix4fv(zulGL::GetUniformLocation(star, "proj"), 1, GL_FALSE, clip.m);
        // Stars take the camera's world matrix where the models take the view matrix.
        zulGL::UniformMatrix4fv(zulGL::GetUniformLocation(star, "mv"), 1, GL_FALSE, cameraWorld.m);

        box.Make(g_box.Vertices(), g_box.Indices(), g_box.IndexSize());
        zulGL::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 40, nullptr);
        zulGL::VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 40, (const void*)12);
        zulGL::VertexAttribIPointer(2, 4, GL_INT, 40, (const void*)20);
        zulGL::VertexAttribIPointer(3, 1, GL_INT, 40, (const void*)36);
        for (int i = 0; i < 4; i++)
            zulGL::EnableVertexAttribArray(i);
        const vdTarvoVoxImp& vx = *vd::cVoxManager->Object(0);
        voxel.Make(vx.Vertices(), vx.Indices(), vx.IndexSize());
        zulGL::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
        // A vertex is 24 bytes: three floats, then ints at 8 + 4i, so axis at 12, colour at 16 and
        // corner at 20, in the order of the names given to Program.
        for (int i = 1; i < 4; i++)
            zulGL::VertexAttribIPointer(i, 1, GL_INT, 24, (const void*)(size_t)(8 + 4 * i));
        for (int i = 0; i < 4; i++)
            zulGL::EnableVertexAttribArray(i);
        stars.Make(vd::cStarManager->Vertices(), vd::cStarManager->Indices(), 2);
        zulGL::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 16, nullptr);
        zulGL::VertexAttribIPointer(1, 1, GL_INT, 16, (const void*)12);
        zulGL::EnableVertexAttribArray(0);
        zulGL::EnableVertexAttribArray(1);
        // Unbound so that a later index buffer binding cannot alter the star mesh's vertex array.
        zulGL::BindVertexArray(0);

        // The same colours as the engine's light tables, so that both sides
        // draw the same picture.
        std::vector<u8> table(256 * 16 * 4);
        // One row of 256 colours per light level. Colour 150 at level 3 starts at byte (3 * 256 +
        // 150) * 4 = 3672.
        for (int level = 0; level < 16; level++)
            for (int i = 0; i < 256; i++)
                vd::cPalette->GetShadedColor(&table[(size_t)(level * 256 + i) * 4], i, level << 8);
        zulGL::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        zulGL::GenTextures(1, &light);
        zulGL::BindTexture(GL_TEXTURE_2D, light);
        zulGL::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, table.data());
        // Needed because the default minifying filter expects mipmaps; with its single level the
        // texture would otherwise be incomplete.
        zulGL::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        zulbench::MakeMinimalTarget(kW, kH, colour, depth, fbo);
    }
    // Sets all the state it depends on, because engine frames run in between and leave their own.
    void Frame()
    {
        zulGL::BindFramebuffer(GL_FRAMEBUFFER, fbo);
        zulGL::Viewport(0, 0, kW, kH);
        zulGL::ClearColor(0, 0, 0, 1);
        // The depth mask also governs clearing, so it has to be on before Clear.
        zulGL::DepthMask(GL_TRUE);
        zulGL::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        zulGL::ActiveTexture(GL_TEXTURE0);
        zulGL::BindTexture(GL_TEXTURE_2D, light);
        zulGL::Disable(GL_BLEND);
        zulGL::Disable(GL_CULL_FACE);
        // Stars first, without depth.
        zulGL::Disable(GL_DEPTH_TEST);
        // Stars neither test nor write depth, so whatever is drawn after them covers them.
        zulGL::DepthMask(GL_FALSE);
        zulGL::UseProgram(star);
        stars.Draw();
        zulGL::Enable(GL_DEPTH_TEST);
        zulGL::DepthFunc(GL_LEQUAL);
        zulGL::DepthMask(GL_TRUE);
        zulGL::UseProgram(model);
        for (int i = 0; i < kModels; i++)
        {
            const zulMatrix object = Translation(g_modelAt[i]);
            zulGL::UniformMatrix4fv(modelObject, 1, GL_FALSE, object.m);
            // Colour 150 from parameter byte 0, and row 3 for the light level 0x300 that Submit
            // passes.
            const GLint colour[2] = {g_params[0], 3};
            zulGL::Uniform1iv(modelColour, 2, colour);
            box.Draw();
        }
        zulGL::UseProgram(vox);
        for (int i = 0; i < kVoxels; i++)
        {
            const zulMatrix mv = Translation(g_voxAt[i]) * view;
            zulMatrix rotation = mv;
            // Without the translation the inverse undoes the rotation alone, which is what the
            // shader needs to turn a flat offset towards the viewer.
            rotation.m[12] = rotation.m[13] = rotation.m[14] = 0.f;
            const zulMatrix inverse = zulMatrixInverseGeneral(rotation);
            zulGL::UniformMatrix4fv(voxModelView, 1, GL_FALSE, mv.m);
            zulGL::UniformMatrix4fv(voxInverse, 1, GL_FALSE, inverse.m);
            voxel.Draw();
        }
        zulGL::BindVertexArray(0);
        zulGL::BindFramebuffer(GL_FRAMEBUFFER, 0);
        zulGL::Finish();
    }
    std::vector<u8> Picture()
    {
        zulGL::BindFramebuffer(GL_FRAMEBUFFER, fbo);
        std::vector<u8> p = zulbench::ReadGLPixels(kW, kH);
        zulGL::BindFramebuffer(GL_FRAMEBUFFER, 0);
        // OpenGL reads rows bottom-up, so they are flipped to match the top-down rows of
        // EnginePicture.
        return zulbench::FlipRows(p, kW, kH);
    }
};
Minimal g_minimal;
} // namespace

int main()
{
    zulbench::PinThreads();
    if (!Start())
    {
        std::fprintf(stderr, "tarvoobjects: no OpenGL window\n");
        return 1;
    }
    // The first frame gets one-time work out of the way before submission is timed. The timed
    // calls flush nothing themselves, so a complete frame is drawn again before its picture is
    // read.
    EngineFrame();
    const double submit = zulbench::TimeCalls(&Submit, 15, zulbench::Clock::WallPinned);
    EngineFrame();
    const std::vector<u8> ours = EnginePicture();
    std::vector<u8> reference;
    {
        zulbench::GLStateSnapshot keep;
        g_minimal.Init();
        g_minimal.Frame();
        reference = g_minimal.Picture();
    }
    // When asked for the wrong side, inverts all bytes of the reference so that the comparison is
    // given a picture that differs.
    if (zulbench::WrongSide("tarvoobjects"))
        for (u8& c : reference)
            c ^= 0xFF;
    std::printf("%d models, %d voxel objects (%zu vertices each), %zu stars\n", kModels, kVoxels,
                vd::cVoxManager->Object(0)->Vertices().size(), vd::cStarManager->Vertices().size() / 4);
    zulbench::RequireSamePicture("tarvoobjects", ours, reference, kW, kH, {}, (size_t)kModels);
    std::printf("submission alone %.3f ms\n", submit * 1e3);
    zulbench::Print("tarvoobjects.frame",
                    zulbench::PairGLFrames(
                        &EngineFrame, [] { g_minimal.Frame(); }, 5),
                    "game renderer frame time over the minimal GL program's");
    std::filesystem::remove_all(zulbench::GLBenchFolder());
    // _Exit runs no destructors and need not flush the streams, so the printed results are flushed
    // first.
    std::fflush(stdout);
    std::_Exit(0);
}
