/*
 * Picks one drawn view, gathers what its draw list used and writes it to a file in one go. The
 * game thread counts drawings and claims the view; the main thread records the window's quads
 * while the atomic flag is set and later builds the capture. Every texture goes through one table
 * that gives it a number, and draws and quads refer to textures by that number. The whole file is
 * assembled in memory, after all draws and quads have been visited, because each of them may still
 * add a texture. Writing it ends the recording until the setting is changed again.
 */
#include "source/present/impRenderer/sceneCapture.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "source/present/bind.h"
#include "source/present/impRenderer/sceneCluster.h"
#include "source/present/vdAtlas.h"
#include "source/present/vdModelManager.h"
#include "source/present/vdPalette.h"
#include "source/present/vdRenderer.h"
#include "source/present/vdSliceSet.h"
#include "source/libraries/res/res.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/platform/stdioFile.h"
#include "zulEngine/source/rhi/rhi.h"

namespace
{
// Drawings counted since the last arming. It moves only in Due, and only while the setting is
// above 0 and no view has been claimed.
int s_seen = 0;
// Set by Due when it claims a view, which is before the file exists. The recording flag below is
// separate and stays set until Write has taken the quads.
bool s_written = false;
// Set while armed until the capture is written: the main thread records the
// composites meanwhile.
std::atomic<bool> s_armed{false};

// The last composite recorded (main thread).
struct Composite
{
    // The size outlives a clearing of the quads: Write empties the list and still puts these two
    // into the file afterwards.
    i32 width = 0, height = 0;
    std::vector<vdCaptureQuad> quads;
} s_composite;

// A value set arms the capture again.
void Rearm(zulCvar* cvar)
{
    // The count starts over, so setting 3 after two drawings waits for three more. A value of 0 or
    // less also stops the recording of quads.
    s_seen = 0;
    s_written = false;
    s_armed = cvar->GetInt() > 0;
}
} // namespace

zulCvar test_scenecapture(zulCvar::kListed, "test_scenecapture", "0",
                          "Write the Nth drawn 3D view to scenecapture.bin (benchmarks)", 0, 0.f, 0.f, false,
                          &Rearm);
zulCvar test_scenecapturefile(zulCvar::kListed, "test_scenecapturefile", "",
                              "The scene capture's file; empty for scenecapture.bin in the user folder", 0);

namespace
{

struct Texture
{
    // Format 0 holds one byte a texel and format 1 four. The texel array must be exactly width x
    // height x that size, since the file stores no separate length for it.
    i32 format = 0, width = 0, height = 0;
    std::vector<u8> texels;
};

// The textures the capture holds, each once, by what the draws bind.
struct Textures
{
    std::vector<Texture> list;
    // Maps a kind and a key to a position in the list. The kind keeps the key spaces apart, so
    // atlas page 2 and colour table 2 cannot be taken for each other.
    std::map<std::pair<int, long long>, i32> index;

