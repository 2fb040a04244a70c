// Shaders on the real driver: the translation of the engine's dialect into
// Vulkan GLSL (golden text), std140 placement of loose uniforms against the
// compiler's own layout, every engine shader compiled, the default shader
// standing in, descriptor layouts, writes and set groups.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/support/childProcess.h"
#include "vkTestFixture.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/core/archive.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/core/parser.h"
#include "zulEngine/source/rhi/vulkan/rhiBuffersVK.h"
#include "zulEngine/source/rhi/vulkan/rhiDescriptorSetsVK.h"
#include "zulEngine/source/rhi/vulkan/rhiShadersVK.h"
#include "zulEngine/source/rhi/vulkan/rhiTextureVK.h"
#include "zulEngine/source/rhi/vulkan/vkCommandBuffer.h"
#include "zulEngine/source/rhi/vulkan/vkCvars.h"
#include "zulEngine/source/rhi/vulkan/vkDevice.h"
#include "zulEngine/source/rhi/vulkan/vkShaderCompiler.h"
#include "zulEngine/source/rhi/vulkan/vkStats.h"

namespace
{
using vktest::GpuTest;

// Every type word of the loose-uniform table, arrays, the dialect words, a
// block and a sampler declared with layout, comments, an initialiser and two
// names in one declaration.
const char* const kLayoutSource = R"(#ifdef SHADER_VERTEX
// the vertex stage
uniform float uF;
uniform vec2 uV2;
uniform vec3 uV3;
uniform vec4 uV4; /* a comment */
uniform ivec2 uI2;
uniform ivec3 uI3;
uniform ivec4 uI4;
uniform mat2 uM2;
uniform mat3 uM3;
uniform mat4 uM4;
uniform float uFA[3];
uniform vec3 uV3A[2];
uniform mat3 uM3A[2];
uniform int uInt = 3, uOther;
layout(__binding__) uniform Foo { vec4 fooX; };
layout(__binding__) uniform sampler2D uVertexTex;
__in__ vec3 aPos;
__out__ vec4 vCol;
void main()
{
    vCol = vec4(uF + uV2.x + uV3.y + uV4.z + float(uI2.x + uI3.y + uI4.z + uInt) + uM2[0].x + uM3[1].y + uM4[2].z +
                uFA[2] + uV3A[1].z + uM3A[1][2].x + fooX.w, 0.0, 0.0, 1.0) + texture(uVertexTex, vec2(0.5));
    gl_Position = vec4(aPos, 1.0);
}
#endif
#ifdef SHADER_PIXEL
layout(__binding__) uniform sampler2D uA;
layout(__binding__) uniform sampler2D uB;
layout(__binding__) uniform sampler2D uC;
__in__ vec4 vCol;
__out__ vec4 outColour;
void main() { outColour = vCol * texture(uA, vec2(0.0)) * texture(uB, vec2(0.0)) * texture(uC, vec2(0.0)); }
#endif
)";

const char* const kFiveSamplers = R"(#ifdef SHADER_VERTEX
__in__ vec3 aPos;
void main() { gl_Position = vec4(aPos, 1.0); }
#endif
#ifdef SHADER_PIXEL
layout(__binding__) uniform sampler2D s0;
layout(__binding__) uniform sampler2D s1;
layout(__binding__) uniform sampler2D s2;
layout(__binding__) uniform sampler2D s3;
layout(__binding__) uniform sampler2D s4;
__out__ vec4 o;
void main() { o = texture(s0, vec2(0)) + texture(s1, vec2(0)) + texture(s2, vec2(0)) + texture(s3, vec2(0)) +
                  texture(s4, vec2(0)); }
#endif
)";

const char* const kBroken = "#ifdef SHADER_VERTEX\nvoid main() { gl_Position = nothing; }\n#endif\n"
                            "#ifdef SHADER_PIXEL\n__out__ vec4 o;\nvoid main() { o = vec4(1.0); }\n#endif\n";

