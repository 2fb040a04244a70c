// The RHI interface: back-end selection and its fall-back order, the GPU
// presets, the shadowing rule, bind-and-clear, the pixel-format table, shared
// uniform buffers and the lifetime of resources held by render targets.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rhiRecorder.h"
#include "tests/support/assertRecorder.h"
#include "tests/support/recordingApp.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/rhi/rhiAdapter.h"
#include "zulEngine/source/rhi/rhiStateCodes.h"

namespace
{
using zultest::FatalError;
using zultest::RecordingRHI;

// An application that also records window re-creation and configuration files.
class SelectionApp : public zultest::RecordingApp
{
public:
    void DestroyWindow() override { events.push_back("DestroyWindow"); }
    bool InitVideo() override
    {
        events.push_back("InitVideo");
        return true;
    }
    bool ConfigFileExists(const char* name, int) override
    {
        return userConfig && std::string(name) == "zulengine.cfg";
    }
    // Reports success for whatever name it is given, so a preset counts as executed without a file
    // on disk; the name lands in events for the test to compare.
    bool ExecConfigFile(const char* name, int, const zulCmdAllowList*) override
    {
        events.push_back(std::string("exec ") + name);
        return true;
    }
    // One list for window calls and executed files, so a test can compare their order as well as
    // their presence.
    std::vector<std::string> events;
    bool userConfig = false;
};

// What the registered factories read and write during a selection. The test fills failing
// beforehand and reads tried and rhi afterwards.
struct Attempts
{
    std::vector<std::string> tried;
    std::vector<std::string> failing;
    // Holds only the recorder of the latest attempt, because the factories replace it on each run.
    // After a selection that succeeds, it is the back end that started.
    std::unique_ptr<RecordingRHI> rhi;
};
// The way the factories reach the fixture's Attempts. It points at a fixture member, so it is
// valid only between SetUp and TearDown, and no factory may run outside that span.
Attempts* g_attempts = nullptr;

typedef std::function<void()> Factory;

class SelectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This must be set before a selection runs, as the factories use the pointer without a
        // null check. The family is saved here too, since the cvar is a global that outlives the
        // test.
        g_attempts = &attempts;
        m_family = r_rhirenderfamily.GetString();
    }
    void TearDown() override
    {
        // The adapters are taken out of the registry before they are deleted. The name is read
        // from the adapter itself, so clearing the vector first would leave nothing to look it up
        // by and the registry would still list dead adapters.
        for (auto& a : m_adapters)
            zulRHI::RemoveAdapter(a->GetName().CStr());
        m_adapters.clear();
        r_rhirenderfamily.Set(m_family.c_str());
        // After a selection these globals can point into attempts.rhi, which dies with the
        // fixture. They are cleared here, while the recorder still exists, so the next test does
        // not start with dangling pointers.
        zulRHI::cCtx = nullptr;
        zulRHI::cState = nullptr;
        zulRHI::cShaders = nullptr;
        g_attempts = nullptr;
    }
    // Makes an adapter whose factory logs its name and installs a fresh recorder. Constructing the
    // adapter is all the registration there is: nothing here adds it to zulRHI by hand, while
    // TearDown removes it by name.
    void Register(const char* name, int priority)
    {
        const std::string n = name;
        m_adapters.emplace_back(
            new zulRHIAdapter<Factory>(name, priority,
                                       [n]
                                       {
                                           // The name is logged before anything can fail, so tried
                                           // lists the failed attempts along with the one that
                                           // starts.
                                           g_attempts->tried.push_back(n);
                                           g_attempts->rhi.reset(new RecordingRHI(false));
                                           // The factory itself succeeds even for a failing name.
                                           // It only arms the context with an error text, which
                                           // shows up later, when the selection initialises that
                                           // context.
                                           for (const std::string& f : g_attempts->failing)
                                               if (f == n)
                                                   g_attempts->rhi->context.failWith = "no device";
                                       }));
    }
    // Runs the selection; false when it ended in a fatal error.
    bool Select(const char* family)
    {
        r_rhirenderfamily.Set(family);
        try
        {
            zulRHI::Initialize();
            return true;
        }
        catch (const FatalError& e)
        {
            // Only FatalError is turned into a false result, with its text kept for the test. Any
            // other exception leaves Select and fails the test through gtest.
            m_fatal = e.what();
            return false;
        }
    }

    // Declared first and therefore destroyed last: the adapters and the recorder in attempts go
    // away while the application is still in place.
    zultest::ScopedAppOf<SelectionApp> app;
    Attempts attempts;
    std::vector<std::unique_ptr<zulRHIAdapterBase>> m_adapters;
    std::string m_family;
    std::string m_fatal;
};

} // namespace