    template <class Make> i32 Find(int kind, long long key, Make make)
    {
        // The maker runs only for a key not seen before, so a slow read back from the GPU happens
        // once per texture. The number returned is the position in the list and never changes, as
        // nothing is removed.
        const auto found = index.find({kind, key});
        if (found != index.end())
            return found->second;
        list.push_back(make());
        return index[{kind, key}] = (i32)list.size() - 1;
    }
    i32 Table(i32 paletteTable)
    {
        // A table number other than 2 or 3 means table 1, the same fallback DrawCluster uses when
        // it binds the table.
        const int n = paletteTable == 2 || paletteTable == 3 ? paletteTable : 1;
        return Find(0, n,
                    [n]
                    {
                        // Starts as zeros and stays so when the uploaded table does not have 256 x
                        // 16 entries, which keeps the copy below within both arrays.
                        Texture t{1, 256, 16, std::vector<u8>(256 * 16 * 4)};
                        const std::vector<u32>& table = vd::cPalette->UploadedTable(n);
                        if (table.size() == 256 * 16)
                            std::memcpy(t.texels.data(), table.data(), t.texels.size());
                        return t;
                    });
    }
    // The palette the composite's 8-bit pictures go through (256 x 1).
    i32 Palette()
    {
        // Built like the colour tables but with a single row; an uploaded palette of another
        // length leaves it all zero.
        return Find(5, 0,
                    []
                    {
                        Texture t{1, 256, 1, std::vector<u8>(256 * 4)};
                        const std::vector<u32>& table = vd::cPalette->UploadedPalette();
                        if (table.size() == 256)
                            std::memcpy(t.texels.data(), table.data(), t.texels.size());
                        return t;
                    });
    }
    // A composite quad's picture, read back from its texture (8-bit indices
    // for a palette picture, else RGBA8; a texture of another format is
    // stood in for); -1 for the captured view's own image.
    i32 Picture(const vdCaptureQuad& q, const vdContext* captured)
    {
        zulRHITexture* rhi = q.texture ? q.texture->GetRHITexture() : nullptr;
        const bool r8 = q.palette;
        if (rhi && rhi->m_width > 0 && rhi->m_height > 0)
            return Find(6, (long long)(uintptr_t)rhi * 2 + r8,
                        [rhi, r8]
                        {
                            // Filled with 7 first; that filler stays when the format differs from
                            // the one expected or the read back gives nothing.
                            Texture t{
                                r8 ? 0 : 1, rhi->m_width, rhi->m_height,
                                std::vector<u8>((size_t)rhi->m_width * rhi->m_height * (r8 ? 1 : 4), 7)};
                            if (rhi->m_format == (r8 ? RPF_R8 : RPF_RGBA8))
                                if (const void* pixels = rhi->ReadPixels())
                                    std::memcpy(t.texels.data(), pixels, t.texels.size());
                            return t;
                        });
        // The cast converts to the base class first, so both sides compare as the same pointer
        // type. A palette picture never takes this way out.
        if (!r8 && q.view && q.view == static_cast<const vdDisplayTexture*>(captured))
            return -1;
        // Another view's image: a texture of its size stands in.
        const i32 w = std::max(q.viewWidth, 1), h = std::max(q.viewHeight, 1);
        return Find(7, ((long long)w << 32 | (u32)h) * 2 + r8,
                    [w, h, r8] {
                        return Texture{r8 ? 0 : 1, w, h, std::vector<u8>((size_t)w * h * (r8 ? 1 : 4), 7)};
                    });
    }
    // The palette's solid index texture: 4 x 4 of index 2.
    i32 Solid()
    {
        return Find(1, 0, [] { return Texture{0, 4, 4, std::vector<u8>(16, 2)}; });
    }
    i32 Entry(const vdAtlasEntry* e)
    {
        // A cluster's unused texture slot arrives here as null and gets the solid texture, as
        // DrawCluster binds it.
        if (!e)
            return Solid();
        // Only these two kinds live on shared atlas pages. They are keyed by page, so many entries
        // on one page bring in its texels once.
        const bool page = e->kind == vdAtlasEntry::KIND_BITMAP || e->kind == vdAtlasEntry::KIND_KEYED;
        if (page && e->slot >= 0 && e->slot < vd::cAtlas->PageCount())
            return Find(2, e->slot,
                        [e]
                        {
                            Texture t{0, e->pageWidth, e->pageHeight,
                                      std::vector<u8>((size_t)e->pageWidth * e->pageHeight, 0)};
                            // The page's own copy is gone once uploaded: read
                            // back from its texture.
                            zulTextureRenderResource* texture = vd::cAtlas->PageTexture(e->slot);
                            // The page's own pixels are preferred. The read back is used only when
                            // the texture has the entry's page size, since the copy below takes
                            // its length from that size. With neither source the page stays zero.
                            zulRHITexture* rhi = texture ? texture->GetRHITexture() : nullptr;
                            const u8* pixels = vd::cAtlas->PagePixels(e->slot);
                            if (!pixels && rhi && rhi->m_width == e->pageWidth &&
                                rhi->m_height == e->pageHeight)
                                pixels = static_cast<const u8*>(rhi->ReadPixels());
                            if (pixels)
                                std::memcpy(t.texels.data(), pixels, t.texels.size());
                            return t;
                        });
        // Temporary bitmaps and other views' images have no copy here: a
        // texture of their size and format stands in.
        const bool view = e->kind == vdAtlasEntry::KIND_VIEW;
        // Kind 3 is a bitmap and 4 a view's image. The key holds the slot above bit 32 and the
        // size below it: 256 x 128 gives 256 x 65536 + 128 = 16777344.
        return Find(
            3 + (int)view, (long long)e->slot << 32 | (u32)(e->pageWidth << 16 | e->pageHeight),
            [e, view]
            {
                const i32 w = e->pageWidth > 0 ? e->pageWidth : 1, h = e->pageHeight > 0 ? e->pageHeight : 1;
                return Texture{view ? 1 : 0, w, h, std::vector<u8>((size_t)w * h * (view ? 4 : 1), 7)};
            });
    }
};

// The view's colour texture (RGBA8 rows as the back end reads them back),
// empty where it cannot be read.
std::vector<u8> ViewPixels(vdContext* view, int eye)
{
    // The byte count comes from the view's target size, so the texture is read only when it has
    // that very size; otherwise the copy could run past its pixels.
    vdEyeTargets& t = view->targets[eye];
    const size_t size = (size_t)view->targetWidth * view->targetHeight * 4;
    const u8* pixels =
        t.colour && t.colour->m_width == view->targetWidth && t.colour->m_height == view->targetHeight
            ? static_cast<const u8*>(t.colour->ReadPixels())
            : nullptr;
    return pixels ? std::vector<u8>(pixels, pixels + size) : std::vector<u8>();
}

// Pixels other than the cleared black.
i32 DrawnPixels(const std::vector<u8>& pixels)
{
    // -1 tells an image that could not be read from one where nothing was drawn, which gives 0.
    if (pixels.empty())
        return -1;
    i32 n = 0;
    // Four bytes a pixel: 0, 0, 0, 255 counts as cleared, while 0, 0, 0, 0 counts as drawn because
    // its alpha differs.
    for (size_t i = 0; i < pixels.size(); i += 4)
        n += pixels[i] || pixels[i + 1] || pixels[i + 2] || pixels[i + 3] != 255;
    return n;
}

// A model draw in the clusters' terms, as the standard model drawer draws
// it: its triangles placed by the object matrix, textured corners on the
// model page at the draw's light level, the others in their light-table
// colour (parameter colours resolved). False when the model is not loaded.
bool ModelTriangles(const vdModelDraw& r, Textures& textures, std::vector<vdClusterVertex>& vertices,
                    std::vector<u32>& indices, u32 base, i32& textureA, i32& textureB)
{
    vdTarvoModelImp* m = vd::cModelManager->Model(r.model);
    // Leaves before anything is appended, so the caller can count the model as left out and carry
    // on with its arrays unchanged.
    if (!m || m->Vertices().empty())
        return false;
    const vdAtlasEntry* page = vd::cAtlas->GetEntry(RES_REF(vdModelManagerLocal::TEXTURE_RESOURCE, 0));
    textureA = textures.Entry(page);
    textureB = textures.Solid();
    const zulMatrix o = vdObjectMatrix(r.x, r.y, r.z, r.angleX, r.angleY, r.angleZ);
    const std::vector<u32>& table = vd::cPalette->UploadedTable(1);
    // The light level is bits 8 to 11 of the value: 0x0A37 gives 10.
    const i32 level = (r.value >> 8) & 15, params = m->GetParamCount();
    for (const vdModelVertex& v : m->Vertices())
    {
        vdClusterVertex c = {};
        // The point is multiplied as a row vector, with the object's position in elements 12 to
        // 14, where vdObjectMatrix puts it.
        c.x = o.m[0] * v.x + o.m[4] * v.y + o.m[8] * v.z + o.m[12];
        c.y = o.m[1] * v.x + o.m[5] * v.y + o.m[9] * v.z + o.m[13];
        c.z = o.m[2] * v.x + o.m[6] * v.y + o.m[10] * v.z + o.m[14];
        c.u = v.u, c.v = v.v;
        if (v.flags & VDM_TEXTURED)
        {
            c.flags = VDV_TEXTURED | (v.flags & VDM_TEXTURE0 ? VDV_SECOND : 0);
            // Levels 0 to 15 become 0 to 240, which fits the byte.
            c.colour[0] = (u8)(level * 16);
            // Packed as SetTexture packs an atlas entry: size in the high 16 bits, position in the
            // low ones. Width 64 at x 32 gives 4194336.
            c.wordA = (v.atlasWidth << 16) + v.atlasX;
            c.wordB = (v.atlasHeight << 16) + v.atlasY;
        }
        else
        {
            i32 index = v.flags & 255, shade = level;
            // Both bits of the mask must be set if it has several, hence the comparison with the
            // whole mask. The low byte is then a parameter number, not a colour; one past 7 or
            // past the model's count falls back to colour 0.
            if ((v.flags & VDM_PARAM_COLOUR) == VDM_PARAM_COLOUR)
            {
                index = index < 8 && index < params ? r.params[index] : 0;
                // Bits 8 and 9 of the flags brighten the shade by up to 3, held at the last row:
                // level 14 plus 3 gives 15.
                shade = std::min(level + ((v.flags >> 8) & 3), 15);
            }
            // One row of 256 colours per shade: shade 10, index 5 reads entry 2565. Without a full
            // table the corner becomes black, and the alpha set below makes it opaque either way.
            const u32 rgba = table.size() == 256 * 16 ? table[(size_t)shade * 256 + index] : 0;
            std::memcpy(c.colour, &rgba, 4);
            c.colour[3] = 255;
        }
        vertices.push_back(c);
    }
    // The base is the number of vertices ahead of this model in the file's joined array: with a
    // base of 1000, the model's index 3 becomes 1003.
    for (u32 i : m->Indices())
        indices.push_back(base + i);
    return true;
}

template <class T> void Put(std::vector<u8>& out, const T& value)
{
    // Copies the value's bytes as they lie in memory, so the type must be plain data and the file
    // takes the machine's byte order.
    const u8* p = reinterpret_cast<const u8*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}
void PutBytes(std::vector<u8>& out, const void* data, size_t size)
{
    const u8* p = static_cast<const u8*>(data);
    out.insert(out.end(), p, p + size);
}
} // namespace