std::string Bytes(const zulArchive& a);
const std::string& BuiltArchive(zulRHIShaderManagerVK& shaders);

class ShaderTest : public GpuTest
{
protected:
    void SetUp() override
    {
        GpuTest::SetUp();
        if (IsSkipped())
            return;
        // Windows has a compiler only with the Vulkan SDK installed; Wine has
        // none (the test below checks what happens then).
        zulStr compiler;
        if (!zulVK::FindShaderCompiler(compiler))
            GTEST_SKIP() << "no SPIR-V compiler";
        app.warnings.clear();
        vktest::MountEngineShaders(app);
        vktest::MountPackage(app, "vktest.zpf",
                             {{"progs/test/layout.shader", kLayoutSource},
                              {"progs/test/fivesamplers.shader", kFiveSamplers},
                              {"progs/test/broken.shader", kBroken}});
        vk_compileShaders.SetInt(1);
        Start();
        device = ctx.ChosenDevice();
        try
        {
            shaders.Init();
        }
        catch (const zulException& e)
        {
            FAIL() << e.GetMessage() << "\n" << app.warnings << app.printed;
        }
    }
    void TearDown() override
    {
        shaders.Shutdown();
        vk_compileShaders.SetInt(0);
        GpuTest::TearDown();
    }
    zulRHIShaderVK* Load(const char* name) { return static_cast<zulRHIShaderVK*>(shaders.LoadShader(name)); }

    zulRHIShaderManagerVK shaders;
    zulVKDevice* device = nullptr;
};

// The translation of a text as it would come out of the preprocessor.
std::string Translate(zulRHIShaderVK& shader, const std::string& text, i32 stage, u32 set)
{
    zulParser* parser = zulParser::GetPool().Take();
    parser->SetThrowOnError(true);
    char* copy = static_cast<char*>(ZUL_MALLOC(text.size() + 1, zulTag_Static));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    zulLexer* lex = parser->PushLexer("test.shader", copy, text.size());
    zulStr out;
    shader.SetCompileSet(set, 0);
    zulRHIShaderVK::programInfo_s& program = stage == 0 ? shader.m_vertex : shader.m_fragment;
    try
    {
        shader.TranslateSource(out, stage, program, lex);
    }
    catch (...)
    {
        zulParser::ReleaseToPool(parser);
        throw;
    }
    zulParser::ReleaseToPool(parser);
    return out.CStr();
}

TEST_F(ShaderTest, TranslationGivesTheVulkanText)
{
    zulResourceList bucket;
    zulRHIShaderVK shader(&bucket, "progs/test/golden", &shaders);
    const std::string vertex = "// first\n"
                               "uniform float uA;\n"
                               "uniform vec3 uB[4];\n"
                               "uniform mat3 uC = mat3(1.0), uD; /* gone */\n"
                               "layout(std140) uniform Foo { vec4 x; };\n"
                               "layout(__binding__)  uniform  sampler2D uTex;\n"
                               "__in__ vec3 pos;\n"
                               "__in__ vec2 uv;\n"
                               "__out__ vec4 col;\n"
                               "void main() { col = vec4(pos, uA) * 0.5; }\n";
    EXPECT_EQ(Translate(shader, vertex, 0, 0), "#version 450\n"
                                               "#extension GL_ARB_separate_shader_objects : enable\n\n"
                                               "layout(set = 0, binding = 0) uniform Global_Vertex {\n"
                                               "    float uA;\n"
                                               "    vec3 uB[4];\n"
                                               "    mat3 uC;\n"
                                               "};\n\n"
                                               "\n\n\n \n"
                                               "layout(std140) uniform Foo { vec4 x; };\n"
                                               "layout(set = 0, binding = 1) uniform sampler2D uTex;\n"
                                               "layout (location = 0) in vec3 pos;\n"
                                               "layout (location = 1) in vec2 uv;\n"
                                               "layout (location = 0) out vec4 col;\n"
                                               "void main() { col = vec4(pos, uA) * 0.5; }\n");
    EXPECT_EQ(shader.m_vertex.blockBinding, 0);
    // The fragment stage without loose uniforms: no block, its first
    // binding is 0 of set 1.
    const std::string fragment = "layout(__binding__) uniform sampler2D s;\n__out__ vec4 o;\n";
    EXPECT_EQ(Translate(shader, fragment, 1, 1), "#version 450\n"
                                                 "#extension GL_ARB_separate_shader_objects : enable\n\n"
                                                 "layout(set = 1, binding = 0) uniform sampler2D s;\n"
                                                 "layout (location = 0) out vec4 o;\n");
    EXPECT_EQ(shader.m_fragment.blockBinding, -1);
    EXPECT_FALSE(shader.m_fragment.globalBuffer);

    // Malformed declarations are parser errors.
    for (const char* bad : {"layout(__binding__ uniform sampler2D s;\n", "layout(__binding__) uniform;\n",
                            "uniform\nfloat x;\n"})
    {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Translate(shader, bad, 1, 1), zulException);
    }
}