// Every adapter is made to fail, so each case walks the whole fall-back list and tried shows its
// complete order.
TEST_F(SelectionTest, FallBackOrderFollowsPriorityAndTheMapOrder)
{
    Register("d3d11", 1);
    Register("opengl", 0);
    Register("vulkan", 1);
    struct Case
    {
        const char* family;
        std::vector<std::string> order;
    };
    // A registered family goes first and is then skipped in the fall-back walk, which takes the
    // rest by falling priority. An unregistered one is replaced by the best fall-back, vulkan
    // here, and the walk then starts from the top, so vulkan appears twice. "D3D11" counts as
    // unregistered because family names are matched with their letter case.
    const Case cases[] = {
        {"d3d11", {"d3d11", "vulkan", "opengl"}},
        // Equal priorities keep the adapter map's order (vulkan before d3d11).
        {"opengl", {"opengl", "vulkan", "d3d11"}},
        {"vulkan", {"vulkan", "d3d11", "opengl"}},
        {"D3D11", {"vulkan", "vulkan", "d3d11", "opengl"}},
        {"metal", {"vulkan", "vulkan", "d3d11", "opengl"}},
    };
    attempts.failing = {"d3d11", "opengl", "vulkan"};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.family);
        // The factories only append, so the names from the previous case must go before the next
        // selection.
        attempts.tried.clear();
        EXPECT_FALSE(Select(c.family));
        EXPECT_EQ(attempts.tried, c.order);
    }
    EXPECT_TRUE(app.app.Warned("zulRHI::Initialize: Unsupported graphics driver (D3D11)\n"));
    EXPECT_NE(m_fatal.find("Unable to initialize a suitable graphics driver"), std::string::npos);
}

TEST_F(SelectionTest, AnUnknownFamilyStartsTheFirstFallbackOnAWindowMadeForIt)
{
    Register("opengl", 0);
    Register("vulkan", 1);
    // d3d11 is not registered in this test. Vulkan stands in for it with priority 1 against 0 and
    // starts at once, so it is tried a single time and the cvar is rewritten to its name.
    ASSERT_TRUE(Select("d3d11"));
    EXPECT_EQ(attempts.tried, (std::vector<std::string>{"vulkan"}));
    EXPECT_STREQ(r_rhirenderfamily.GetString(), "vulkan");
    // One destroy and create pair for the change from d3d11 to vulkan. A second pair would mean
    // the window was made again for a family it already fitted.
    EXPECT_EQ(app.app.events, (std::vector<std::string>{"DestroyWindow", "InitVideo"}));
    EXPECT_FALSE(app.app.Warned("Falling back"));
}

// "-setvar r_rhirenderfamily metal" locks the family against the
// configuration files until the first frame; the fallback must still take
// over the family, or the window is made again for the one that failed.
TEST_F(SelectionTest, AFamilyFromTheCommandLineStillFallsBack)
{
    Register("opengl", 0);
    Register("vulkan", 1);
    attempts.failing = {"vulkan"};
    // The value is set before the lock goes on. Initialize is then called directly, because Select
    // would first write the cvar again; a fatal error would escape and fail the test.
    r_rhirenderfamily.Set("metal");
    r_rhirenderfamily.SetCommandLineLock(true);
    zulRHI::Initialize();
    EXPECT_EQ(attempts.tried, (std::vector<std::string>{"vulkan", "vulkan", "opengl"}));
    EXPECT_STREQ(r_rhirenderfamily.GetString(), "opengl");
    // The selection has lifted the lock, which is what allowed "opengl" to be stored above and
    // lets TearDown put the saved family back.
    EXPECT_FALSE(r_rhirenderfamily.IsCommandLineLocked());
}

