// A recording RHI back end for tests: every state call that reaches "the API"
// is appended to a text log ("SetBlendEnabled 1", "DrawElements 0 6 0"); a
// draw state logs each field that differs from the one in effect, under the
// name of its setting, as a real back end passes on only what differs, so a
// repeated value leaves no entry. Buffers and textures keep
// their bytes in memory, so tests can read what was uploaded.
//
// Usage:
//   zultest::RecordingRHI rhi;      // installed into the zulRHI globals, Init run
//   ...front-end code...
//   EXPECT_EQ(rhi.Calls("Draw"), (std::vector<std::string>{"DrawElements 0 6 0"}));
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "zulEngine/source/rhi/rhi.h"

namespace zultest
{
class RecordingLog
{
public:
    void Add(const std::string& entry) { entries.push_back(entry); }
    std::vector<std::string> entries;
};

class RecordingTexture final : public zulRHI2DTexture
{
public:
    RecordingTexture(zulRHIResourceList* list, RecordingLog* log) : zulRHI2DTexture(list), m_log(log) {}
    void Update(const void* data, i32 x, i32 y, i32 width, i32 height, i32 mip, i32 layer) override;
    void CopyFrom(zulRHITexture* source) override;
    const void* ReadPixels() override { return pixels.empty() ? nullptr : pixels.data(); }

    std::vector<u8> pixels;
    bool createdWithData = false;

private:
    RecordingLog* m_log;
};

class RecordingBuffer final : public zulRHIBuffer
{
public:
    using zulRHIBuffer::zulRHIBuffer;
    void* Lock(i32 access, bool discard, u32 size, u32 offset) override;
    void Unlock() override { m_bMapped = false; }

    std::vector<u8> bytes;
    u32 elementSize = 0;
    u32 locks = 0;
};

class RecordingUniformBuffer final : public zulRHIUniformBuffer
{
public:
    using zulRHIUniformBuffer::zulRHIUniformBuffer;
    void Update(const void* source, u32 offset, u32 size) override;
    u32 updates = 0;
};

class RecordingRenderTarget final : public zulRHIRenderTarget
{
public:
    using zulRHIRenderTarget::zulRHIRenderTarget;
    void SetAttachment(i32 index, zulRHITexture* texture, i32 mip, i32 layer) override;
    void DetachAttachment(i32 index) override;
    void ReadAttachmentToBuffer(i32, zulRHIBuffer*) override {}
    void ReadAttachment(i32, void*) override {}
    void CopyAttachment(i32, zulRHIRenderTarget*, i32, i32) override {}
};

class RecordingContext final : public zulRHIContext
{
public:
    explicit RecordingContext(RecordingLog* log) : m_log(log) {}
    void Init() override;
    void Shutdown() override { m_log->Add("ctx:Shutdown"); }
    bool IsOpenGL() override { return openGL; }
    bool IsNVIDIA() override { return vendor == 1; }
    bool IsATI() override { return vendor == 2; }
    bool IsIntel() override { return vendor == 3; }

    bool openGL = false;
    int vendor = 0;
    // Init throws this message when not empty.
    std::string failWith;

private:
    RecordingLog* m_log;
};

class RecordingShader final : public zulRHIShader
{
public:
    RecordingShader(zulResourceList* list, const char* name, RecordingLog* log)
        : zulRHIShader(list, name), m_log(log)
    {
    }
    bool Bind() override;

private:
    RecordingLog* m_log;
};

class RecordingShaderManager final : public zulRHIShaderManager
{
public:
    explicit RecordingShaderManager(RecordingLog* log) : m_log(log) {}
    ~RecordingShaderManager() override { Shutdown(); }
    void Init() override;
    void Shutdown() override;
    zulRHIShader* LoadShader(const char* programName) override;
    void BindDefaultShader() override;
    void ReloadAll() override;

    std::vector<std::unique_ptr<RecordingShader>> shaders;

private:
    RecordingLog* m_log;
};

class RecordingState final : public zulRHIState
{
public:
    explicit RecordingState(RecordingLog* log) : m_log(log) {}

    ZUL_RHI_STATE_FUNCTIONS(ZUL_RHI_OVERRIDE, ZUL_RHI_SKIP)
    void Resize() override { m_log->Add("Resize"); }
    void Finish() override { m_log->Add("Finish"); }
    void BeginFrame() override { m_log->Add("BeginFrame"); }
    void EndFrame() override { m_log->Add("EndFrame"); }
    const i32* GetViewport() override { return m_hasViewport ? m_shadow.viewport : nullptr; }

    std::vector<u8> backBuffer;
    // The window size ResetViewport and ResetScissorRect use.
    i32 windowWidth = 640;
    i32 windowHeight = 480;
    // The last draw's index buffer, for reading its indices.
    RecordingBuffer* lastIndexBuffer = nullptr;
    RecordingBuffer* lastVertexBuffer = nullptr;
    u32 textureCount = 0;

protected:
    zulRHIUniformBuffer* NewUniformBuffer(const char* structName, u32 size,
                                          zulRHIGetMembersFn getMembers) override;

private:
    RecordingLog* m_log;
    bool m_hasViewport = false;
};

// The three objects, installed into the zulRHI globals and initialised.
class RecordingRHI
{
public:
    // init: run the three Inits (as an adapter would).
    explicit RecordingRHI(bool init = true);
    ~RecordingRHI();
    RecordingRHI(const RecordingRHI&) = delete;
    RecordingRHI& operator=(const RecordingRHI&) = delete;

    void Install();
    // Log entries that start with prefix.
    std::vector<std::string> Calls(const std::string& prefix = "") const;
    void ClearLog() { log.entries.clear(); }

    RecordingLog log;
    RecordingContext context{&log};
    RecordingState state{&log};
    RecordingShaderManager shaders{&log};
};
} // namespace zultest