TEST_F(ShaderTest, LooseUniformsFollowTheCompilersStd140Layout)
{
    zulRHIShaderVK* s = Load("progs/test/layout");
    ASSERT_EQ(s->m_bError, 0);
    ASSERT_NE(s, shaders.DefaultShader());
    const zulVKReflectedBinding* block = nullptr;
    for (const zulVKReflectedBinding& b : s->m_vertex.reflection.bindings)
        if (b.blockName == "Global_Vertex")
            block = &b;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->set, 0u);
    EXPECT_EQ(block->binding, 0u);
    ASSERT_EQ(block->members.size(), s->m_vertex.variables.size());
    for (const zulVKReflectedMember& m : block->members)
    {
        SCOPED_TRACE(m.name);
        auto it = s->m_vertex.variables.find(m.name);
        ASSERT_NE(it, s->m_vertex.variables.end());
        EXPECT_EQ(it->second.offset, (u64)m.offset);
    }
    EXPECT_GE((u32)s->m_vertex.globalBuffer->GetSize(), block->blockSize);

    // Packed caller data is scattered into the block's columns and
    // elements; counts past the declaration are cut.
    const f32 m3[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    s->SetUniformMat4Array("uM3", m3, false, 1);
    const f32 v3[9] = {10, 11, 12, 13, 14, 15, 16, 17, 18};
    s->SetUniformVec3Array("uV3A", v3, 3);
    const f32* data = (const f32*)s->m_vertex.globalBuffer->GetData();
    const u64 m3Offset = s->m_vertex.variables["uM3"].offset / 4;
    EXPECT_EQ(data[m3Offset + 0], 1.0f);
    EXPECT_EQ(data[m3Offset + 4], 4.0f);
    EXPECT_EQ(data[m3Offset + 10], 9.0f);
    const u64 v3Offset = s->m_vertex.variables["uV3A"].offset / 4;
    EXPECT_EQ(data[v3Offset + 4], 13.0f);
    EXPECT_EQ(data[v3Offset + 6], 15.0f);
    // The third element does not exist: the next member is untouched.
    const u64 nextOffset = s->m_vertex.variables["uM3A"].offset / 4;
    EXPECT_EQ(data[nextOffset], 0.0f);
    s->SetUniformInt("uInt", 7);
    EXPECT_EQ(((const i32*)data)[s->m_vertex.variables["uInt"].offset / 4], 7);
    // uOther, the second name of that declaration, is not gathered.
    EXPECT_EQ(s->m_vertex.variables.count("uOther"), 0u);
}