TEST_F(SelectionTest, AFallbackThatStartsBecomesTheFamilyAndRecreatesTheWindow)
{
    Register("d3d11", 1);
    Register("opengl", 0);
    Register("vulkan", 1);
    attempts.failing = {"d3d11", "vulkan"};
    ASSERT_TRUE(Select("d3d11"));
    EXPECT_EQ(attempts.tried, (std::vector<std::string>{"d3d11", "vulkan", "opengl"}));
    EXPECT_STREQ(r_rhirenderfamily.GetString(), "opengl");
    // The first attempt uses the window that is already there. Each of the two fall-backs, vulkan
    // and then opengl, gets its own destroy and create pair, which makes four events.
    EXPECT_EQ(app.app.events,
              (std::vector<std::string>{"DestroyWindow", "InitVideo", "DestroyWindow", "InitVideo"}));
    // One red message for each back end that failed, d3d11 and vulkan. The size is asserted
    // because the lines below index the list.
    ASSERT_EQ(app.app.coloured.size(), 2u);
    EXPECT_EQ(app.app.coloured[0].second, "Failed to initialize d3d11 - no device\n");
    EXPECT_EQ(app.app.coloured[0].first.r, 255);
    EXPECT_EQ(app.app.coloured[0].first.g, 0);
    // The started back end's objects are the globals, initialised in order.
    EXPECT_EQ(zulRHI::cState, &attempts.rhi->state);
    // Nothing from the two failed attempts shows up here, since each attempt had a recorder of its
    // own and this is the last one.
    EXPECT_EQ(attempts.rhi->Calls(), (std::vector<std::string>{"ctx:Init", "state:Init", "shaders:Init",
                                                               "LoadShader progs/default"}));
}

TEST_F(SelectionTest, OneAdapterAndAnUnknownFamilyIsTriedTwiceThenFatal)
{
    Register("opengl", 0);
    attempts.failing = {"opengl"};
    EXPECT_FALSE(Select("glide"));
    EXPECT_EQ(attempts.tried, (std::vector<std::string>{"opengl", "opengl"}));
}

TEST_F(SelectionTest, AnAdapterWithoutAFactoryFailsLikeABrokenBackEnd)
{
    // Uses a plain function pointer as the factory type so that it can be null. No recording
    // factory runs for "empty", which is why tried lists opengl alone although "empty" is the
    // family asked for and has the higher priority.
    m_adapters.emplace_back(new zulRHIAdapter<void (*)()>("empty", 2, nullptr));
    Register("opengl", 0);
    ASSERT_TRUE(Select("empty"));
    EXPECT_EQ(attempts.tried, std::vector<std::string>{"opengl"});
    ASSERT_FALSE(app.app.coloured.empty());
    EXPECT_EQ(app.app.coloured[0].second, "Failed to initialize empty - No factory for empty\n");
}

// No Register call comes first, so the registry holds none of this fixture's adapters. The error
// has its own text, different from the one given when adapters exist but all fail.
TEST_F(SelectionTest, NoAdapterAtAllIsFatal)
{
    try
    {
        r_rhirenderfamily.Set("opengl");
        zulRHI::Initialize();
        FAIL();
    }
    catch (const FatalError& e)
    {
        EXPECT_NE(std::string(e.what()).find("No graphics drivers are available"), std::string::npos);
    }
}

TEST_F(SelectionTest, GPUPresetFollowsTheVendorUnlessTheUserHasAConfiguration)
{
    // No back end is selected in this test: the context is handed to ExecGPUPresetConfig directly,
    // and only its vendor number changes between cases.
    RecordingRHI rhi(false);
    const struct
    {
        int vendor;
        const char* preset;
    } cases[] = {{1, "exec gpu_high.cfg"},
                 {2, "exec gpu_high.cfg"},
                 {3, "exec gpu_low.cfg"},
                 {0, "exec gpu_safemode.cfg"}};
    for (const auto& c : cases)
    {
        app.app.events.clear();
        rhi.context.vendor = c.vendor;
        EXPECT_TRUE(zulRHI::ExecGPUPresetConfig(&rhi.context));
        EXPECT_EQ(app.app.events, std::vector<std::string>{c.preset});
    }
    // With a user configuration present the call still returns true but executes nothing, so the
    // vendor's preset cannot override the user's settings.
    app.app.userConfig = true;
    app.app.events.clear();
    EXPECT_TRUE(zulRHI::ExecGPUPresetConfig(&rhi.context));
    EXPECT_TRUE(app.app.events.empty());
}

