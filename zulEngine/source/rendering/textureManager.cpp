// The texture manager: named and file-texture maps under one lock, the five
// creating operations and the reload after a renderer restart.
#include "zulEngine/source/rendering/textureManager.h"

#include <memory>
#include <mutex>
#include <vector>

#include "zulEngine/source/common/typeMap.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/engineHooks.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/threads.h"
#include "zulEngine/source/rendering/renderCommandList.h"

namespace
{
// Maps upper-cased names to textures and decides on which thread their GPU work runs. A creating
// operation goes through FindOrCreate, which returns the existing texture or registers a new one
// under the lock; only a new one gets pixels, either at once or through a recorded render command
// that holds a reference. The maps store plain pointers and own nothing: a texture takes its own
// name out through RemoveTexture when it is destroyed. The lock covers map access only, not
// decoding or uploads.
typedef zulTMap<zulTextureRenderResource*, zulStr> TextureMap;

bool InGameThread()
{
    return zul::InGameThread();
}

class zulTextureManagerLocal final : public zulTextureManager
{
public:
    void AddTexture(const char* name, zulTextureRenderResource* texture) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        AddLocked(m_named, zulTextures::UpperName(name), texture);
    }
    void AddFileTexture(const char* name, zulTextureRenderResource* texture) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        AddLocked(m_files, zulTextures::UpperName(name), texture);
    }
    void RemoveTexture(const char* name) override
    {
        // During shutdown the maps are left as they are, and neither the lock nor the maps are
        // touched.
        if (zulPlatform::cApp && zulPlatform::cApp->IsShuttingDown())
            return;
        const zulStr key = zulTextures::UpperName(name);
        std::lock_guard<std::mutex> lock(m_mutex);
        // A texture loaded from a file sits in both maps under the same key, so both are searched;
        // a pointer left in either would outlive its texture.
        if (TextureMap::Node* node = m_named.Find(key.CStr()))
            m_named.Remove(node);
        if (TextureMap::Node* node = m_files.Find(key.CStr()))
            m_files.Remove(node);
    }
    zulTextureRenderResource* FindTexture(const char* name) override
    {
        const zulStr key = zulTextures::UpperName(name);
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only the named map is searched. The pointer is returned after the lock is released and
        // carries no reference, so something else must keep the texture alive.
        TextureMap::Node* node = m_named.Find(key.CStr());
        return node ? node->value : nullptr;
    }

    void ReloadAll() override
    {
        zulAssert(!zul::InGameThread());
        // The pointers are copied out under the lock and the files decoded after it, so slow file
        // reads do not hold up other users of the maps.
        std::vector<zulTextureRenderResource*> files;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_named.Clear();
            for (auto& node : m_files)
                files.push_back(node.value);
        }
        for (zulTextureRenderResource* texture : files)
        {
            zulTextureImage image;
            // The texture object stays the same and keeps its wrap and filter, so existing
            // references see the new pixels. When decoding fails its RHI texture is dropped and
            // Bind uses the default one.
            if (LoadImageFile(texture->GetName().CStr(), image) && image.HasPixels())
                texture->InitFromImage(image, texture->m_wrap, texture->m_filter);
            else
                texture->m_texture.Release();
        }
    }

    zulTextureRenderResource* LoadTexture(const char* fileName, i32 wrap, i32 filter) override
    {
        bool created = false;
        zulTextureRenderResource* texture = FindOrCreate(fileName, true, created);
        // An existing name returns here, before the file is read; the wrap and filter passed in
        // have no effect.
        if (!created)
            return texture;
        zulTextureImage image;
        if (!LoadImageFile(fileName, image) || !image.HasPixels())
            image = zulTextureImage();
        // The file has been decoded on the calling thread by now; only the upload is put off.
        const bool onMain = zulPlatform::cThread->IsInMainThread();
        if (!onMain && zul::cRenderCommands->ShouldRecord())
        {
            // Size and format are set ahead of the command, so the caller can read them as soon as
            // this returns. Without pixels they keep their initial values until the command copies
            // those of the default texture.
            if (image.HasPixels())
            {
                texture->m_width = image.width;
                texture->m_height = image.height;
                texture->m_format = image.format;
            }
            // The command holds this reference, so the texture lives at least until the upload has
            // run, even if its other owners let go first.
            zulTextureRef ref(texture);
            zul::cRenderCommands->Record([ref, image, wrap, filter]
                                         { ref->InitFromImage(image, wrap, filter); });
        }
        else
        {
            texture->InitFromImage(image, wrap, filter);
        }
        return texture;
    }

    zulTextureRenderResource* CreateTextureFromData(const zulSharedPtr<u8>& pixels, const char* name,
                                                    i32 width, i32 height, zulRHIPixelFormat format, i32 wrap,
                                                    i32 filter, i32 layers) override
    {
        bool created = false;
        zulTextureRenderResource* texture = FindOrCreate(name, false, created);
        if (created)
        {
            // The lambda copies the shared pointer, not the raw one, so the pixels outlast the
            // caller's own pointer when the work is recorded.
            RunOrRecord(texture,
                        [pixels, width, height, format, wrap, filter, layers](zulTextureRenderResource* t)
                        { t->InitFromData(pixels.Get(), width, height, format, wrap, filter, layers); });
        }
        return texture;
    }

    zulTextureRenderResource* CreateTextureFromImages(zulTextureImage* images, i32 count, const char* name,
                                                      i32 wrap, i32 filter) override
    {
        // The array is the manager's from here on, whichever way the work runs.
        std::shared_ptr<zulTextureImage> owned(images, std::default_delete<zulTextureImage[]>());
        bool created = false;
        zulTextureRenderResource* texture = FindOrCreate(name, false, created);
        if (created)
        {
            RunOrRecord(texture, [owned, count, wrap, filter](zulTextureRenderResource* t)
                        { t->InitFromImages(owned.get(), count, wrap, filter); });
        }
        return texture;
    }

    zulTextureRenderResource* CreateTextureFromImage(const zulTextureImage& image, const char* name, i32 wrap,
                                                     i32 filter) override
    {
        bool created = false;
        zulTextureRenderResource* texture = FindOrCreate(name, false, created);
        if (created)
        {
            RunOrRecord(texture, [image, wrap, filter](zulTextureRenderResource* t)
                        { t->InitFromImage(image, wrap, filter); });
        }
        return texture;
    }

    zulTextureRenderResource* CreateTexture(const char* name, i32 width, i32 height, zulRHIPixelFormat format,
                                            i32 wrap, i32 filter, i32 layers) override
    {
        bool created = false;
        zulTextureRenderResource* texture = FindOrCreate(name, false, created);
        if (created)
        {
            // No pixels are passed: the upload gets a null pointer and only the size, format and
            // sampling.
            RunOrRecord(texture, [width, height, format, wrap, filter, layers](zulTextureRenderResource* t)
                        { t->InitEmpty(width, height, format, wrap, filter, layers); });
        }
        return texture;
    }