// The run's archive holds only programs that compiled without errors.
TEST_F(ShaderTest, EveryEngineShaderCompiles)
{
    const std::string& bytes = BuiltArchive(shaders);
    zulRHIShaderManagerVK loaded;
    loaded.LoadShaderArchiveFrom((const u8*)bytes.data(), bytes.size());
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ZUL_DEMO_PROGS))
    {
        if (entry.path().extension() != ".shader")
            continue;
        const std::string name = "progs/" + entry.path().stem().string();
        SCOPED_TRACE(name);
        // The archive keeps names as the manager does, in lower case.
        std::string lower = name;
        for (char& c : lower)
            c = (char)std::tolower((unsigned char)c);
        zulRHIShaderVK* s = loaded.FindShader(lower.c_str());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->m_bError, 0);
        EXPECT_EQ(s->m_stages.size(), 2u);
        EXPECT_NE(s->m_cPipelineLayout, (VkPipelineLayout)VK_NULL_HANDLE);
        // The vertex program reads the batcher's attributes.
        EXPECT_GE(s->m_vertex.reflection.inputs.size(), 2u);
        ++count;
    }
    EXPECT_GE(count, 9);
    loaded.Shutdown();
}

TEST_F(ShaderTest, TheDefaultShaderStandsIn)
{
    zulRHIShaderVK* def = shaders.DefaultShader();
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->GetName(), "_default");
    // No source: the default answers, and the flagged shader is kept, so the
    // next request compiles nothing.
    EXPECT_EQ(shaders.LoadShader("progs/test/nothere"), def);
    EXPECT_NE(app.warnings.find("zulRHIShaderVK::CompileProgram: progs/test/nothere.shader not found"),
              std::string::npos);
    app.warnings.clear();
    EXPECT_EQ(shaders.LoadShader("progs/test/nothere"), def);
    EXPECT_EQ(app.warnings, "");
    // A compile error and a shader beyond the descriptor writes: the same.
    EXPECT_EQ(shaders.LoadShader("progs/test/broken"), def);
    EXPECT_EQ(shaders.LoadShader("progs/test/fivesamplers"), def);
    EXPECT_NE(app.warnings.find("more than four"), std::string::npos);

    // Bind reports whether it already was current and marks the state.
    state.ClearDirty();
    shaders.BindDefaultShader();
    EXPECT_EQ(state.Dirty(), zulRHIStateVK::DIRTY_SHADER | zulRHIStateVK::DIRTY_PIPELINE);
    EXPECT_TRUE(def->Bind());
    zulRHIShaderVK* layout = Load("progs/test/layout");
    EXPECT_FALSE(layout->Bind());
    EXPECT_EQ(shaders.BindedShader(), layout);

    // Reloading compiles everything again and makes a new default.
    shaders.ReloadAll();
    EXPECT_EQ(layout->m_bError, 0);
    EXPECT_EQ(layout->m_stages.size(), 2u);
    EXPECT_EQ(shaders.BindedShader(), shaders.DefaultShader());
}

// Without a compiler (no SDK in Wine's registry, nothing on the PATH here)
// every shader is flagged with a warning, and the back end cannot start in
// compile mode.
TEST_F(GpuTest, WithoutACompilerShadersAreFlagged)
{
    vktest::MountEngineShaders(app);
    const char* path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    zultest::SetEnv("PATH", "/nonexistent");
    Start();
    vk_compileShaders.SetInt(1);
    zulRHIShaderManagerVK shaders;
    EXPECT_THROW(shaders.Init(), zulException);
    zulRHIShaderVK* s = shaders.FindOrCreateShader("progs/font");
    zultest::SetEnv("PATH", saved.c_str());
    vk_compileShaders.SetInt(0);
    EXPECT_NE(s->m_bError, 0);
    EXPECT_NE(app.warnings.find("zulRHIShaderVK::CompileProgram: No Vulkan SDK detected!"),
              std::string::npos);
    EXPECT_EQ(shaders.LoadShader("progs/font"), shaders.DefaultShader());
    shaders.Shutdown();
}

PFN_vkAllocateDescriptorSets s_realAllocate = nullptr;
int s_refusals = 0;
VKAPI_ATTR VkResult VKAPI_CALL RefusingAllocate(VkDevice device, const VkDescriptorSetAllocateInfo* info,
                                                VkDescriptorSet* sets)
{
    if (s_refusals > 0)
    {
        --s_refusals;
        return VK_ERROR_OUT_OF_POOL_MEMORY;
    }
    return s_realAllocate(device, info, sets);
}