TEST(RHIState, ShadowedSettersReachTheAPIOnlyOnChange)
{
    RecordingRHI rhi;
    rhi.ClearLog();
    zulRHIState* s = zulRHI::cState;
    // SetDrawState takes a whole state built from the current one, and only the parts that differ
    // from the shadow reach the API. Each value is set twice here, and the nine calls in this
    // sequence leave five entries in the log.
    s->SetDrawState(s->GetDrawState().SetBlendEnabled(true));
    s->SetDrawState(s->GetDrawState().SetBlendEnabled(true));
    s->SetDrawState(s->GetDrawState().SetBlendFunc(RHIBLEND_SRC_ALPHA, RHIBLEND_ONE_MINUS_SRC_ALPHA,
                                                   RHIBLEND_ONE, RHIBLEND_ZERO));
    s->SetDrawState(s->GetDrawState().SetBlendFunc(RHIBLEND_SRC_ALPHA, RHIBLEND_ONE_MINUS_SRC_ALPHA,
                                                   RHIBLEND_ONE, RHIBLEND_ZERO));
    s->SetDrawState(s->GetDrawState().SetStencilWriteMask(0xFFFFFFFFu));
    s->SetDrawState(s->GetDrawState().SetStencilWriteMask(0xFFFFFFFFu));
    s->SetDrawState(s->GetDrawState().SetDepthRange(0.0f, 1.0f));
    s->SetDrawState(s->GetDrawState().SetDepthRange(0.0f, 1.0f));
    s->SetDrawState(s->GetDrawState().SetBlendEnabled(false));
    EXPECT_EQ(rhi.Calls(), (std::vector<std::string>{"SetBlendEnabled 1", "SetBlendFunc 4 5 1 0",
                                                     "SetStencilWriteMask 4294967295", "SetDepthRange 0 1",
                                                     "SetBlendEnabled 0"}));
    // A back end's Init resets the shadow: every setter goes through again.
    s->Init();
    // Drops what Init itself recorded. Blending was already off before Init, so the one call
    // logged below proves that the shadow was forgotten rather than compared.
    rhi.ClearLog();
    s->SetDrawState(s->GetDrawState().SetBlendEnabled(false));
    EXPECT_EQ(rhi.Calls(), std::vector<std::string>{"SetBlendEnabled 0"});
}