private:
    static void AddLocked(TextureMap& map, const zulStr& key, zulTextureRenderResource* texture)
    {
        // The first texture under a key stays; a later one with the same name is not entered and
        // the caller is not told.
        if (map.Find(key.CStr()))
            return;
        map.Add(key, texture);
    }

    // The named texture, or a new one registered under the name (and as a
    // file texture) and begun.
    zulTextureRenderResource* FindOrCreate(const char* name, bool fileTexture, bool& created)
    {
        const zulStr key = zulTextures::UpperName(name);
        zulTextureRenderResource* texture = nullptr;
        {
            // Lookup and insertion share one lock, so two threads asking for the same new name get
            // one texture: the second finds the node added by the first.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (TextureMap::Node* node = m_named.Find(key.CStr()))
            {
                created = false;
                return node->value;
            }
            texture = new zulTextureRenderResource;
            texture->SetName(key.CStr());
            m_named.Add(key, texture);
            if (fileTexture)
                m_files.Add(key, texture);
        }
        created = true;
        // Called after the lock is released: std::mutex is not recursive, so initialisation that
        // came back to the manager would block on it.
        texture->BeginInit();
        return texture;
    }

    template <class Work> void RunOrRecord(zulTextureRenderResource* texture, Work work)
    {
        // Recording needs both the game thread and a command list that is recording; otherwise the
        // work runs before this returns. When recorded, size and format are not filled in until
        // the command runs, unless the caller has set them.
        if (InGameThread() && zul::cRenderCommands->ShouldRecord())
        {
            zulTextureRef ref(texture);
            zul::cRenderCommands->Record([ref, work] { work(ref.Get()); });
        }
        else
        {
            work(texture);
        }
    }

    std::mutex m_mutex;
    TextureMap m_named;
    TextureMap m_files;
};

} // namespace

// Never destroyed: textures of static objects remove their names at exit.
zulTextureManager* zul::cTextureManager = new zulTextureManagerLocal;

bool zulTextureManager::LoadImageFile(const char* fileName, zulTextureImage& out) const
{
    // The output is cleared first, so a missing loader or a null name leaves an empty image and
    // not the caller's old pixels.
    out = zulTextureImage();
    return m_imageLoader && fileName && m_imageLoader(fileName, out);
}

// ---------------------------------------------------------------------------

zulGlobalTextureBase::zulGlobalTextureBase(const char* path, i32 wrap, i32 filter)
    : m_path(path ? path : ""), m_createWrap(wrap), m_createFilter(filter)
{
}

void zulGlobalTextureBase::InitRHI()
{
    SetName(m_path.CStr());
    zul::cTextureManager->AddTexture(m_name.CStr(), this);
    zulTextureImage image;
    // The constructor's wrap and filter are used because m_wrap and m_filter are still 0 here;
    // InitFromData sets them. If the file gives no pixels there is no RHI texture, and Bind falls
    // back to the default one.
    if (zul::cTextureManager->LoadImageFile(m_path.CStr(), image) && image.HasPixels())
        InitFromData(image.pixels.Get(), image.width, image.height, image.format, m_createWrap,
                     m_createFilter, 1);
}