TEST_F(ShaderTest, DescriptorGroupsFollowTheUnitsAndAreReused)
{
    zulRHIShaderVK* s = Load("progs/test/layout");
    ASSERT_EQ(s->m_bError, 0);
    ASSERT_NE(s->m_pDescriptorLayout, nullptr);
    EXPECT_EQ(s->m_pDescriptorLayout->SetCount(), 2u);
    EXPECT_EQ(s->m_pDescriptorLayout->CountOf(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER), 4u);

    zulRefCountPtr<zulRHI2DTexture> tex[3];
    for (int i = 0; i < 3; ++i)
    {
        tex[i] = state.Create2DTexture(nullptr, 1 + i % 2, 1, RPF_RGBA8, 0, 4, 4, 1, 1, 1);
        state.SetTextureUnit(i);
        state.BindTexture(tex[i].Get());
    }
    state.CommitTextures();
    state.BeginFrame();
    zulVKDescriptorPool* pool = state.FramePool();
    ASSERT_NE(pool, nullptr);
    zulVKDescriptorSets* first = nullptr;
    zulVKDescriptorSets* second = nullptr;
    ASSERT_TRUE(pool->GetDescriptorSets(s->m_pDescriptorLayout, first));
    EXPECT_GT(first->UpdateAndBind(s), 3u);
    // The n-th sampler of the fragment program reads unit n.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(first->m_images[1][i].imageView, state.Unit(i).info.imageView);
    // The vertex program's sampler reads unit 0.
    EXPECT_EQ(first->m_images[0][0].imageView, state.Unit(0).info.imageView);
    ASSERT_TRUE(pool->GetDescriptorSets(s->m_pDescriptorLayout, second));
    EXPECT_NE(first, second);
    const u32 groups = pool->GroupCount();

    // Once its frame is done the pool comes back with its groups, and they
    // serve again without new sets.
    for (int frame = 0; frame < 6; ++frame)
    {
        state.SwapBuffers();
        state.Finish();
        state.BeginFrame();
        zulVKDescriptorSets* a = nullptr;
        zulVKDescriptorSets* b = nullptr;
        ASSERT_TRUE(state.FramePool()->GetDescriptorSets(s->m_pDescriptorLayout, a));
        ASSERT_TRUE(state.FramePool()->GetDescriptorSets(s->m_pDescriptorLayout, b));
        EXPECT_NE(a, b);
    }
    EXPECT_LE(zulVK::DescriptorPoolCount(device), 3u);
    EXPECT_EQ(pool->GroupCount(), groups);

    // A pool whose budget is spent (the driver refuses the allocation) is
    // replaced for the rest of the frame.
    zulVKDescriptorPool* before = state.FramePool();
    s_realAllocate = vkAllocateDescriptorSets;
    s_refusals = 1;
    vkAllocateDescriptorSets = &RefusingAllocate;
    zulVKDescriptorSets* fresh = nullptr;
    // A new layout, so no group of the pool can serve.
    zulRHIShaderVK* other = Load("progs/font");
    const bool got = state.GetDescriptorSets(other->m_pDescriptorLayout, fresh);
    vkAllocateDescriptorSets = s_realAllocate;
    EXPECT_TRUE(got);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->m_valid);
    EXPECT_NE(state.FramePool(), before);
    state.UnbindAllTextures();
}
} // namespace

// ---------------------------------------------------------------------------
// The shader archive