// Each code picks its own value; the defaults for unknown codes and the
// colour factor that names the other side are where back ends went wrong.
TEST(RHIState, StateCodesPickTheBackEndsValues)
{
    // The numbers are arbitrary but all different, so a code that picks a neighbouring field is
    // caught. Unknown compare codes, -1 and 8 in the table, give the value for "always", 16.
    const zulRHICompareValues<int> compare = {10, 11, 12, 13, 14, 15, 16, 17};
    const struct
    {
        i32 code;
        int expected;
    } compareCases[] = {{RHICMP_LEQUAL, 10},
                        {RHICMP_GEQUAL, 11},
                        {RHICMP_EQUAL, 12},
                        {RHICMP_NOTEQUAL, 13},
                        {RHICMP_GREATER, 14},
                        {RHICMP_LESS, 15},
                        {RHICMP_ALWAYS, 16},
                        {RHICMP_NEVER, 17},
                        {-1, 16},
                        {8, 16}};
    for (const auto& c : compareCases)
        EXPECT_EQ(zulRHICompareValue(compare, c.code), c.expected) << "compare code " << c.code;

    const zulRHIBlendValues<int> blend = {20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
    const struct
    {
        i32 code;
        // The two expectations differ only for the "other colour" codes: as a source factor the
        // code means the destination colour, as a destination factor the source colour.
        // RHIBLEND_OTHER_COLOR thus gives 24 on one side and 22 on the other. The unknown code 8
        // falls back to zero, 20.
        int source, destination;
    } blendCases[] = {{RHIBLEND_ZERO, 20, 20},
                      {RHIBLEND_ONE, 21, 21},
                      {RHIBLEND_OTHER_COLOR, 24, 22},
                      {RHIBLEND_ONE_MINUS_OTHER_COLOR, 25, 23},
                      {RHIBLEND_SRC_ALPHA, 26, 26},
                      {RHIBLEND_ONE_MINUS_SRC_ALPHA, 27, 27},
                      {RHIBLEND_DST_ALPHA, 28, 28},
                      {RHIBLEND_ONE_MINUS_DST_ALPHA, 29, 29},
                      {8, 20, 20}};
    for (const auto& c : blendCases)
    {
        EXPECT_EQ(zulRHIBlendValue(blend, c.code, true), c.source) << "blend code " << c.code;
        EXPECT_EQ(zulRHIBlendValue(blend, c.code, false), c.destination) << "blend code " << c.code;
    }

    // An unknown stencil code, 5 here, falls back to keep, 31, which leaves the stencil buffer as
    // it was.
    const zulRHIStencilValues<int> stencil = {30, 31, 32, 33, 34};
    const struct
    {
        i32 code;
        int expected;
    } stencilCases[] = {{RHISTENCIL_REPLACE, 30}, {RHISTENCIL_KEEP, 31}, {RHISTENCIL_INCR, 32},
                        {RHISTENCIL_DECR, 33},    {RHISTENCIL_ZERO, 34}, {5, 31}};
    for (const auto& c : stencilCases)
        EXPECT_EQ(zulRHIStencilValue(stencil, c.code), c.expected) << "stencil code " << c.code;
}

TEST(RHIState, BindAndClearClearsOnlyTheTargetsBuffers)
{
    RecordingRHI rhi;
    zulRefCountPtr<zulRHIRenderTarget> depthOnly(
        zulRHI::cState->CreateRenderTarget(64, 32, RHICLEAR_DEPTH, 1));
    rhi.ClearLog();
    // The mask 15 asks for more than the target has. It is cut down to the depth bit the target
    // was created with, so Clear receives 2, while the clear colour is still set.
    zulRHI::cState->BindRenderTargetAndClear(depthOnly.Get(), 0.5f, 0.0f, 0.0f, 1.0f, 15);
    EXPECT_EQ(rhi.Calls(),
              (std::vector<std::string>{"BindRenderTarget 64 15", "SetClearColor 0.5 0 0 1", "Clear 2"}));
}

TEST(RHIResources, ProgramNamesMatchInAnyLetterCase)
{
    const struct
    {
        const char *a, *b;
        bool same;
    } cases[] = {{"progs/tarvoYCbCr", "progs/tarvoycbcr", true},
                 {"progs/A", "progs/a", true},
                 {"progs/a", "progs/ab", false},
                 {"progs/ab", "progs/a", false},
                 {"progs/\xC4", "progs/\xE4", false}, // A-Z only
                 {"", "", true}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(zulRHIShaderManager::SameName(c.a, c.b), c.same) << c.a << " " << c.b;
        // Names that compare equal must share a bucket, or a lookup in another letter case would
        // search the wrong one. Different names may collide, so nothing is checked for them.
        if (c.same)
            EXPECT_EQ(zulRHIShaderManager::BucketOf(c.a), zulRHIShaderManager::BucketOf(c.b)) << c.a;
    }
}

TEST(RHIResources, PixelFormatTableAndMipSizes)
{
    EXPECT_STREQ(zulRHI::g_pixelFormatInfo[RPF_D32F8].name, "D32F8");
    EXPECT_EQ(zulRHI::g_pixelFormatInfo[RPF_D32F8].bytesPerBlock, 5);
    // A 4 x 4 DXT1 texture at mip 2 still counts one block.
    EXPECT_EQ(zulRHI::GetMipSize(4, 4, 1, RPF_DXT1, 2), 8u);
    // A D16 texel counts as 4 bytes, not 2: 10 x 1 x 4 = 40.
    EXPECT_EQ(zulRHI::GetMipSize(10, 1, 1, RPF_D16, 0), 40u);
    EXPECT_EQ(zulRHI::GetMipSize(256, 128, 1, RPF_RGBA8, 3), 32u * 16u * 4u);
    // The depth of a volume is halved along with its sides: 16 x 16 x 8 at mip 1 is 8 x 8 x 4
    // texels of one byte, 256 in all.
    EXPECT_EQ(zulRHI::GetMipSize(16, 16, 8, RPF_R8, 1), 8u * 8u * 4u);
    // Partial blocks round up: 13 texels need 4 blocks and 9 need 3, at 16 bytes each, which gives
    // 192.
    EXPECT_EQ(zulRHI::GetMipSize(13, 9, 1, RPF_DXT5, 0), 4u * 3u * 16u);
}

// Describes a block of two 4-byte floats, matching the size of 8 passed to CreateUniformBuffer
// below.
void TwoFloats(zulArray<uniformMemberInfo_s>& members)
{
    members.Add(uniformMemberInfo_s("a", RUT_FLOAT, 4, 1, 1, 1));
    members.Add(uniformMemberInfo_s("b", RUT_FLOAT, 4, 1, 1, 1));
}

TEST(RHIResources, UniformBuffersAreSharedByStructName)
{
    RecordingRHI rhi;
    auto a = zulRHI::cState->CreateUniformBuffer("Block", 8, &TwoFloats);
    auto b = zulRHI::cState->CreateUniformBuffer("Block", 8, &TwoFloats);
    // Same size and same member callback as "Block", yet a separate buffer: the name alone decides
    // what is shared.
    auto c = zulRHI::cState->CreateUniformBuffer("Other", 8, &TwoFloats);
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_NE(a.Get(), c.Get());
    ASSERT_EQ(a->GetMembers().Length(), 2u);
    EXPECT_STREQ(a->GetMembers()[1].name.CStr(), "b");

    const float values[2] = {1.5f, -2.0f};
    // The arguments after the data are offset and size. A size of 0 still writes: data[0] reads
    // 1.5 below.
    a->Update(values, 0, 0);
    const float tail = 7.0f;
    a->Update(&tail, 4, 4);
    // Read through b to show that an update through a reaches it. The pointer is fetched once and
    // used after later updates, so it relies on the block's storage staying where it is.
    const float* data = static_cast<const float*>(b->GetData());
    EXPECT_EQ(data[0], 1.5f);
    EXPECT_EQ(data[1], 7.0f);
    // Programs that set their uniforms by name set again only blocks whose
    // stamp rose: the same bytes leave it, any change raises it.
    const u64 stamp = a->GetUpdateStamp();
    a->Update(&tail, 4, 4);
    EXPECT_EQ(a->GetUpdateStamp(), stamp);
    a->Update(values, 0, 4);
    EXPECT_EQ(a->GetUpdateStamp(), stamp);
    const float other = 8.0f;
    a->Update(&other, 4, 4);
    EXPECT_GT(a->GetUpdateStamp(), stamp);
    // Puts 7 back into the second float, so that the check after the refused write can tell 7 from
    // the 1.5 that write would have left there.
    a->Update(&tail, 4, 4);
    // A range past the block is refused, not written.
    zultest::AssertRecorder asserts;
    a->Update(values, 4, 8);
    EXPECT_EQ(data[1], 7.0f);
    EXPECT_EQ(asserts.asserts.size(), 1u);
}

TEST(RHIResources, AnAttachmentOutlivesItsLastOtherReference)
{
    RecordingRHI rhi;
    // The list's count follows the live textures, which lets the test see when one is destroyed
    // without touching a pointer that may be dead.
    zulRHIResourceList* textures = zulRHI::cState->GetResourceList(zulRHIState::RK_TEXTURE);
    zulRefCountPtr<zulRHIRenderTarget> rt(zulRHI::cState->CreateRenderTarget(8, 8, 0, 1));
    {
        zulRefCountPtr<zulRHITexture> tex(
            zulRHI::cState->Create2DTexture(nullptr, 1, 2, RPF_RGBA8, RTA_RENDERTARGET, 8, 8, 1, 1, 1));
        rt->SetAttachment(0, tex.Get(), 0, 0);
        EXPECT_EQ(textures->count, 1u);
    }
    // The local reference has gone with the scope, so the render target's own reference is now the
    // only thing keeping the texture alive.
    EXPECT_EQ(textures->count, 1u);
    ASSERT_NE(rt->GetAttachment(0), nullptr);
    EXPECT_EQ(rt->GetAttachment(0)->As2D(), rt->GetAttachment(0));
    EXPECT_EQ(rt->GetAttachment(0)->As3D(), nullptr);
    // Detaching gives up that last reference, and the texture leaves the list at once.
    rt->DetachAttachment(0);
    EXPECT_EQ(textures->count, 0u);
}