bool vdSceneCapture::Recording()
{
    // Relaxed order is enough, as the flag only says whether to record; the quads themselves stay
    // on the main thread.
    return s_armed.load(std::memory_order_relaxed);
}

void vdSceneCapture::BeginComposite(int width, int height)
{
    s_composite.width = width;
    s_composite.height = height;
    s_composite.quads.clear();
}

void vdSceneCapture::AddQuad(const vdCaptureQuad& quad)
{
    s_composite.quads.push_back(quad);
}

void vdSceneCapture::ForgetComposite()
{
    // The window size is kept. A capture written after this has no quads and a palette number of
    // -1.
    s_composite.quads.clear();
}

bool vdSceneCapture::Due()
{
    // The count advances only when the first two tests let it. With the setting at 3, the first
    // two calls return false, the third returns true, and later ones stop at s_written.
    const int n = test_scenecapture.GetInt();
    if (s_written || n <= 0 || ++s_seen != n)
        return false;
    s_written = true;
    return true;
}

void vdSceneCapture::Write(vdContext* view, int eye, const zulMatrix& projection, const zulMatrix& modelView,
                           int first, int end, int filter)
{
    // The record being executed, not the one the game may already be filling. An end of -1 means
    // the whole draw list, as in DrawRange.
    const vdSceneClusterLocal::FrameRecord& f = vd::cSceneCluster->ExecutingRecord();
    end = end < 0 || end > (int)f.drawList.size() ? (int)f.drawList.size() : end;
    first = first < 0 ? 0 : first;
    Textures textures;
    // Ten integers for each draw, in a fixed order; the draw count in the file is this length
    // divided by 10.
    std::vector<i32> draws;
    // Models go after the frame's own vertices and indices.
    std::vector<vdClusterVertex> modelVertices;
    // Kept apart so the frame's own arrays stay as they are; the file joins the two, with these
    // last.
    std::vector<u32> modelIndices;
    i32 models = 0, voxels = 0;
    // A model is drawn with the culling the cluster before it left.
    i32 culling = 0;
    for (int i = first; i < end; i++)
    {
        const vdDrawEntry& e = f.drawList[i];
        voxels += e.kind == vdDrawEntry::VOXEL;
        if (e.kind == vdDrawEntry::MODEL)
        {
            // Taken before the model's triangles are appended: 900 frame indices and 36 from
            // earlier models make this model start at 936. The index count in the record is the
            // growth since then.
            const u32 firstIndex = (u32)(f.indices.size() + modelIndices.size());
            i32 a = 0, b = 0;
            if (e.index < 0 || e.index >= (int)f.models.size() ||
                !ModelTriangles(f.models[e.index], textures, modelVertices, modelIndices,
                                (u32)(f.vertices.size() + modelVertices.size()), a, b))
            {
                models++;
                continue;
            }
            // Triangles, the culling left over, depth test on, alpha blend, not palette only, and
            // colour table 1, followed by the textures and the index range.
            const i32 record[] = {0,
                                  culling,
                                  1,
                                  0,
                                  0,
                                  textures.Table(1),
                                  a,
                                  b,
                                  (i32)firstIndex,
                                  (i32)(f.indices.size() + modelIndices.size() - firstIndex)};
            draws.insert(draws.end(), std::begin(record), std::end(record));
            continue;
        }
        if (e.kind != vdDrawEntry::CLUSTER || e.index < 0 || e.index >= (int)f.clusters.size())
            continue;
        const vdCluster& c = f.clusters[e.index];
        // Taken even from a cluster without indices, because DrawCluster sets the culling before
        // it checks whether there is anything to draw.
        culling = c.culling ? 1 : 0;
        if (c.indexCount <= 0)
            continue;
        const i32 a = textures.Entry(c.textureCount > 0 ? c.textures[0] : nullptr);
        const i32 b = textures.Entry(c.textureCount > 1 ? c.textures[1] : nullptr);
        // The same ten fields as for a model. The index range needs no shift, since the frame's
        // arrays come first in the file. A blend entry outside 0 to 3 becomes 0, as in
        // DrawCluster.
        const i32 record[] = {c.primitive == 1 ? 1 : 0,
                              c.culling ? 1 : 0,
                              c.depthTest ? 1 : 0,
                              c.blend >= 0 && c.blend < 4 ? c.blend : 0,
                              c.paletteOnly ? 1 : 0,
                              textures.Table(c.paletteTable),
                              a,
                              b,
                              c.firstIndex,
                              c.indexCount};
        draws.insert(draws.end(), std::begin(record), std::end(record));
    }
    const std::vector<u8> image = ViewPixels(view, eye);
    // The composite drawn before this view, its pictures with the scene's
    // textures.
    const i32 palette = s_composite.quads.empty() ? -1 : textures.Palette();
    // Built in a buffer of their own ahead of the output: looking up a quad's picture can add a
    // texture, and the texture list is written first and must be complete by then.
    std::vector<u8> quads;
    for (const vdCaptureQuad& q : s_composite.quads)
    {
        const i32 fields[] = {textures.Picture(q, view), q.palette ? 1 : 0, q.blend ? 1 : 0};
        // Each quad takes 64 bytes: 12 for these fields, 4 for the colour, 32 for the place and
        // texture corners, and 16 for the scissor.
        PutBytes(quads, fields, sizeof fields);
        PutBytes(quads, q.colour, 4);
        const float place[] = {q.x, q.y, q.width, q.height, q.u[0], q.v[0], q.u[1], q.v[1]};
        PutBytes(quads, place, sizeof place);
        PutBytes(quads, q.scissor, sizeof q.scissor);
    }
    // Counted before the list is cleared, because the number is written near the end of the file.
    const i32 quadCount = (i32)s_composite.quads.size();
    s_composite.quads.clear();
    s_armed = false;
    std::vector<u8> out;
    // Eight bytes take in the string's closing zero.
    PutBytes(out, "VSCENE2", 8);
    const i32 header[] = {view->targetWidth,
                          view->targetHeight,
                          filter == RHIFILTER_NEAREST || filter == RHIFILTER_NEAREST_MIP ? 0 : 1,
                          DrawnPixels(image),
                          models,
                          voxels};
    PutBytes(out, header, sizeof header);
    PutBytes(out, projection.m, 64);
    PutBytes(out, modelView.m, 64);
    Put(out, (i32)textures.list.size());
    for (const Texture& t : textures.list)
    {
        const i32 fields[] = {t.format, t.width, t.height};
        PutBytes(out, fields, sizeof fields);
        PutBytes(out, t.texels.data(), t.texels.size());
    }
    // One count covers both arrays, and the order must stay frame first, models second, as the
    // models' indices were shifted by the frame's vertex count.
    Put(out, (i32)(f.vertices.size() + modelVertices.size()));
    PutBytes(out, f.vertices.data(), f.vertices.size() * sizeof(vdClusterVertex));
    PutBytes(out, modelVertices.data(), modelVertices.size() * sizeof(vdClusterVertex));
    Put(out, (i32)(f.indices.size() + modelIndices.size()));
    PutBytes(out, f.indices.data(), f.indices.size() * 4);
    PutBytes(out, modelIndices.data(), modelIndices.size() * 4);
    Put(out, (i32)(draws.size() / 10));
    PutBytes(out, draws.data(), draws.size() * 4);
    // An image that could not be read is stored as a length of 0, with -1 drawn pixels in the
    // header.
    Put(out, (i32)image.size());
    PutBytes(out, image.data(), image.size());
    const i32 window[] = {s_composite.width, s_composite.height, palette, quadCount};
    PutBytes(out, window, sizeof window);
    PutBytes(out, quads.data(), quads.size());
    const std::string path = *test_scenecapturefile.GetString()
                                 ? std::string(test_scenecapturefile.GetString())
                                 : std::string(zulPlatform::cApp->GetUserPath()) + "scenecapture.bin";
    // Written under another name first: a reader waiting for the file never
    // sees half of it, and never through a link or a FIFO left at that name.
    const std::string part = path + ".part";
    if (FILE* file = zulPlatform::OpenStdioTemporary(part.c_str(), "wb"))
    {
        const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
        // The file is closed in either case, and closing can fail too when buffered data is
        // flushed. Only a complete file gets the final name.
        if (std::fclose(file) == 0 && ok)
            std::rename(part.c_str(), path.c_str());
    }
    if (zulPlatform::cApp)
        zulPlatform::cApp->Printf(
            "Scene capture: %d draws, %d vertices, %d indices, %d composite quads written to %s\n",
            (int)(draws.size() / 10), (int)f.vertices.size(), (int)f.indices.size(), (int)quadCount,
            path.c_str());
}

void vd::RegisterSceneCaptureSettings()
{
    Cvar_Register({&test_scenecapture, &test_scenecapturefile});
}