namespace
{
std::string Bytes(const zulArchive& a)
{
    return std::string((const char*)a.GetData(), (size_t)a.GetSize());
}

// The archive of every program of the package, compiled once per run (each
// compile runs the SPIR-V compiler); the manager given makes it the first
// time, after loading "progs/test/layout".
const std::string& BuiltArchive(zulRHIShaderManagerVK& shaders)
{
    static std::string s_bytes;
    if (s_bytes.empty())
    {
        shaders.LoadShader("progs/test/layout");
        zulArchive built;
        shaders.BuildShaderArchive(built);
        s_bytes = Bytes(built);
    }
    return s_bytes;
}

// The archive of the one program named, cut out of a whole archive. Its
// headers hold every kind of record the reader checks, and loading it costs
// one program where the whole archive costs every program of the package.
std::string OneProgram(const std::string& whole, const char* name)
{
    zulArchive file(ZUL_ARCHIVE_EMPTY), names(ZUL_ARCHIVE_EMPTY), programs(ZUL_ARCHIVE_EMPTY);
    if (!file.Wrap(whole.data(), whole.size()) || file.GetBlockCount() != 2)
        return {};
    const u8* namesAt = file.GetBlock(0);
    const u8* programsAt = file.GetBlock(1);
    if (!names.Wrap(namesAt, (u64)file.GetBlockSize(0)) ||
        !programs.Wrap(programsAt, (u64)file.GetBlockSize(1)))
        return {};
    for (i32 i = 0; i < names.GetBlockCount(); ++i)
    {
        if (std::strcmp((const char*)names.GetBlock(i), name) != 0)
            continue;
        zulArchive oneName, oneProgram, out;
        oneName.AddBlock(names.GetBlock(i), names.GetBlockSize(i));
        oneProgram.AddBlock(programs.GetBlock(i), programs.GetBlockSize(i));
        out.AddBlock(oneName.GetData(), (i32)oneName.GetSize());
        out.AddBlock(oneProgram.GetData(), (i32)oneProgram.GetSize());
        return Bytes(out);
    }
    return {};
}

TEST(VulkanShaderArchive, ContainerLayout)
{
    zulArchive empty;
    EXPECT_EQ(Bytes(empty), std::string("\0\0\0\0\x08\0\0\0", 8));
    zulArchive one;
    one.AddBlock("abcde", 5);
    EXPECT_EQ(one.GetSize(), 24u);
    const std::string b = Bytes(one);
    EXPECT_EQ(b.substr(0, 12), std::string("\x01\0\0\0\x10\0\0\0\x18\0\0\0", 12));
    EXPECT_EQ(b.substr(16), std::string("abcde\0\0\0", 8));
}

TEST_F(ShaderTest, ArchiveRoundTripsAndRefusesDamage)
{
    Load("progs/test/layout");
    const std::string& bytes = BuiltArchive(shaders);
    ASSERT_GT(bytes.size(), 1000u);

    // Read into a manager of its own: the same shaders, and written again the
    // same bytes.
    {
        zulRHIShaderManagerVK loaded;
        loaded.LoadShaderArchiveFrom((const u8*)bytes.data(), bytes.size());
        ASSERT_NE(loaded.DefaultShader(), nullptr);
        zulRHIShaderVK* layout = loaded.FindShader("progs/test/layout");
        ASSERT_NE(layout, nullptr);
        zulRHIShaderVK* original = shaders.FindShader("progs/test/layout");
        EXPECT_EQ(layout->m_vertex.reflection.code, original->m_vertex.reflection.code);
        EXPECT_EQ(layout->m_vertex.variables.size(), original->m_vertex.variables.size());
        EXPECT_EQ(layout->m_vertex.variables["uM3A"].offset, original->m_vertex.variables["uM3A"].offset);
        EXPECT_EQ(layout->m_vertex.blockBinding, 0);
        ASSERT_TRUE(layout->m_vertex.globalBuffer);
        EXPECT_EQ(layout->m_vertex.globalBuffer->GetMembers().Length(),
                  (u32)original->m_vertex.members.size());
        EXPECT_EQ(layout->m_fragment.blockBinding, -1);
        EXPECT_FALSE(layout->m_fragment.globalBuffer);
        EXPECT_NE(layout->m_cPipelineLayout, (VkPipelineLayout)VK_NULL_HANDLE);
        EXPECT_EQ(loaded.FindShader("progs/test/broken"), nullptr);
        zulArchive again;
        // Building with compiling off writes back what was loaded.
        vk_compileShaders.SetInt(0);
        loaded.BuildShaderArchive(again);
        vk_compileShaders.SetInt(1);
        EXPECT_EQ(Bytes(again), bytes);
        loaded.Shutdown();
    }

    // The damage below is done to the archive of the layout program alone:
    // a load of the whole archive, done a hundred times, would take most of
    // the test's time creating the other programs.
    const std::string one = OneProgram(bytes, "progs/test/layout");
    ASSERT_GT(one.size(), 1000u);

    // Every truncation, and lying words across the file, are refused with
    // the archive's message (or, for words nothing checks, still load).
    auto load = [&](const std::string& data) -> int
    {
        zulRHIShaderManagerVK m;
        int result = 0;
        try
        {
            m.LoadShaderArchiveFrom((const u8*)data.data(), data.size());
        }
        catch (const zulException& e)
        {
            result = std::strstr(e.GetMessage(), "corrupted or invalid") ? 1 : 2;
        }
        m.Shutdown();
        return result;
    };
    // Whole, the cut-out archive loads.
    EXPECT_EQ(load(one), 0);
    int refused = 0;
    // Every length through the headers, then samples across the rest.
    const size_t step = std::max<size_t>(97, one.size() / 48);
    for (size_t n = 0; n < one.size(); n += (n < 256 ? 1 : step))
    {
        const int r = load(one.substr(0, n));
        EXPECT_EQ(r, 1) << "truncated to " << n;
        refused += r == 1;
    }
    EXPECT_GT(refused, 100);
    // Lying counts and offsets in every archive header of the file (the
    // nested ones found by wrapping each block; the SPIR-V never wraps).
    std::vector<size_t> words;
    std::function<void(size_t, size_t)> collect = [&](size_t at, size_t size)
    {
        zulArchive a(ZUL_ARCHIVE_EMPTY);
        if (!a.Wrap(one.data() + at, size))
            return;
        for (i32 i = 0; i <= a.GetBlockCount() + 1; ++i)
            words.push_back(at + 4 * (size_t)i);
        for (i32 i = 0; i < a.GetBlockCount(); ++i)
            collect((size_t)(a.GetBlock(i) - (const u8*)one.data()), (size_t)a.GetBlockSize(i));
    };
    collect(0, one.size());
    EXPECT_GT(words.size(), 100u);
    for (size_t i = 0; i < words.size(); ++i)
        for (u32 lie : {0xFFFFFFF0u, 3u})
        {
            std::string damaged = one;
            std::memcpy(&damaged[words[i]], &lie, 4);
            EXPECT_NE(load(damaged), 2) << "word at " << words[i];
        }
    // Code that is not SPIR-V: a lying instruction length.
    const zulRHIShaderVK* layout = shaders.FindShader("progs/test/layout");
    const std::vector<u32>& code = layout->m_vertex.reflection.code;
    const size_t codeAt = one.find(std::string((const char*)code.data(), 64));
    ASSERT_NE(codeAt, std::string::npos);
    std::string badCode = one;
    const u32 longWord = 0xFFFF0000u | code[5];
    std::memcpy(&badCode[codeAt + 20], &longWord, 4);
    EXPECT_EQ(load(badCode), 1);
}

TEST_F(ShaderTest, WithoutCompilingTheArchiveServes)
{
    Load("progs/font");
    vktest::MountPackage(app, "vkarchive.zpf", {{"progs/vkShaders.bin", BuiltArchive(shaders)}});
    vk_compileShaders.SetInt(0);
    zulRHIShaderManagerVK fromArchive;
    fromArchive.Init();
    ASSERT_NE(fromArchive.DefaultShader(), nullptr);
    EXPECT_EQ(fromArchive.DefaultShader()->m_bError, 0);
    EXPECT_NE(fromArchive.LoadShader("progs/font"), fromArchive.DefaultShader());
    // The archive holds the names the package lists, in lower case; the
    // game asks in mixed case and must get the program, not the default.
    zulRHIShader* yCbCr = fromArchive.LoadShader("progs/tarvoYCbCr");
    EXPECT_NE(yCbCr, fromArchive.DefaultShader());
    EXPECT_EQ(fromArchive.LoadShader("progs/tarvoycbcr"), yCbCr);
    // Not in the archive: the default answers, nothing is compiled.
    EXPECT_EQ(fromArchive.LoadShader("progs/notThere"), fromArchive.DefaultShader());
    fromArchive.Shutdown();
    vk_compileShaders.SetInt(1);
}
} // namespace

