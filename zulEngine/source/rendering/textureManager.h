// The texture manager names textures: every texture created or registered
// under a name, by its upper-cased name, and the textures loaded from files,
// which ReloadAll loads again after a renderer restart. Creating operations
// return the named texture when the name exists already (the other arguments
// are then ignored); otherwise they make a new texture whose GPU work runs at
// once on the main thread or as a render command recorded on the game thread.
// The result carries no reference: take one at once (zulTextureRef).
//
// Image files are decoded by the loader the image code registers
// (SetImageLoader); without one, file textures show "_default".
//
// The maps are locked: textures are named on the game thread while the main
// thread's release commands remove names.
#pragma once
#include "zulEngine/source/rendering/texture.h"

class zulTextureManager
{
public:
    // Decodes an image file of the package file system; false when it
    // cannot be read or decoded.
    typedef bool (*ImageLoader)(const char* fileName, zulTextureImage& out);

    virtual ~zulTextureManager() {}
    virtual void AddTexture(const char* name, zulTextureRenderResource* texture) = 0;
    virtual void AddFileTexture(const char* name, zulTextureRenderResource* texture) = 0;
    virtual void RemoveTexture(const char* name) = 0;
    // Main thread: empties the named map, then reloads every file texture.
    virtual void ReloadAll() = 0;
    virtual zulTextureRenderResource* LoadTexture(const char* fileName, i32 wrap, i32 filter) = 0;
    // The shared pointer keeps the pixels alive until the upload.
    virtual zulTextureRenderResource* CreateTextureFromData(const zulSharedPtr<u8>& pixels, const char* name,
                                                            i32 width, i32 height, zulRHIPixelFormat format,
                                                            i32 wrap, i32 filter, i32 layers) = 0;
    // Takes ownership of the array (made with new[]) in every case.
    virtual zulTextureRenderResource* CreateTextureFromImages(zulTextureImage* images, i32 count,
                                                              const char* name, i32 wrap, i32 filter) = 0;
    virtual zulTextureRenderResource* CreateTextureFromImage(const zulTextureImage& image, const char* name,
                                                             i32 wrap, i32 filter) = 0;
    virtual zulTextureRenderResource* CreateTexture(const char* name, i32 width, i32 height,
                                                    zulRHIPixelFormat format, i32 wrap, i32 filter,
                                                    i32 layers) = 0;

    // Looks a name up in the named map (upper-cased); null when absent.
    virtual zulTextureRenderResource* FindTexture(const char* name) = 0;

    void SetImageLoader(ImageLoader loader) { m_imageLoader = loader; }
    ImageLoader GetImageLoader() const { return m_imageLoader; }
    // Decodes through the loader; false without one.
    bool LoadImageFile(const char* fileName, zulTextureImage& out) const;

protected:
    ImageLoader m_imageLoader = nullptr;
};

namespace zul
{
extern zulTextureManager* cTextureManager;
}

// A texture of the process read from an image file when the renderer starts
// (the default cursor image is one); registered under its upper-cased path.
class zulGlobalTextureBase : public zulGlobalRenderResource<zulTextureRenderResource>
{
public:
    zulGlobalTextureBase(const char* path, i32 wrap, i32 filter);
    // A static object dies after the application: it leaves the name alone.
    ~zulGlobalTextureBase() override { m_name = ""; }
    void InitRHI() override;

private:
    zulStr m_path;
    i32 m_createWrap;
    i32 m_createFilter;
};

template <i32 Wrap, i32 Filter> class zulGlobalTexture : public zulGlobalTextureBase
{
public:
    explicit zulGlobalTexture(const char* path) : zulGlobalTextureBase(path, Wrap, Filter) {}
};