#ifdef ZUL_DEMO_VKSHADERS
// Code that reads as SPIR-V but breaks its rules (a float type 33 bits wide)
// is refused before the reflection library sees it, on every system: no
// compiler needed, the package's own archive is damaged.
TEST_F(GpuTest, AnArchiveOfInvalidSpirvIsRefused)
{
    std::ifstream in(ZUL_DEMO_VKSHADERS, std::ios::binary);
    ASSERT_TRUE(in) << ZUL_DEMO_VKSHADERS;
    std::ostringstream file;
    file << in.rdbuf();
    std::string bytes = file.str();
    auto load = [&](const std::string& data) -> int
    {
        zulRHIShaderManagerVK m;
        int result = 0;
        try
        {
            m.LoadShaderArchiveFrom((const u8*)data.data(), data.size());
        }
        catch (const zulException& e)
        {
            result = std::strstr(e.GetMessage(), "corrupted or invalid") ? 1 : 2;
        }
        m.Shutdown();
        return result;
    };
    EXPECT_EQ(load(bytes), 0);
    // OpTypeFloat: opcode 22 in three words, its result id, its width 32.
    const std::string typeFloat("\x16\0\x03\0", 4), width32("\x20\0\0\0", 4);
    size_t at = bytes.find(typeFloat);
    while (at != std::string::npos && bytes.compare(at + 8, 4, width32) != 0)
        at = bytes.find(typeFloat, at + 1);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 8] = 0x21;
    EXPECT_EQ(load(bytes), 1);
}

// The build's tool wrote the demo package's archive with the back end's own
// code: every program in it is what the back end builds here.
TEST_F(ShaderTest, TheDemoPackagesArchiveHoldsWhatTheBackEndBuilds)
{
    std::ifstream in(ZUL_DEMO_VKSHADERS, std::ios::binary);
    if (!in)
        GTEST_SKIP() << "no archive made by this build";
    std::ostringstream file;
    file << in.rdbuf();
    const std::string fromTool = file.str();
    const std::string& fromRun = BuiltArchive(shaders);
    zulRHIShaderManagerVK tool, run;
    tool.LoadShaderArchiveFrom((const u8*)fromTool.data(), fromTool.size());
    run.LoadShaderArchiveFrom((const u8*)fromRun.data(), fromRun.size());
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ZUL_DEMO_PROGS))
    {
        if (entry.path().extension() != ".shader")
            continue;
        std::string name = "progs/" + entry.path().stem().string();
        for (char& c : name)
            c = (char)std::tolower((unsigned char)c);
        SCOPED_TRACE(name);
        zulRHIShaderVK* a = tool.FindShader(name.c_str());
        zulRHIShaderVK* b = run.FindShader(name.c_str());
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->m_vertex.reflection.code, b->m_vertex.reflection.code);
        EXPECT_EQ(a->m_fragment.reflection.code, b->m_fragment.reflection.code);
        EXPECT_EQ(a->m_vertex.members.size(), b->m_vertex.members.size());
        EXPECT_EQ(a->m_fragment.members.size(), b->m_fragment.members.size());
        ++count;
    }
    EXPECT_GE(count, 9);
    ASSERT_TRUE(tool.DefaultShader() && run.DefaultShader());
    EXPECT_EQ(tool.DefaultShader()->m_fragment.reflection.code,
              run.DefaultShader()->m_fragment.reflection.code);
    tool.Shutdown();
    run.Shutdown();
}
#endif
