// The minimal OpenGL side of the program benchmark: plain SDL2 and OpenGL
// 3.2 core replaying a scene capture of the demo walk as the program draws
// it - each frame the vertex and index arrays uploaded, the view's target
// cleared, every cluster drawn with its state and textures by the scene
// shader (replayScene.glsl), then the window's composite - the window
// cleared, each of the program's quads drawn with its picture, the view's
// among them (replayComposite.glsl) - or, in a capture without one, the view
// shown over the window; the window presented (no vsync). Prints the median
// frame time over the frames, and the draws, triangles and pixels drawn
// beside the program's.
//
// Usage: zul_bench_replay_gl CAPTURE WIDTH HEIGHT FRAMES
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "replayCompositeText.h"
#include "replaySceneText.h"
#include "bench/program/sceneFile.h"

namespace
{
// A compile error prints the driver's log and ends the process, so a returned name is a shader
// that compiled and Link needs no check of its own.
GLuint Compile(GLenum type, const std::string& text)
{
    const GLuint s = glCreateShader(type);
    const char* p = text.c_str();
    // The null length array tells OpenGL that the text ends at its zero byte. The text is copied
    // by this call, so the string may go once it returns.
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        std::fprintf(stderr, "replay_gl: shader: %s\n", log);
        std::exit(1);
    }
    return s;
}

// Attribute locations follow the order of the names: with {"p", "t", "c"}, p is 0, t is 1 and c is
// 2. The glVertexAttribPointer calls in main use these numbers, so a name moved in a list needs
// its pointer moved as well.
GLuint Link(const std::string& vs, const std::string& fs, std::initializer_list<const char*> attributes)
{
    const GLuint program = glCreateProgram();
    glAttachShader(program, Compile(GL_VERTEX_SHADER, vs));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER, fs));
    // Bound locations take effect at the next link, so this has to come before glLinkProgram. An
    // empty list binds nothing, as for the program that shows the view.
    GLuint i = 0;
    for (const char* name : attributes)
        glBindAttribLocation(program, i++, name);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        std::fprintf(stderr, "replay_gl: the program does not link\n");
        std::exit(1);
    }
    return program;
}

// The blend entries of the clusters: source and destination colour factors
// (alpha zero, zero).
const GLenum kBlend[4][2] = {
    {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, {GL_ZERO, GL_SRC_COLOR}, {GL_ONE, GL_ONE}, {GL_ZERO, GL_ZERO}};
} // namespace

// Everything the frames need is built before the clock starts: programs, textures, target and
// vertex layouts. The timed loop then uploads arrays, sets state and draws. The last frame's view
// is read back afterwards, and the picture is compared before the median is printed.
int main(int argc, char** argv)
{
    replay::Scene scene;
    int width = 0, height = 0, frames = 0;
    // A nonzero result is handed on as the exit code. The scene, the window size and the frame
    // count are filled in by this call, and everything below reads them.
    if (const int failed = replay::ReadArguments(argc, argv, scene, width, height, frames))
        return failed;
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
    {
        std::fprintf(stderr, "replay_gl: %s\n", SDL_GetError());
        return 1;
    }
    // SDL reads these attributes when it makes the window and the context, so they are set before
    // both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("replay GL", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    // A failed window leaves the context null too, so the one test below covers both failures and
    // SDL_GetError tells them apart.
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context)
    {
        std::fprintf(stderr, "replay_gl: %s\n", SDL_GetError());
        return 1;
    }
    // Acts on the current context, which SDL_GL_CreateContext has just made current. With a swap
    // interval of 1 the times would measure the display's refresh and not the drawing.
    SDL_GL_SetSwapInterval(0);

    // The scene programs: palette-only clusters and the rest.
    const std::string head = "#version 150\n#define LINEAR " + std::to_string(scene.linear) + "\n";
    GLuint programs[2];
    // The loop counter is both the value of PALETTE_ONLY and the index in programs, so a draw
    // picks its program with paletteOnly as 0 or 1.
    for (int only = 0; only < 2; only++)
    {
        // The #version line must come before the rest of the shader text, so the defines are added
        // behind head. With linear 1 and only 0 the shader text follows "#version 150", "#define
        // LINEAR 1", "#define PALETTE_ONLY 0" and then VERTEX or FRAGMENT.
        const std::string defines = head + "#define PALETTE_ONLY " + std::to_string(only) + "\n";
        programs[only] =
            Link(defines + "#define VERTEX\n" + replay::kSceneShader,
                 defines + "#define FRAGMENT\n" + replay::kSceneShader, {"p", "t", "c", "fl", "wa", "wb"});
        // glUniform calls write to the program in use. The values stay with the program, so the
        // matrices and sampler units are set once here and not in each frame.
        glUseProgram(programs[only]);
        glUniformMatrix4fv(glGetUniformLocation(programs[only], "projection"), 1, GL_FALSE, scene.projection);
        glUniformMatrix4fv(glGetUniformLocation(programs[only], "modelView"), 1, GL_FALSE, scene.modelView);
        // Texture units 0, 1 and 2 match the order of units[] in the frame loop: the table, then
        // textureA, then textureB.
        glUniform1i(glGetUniformLocation(programs[only], "lt"), 0);
        glUniform1i(glGetUniformLocation(programs[only], "ta"), 1);
        glUniform1i(glGetUniformLocation(programs[only], "tb"), 2);
    }
    // The two programs are linked separately and may place the uniform differently, so each has
    // its own location, looked up outside the timed loop.
    const GLint pagesAt[2] = {glGetUniformLocation(programs[0], "pages"),
                              glGetUniformLocation(programs[1], "pages")};
    // The view shown over the window.
    const GLuint show = Link("#version 150\nout vec2 uv;\nvoid main() {\n"
                             "  vec2 p = vec2(gl_VertexID & 1, gl_VertexID >> 1);\n"
                             "  uv = p; gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0); }\n",
                             "#version 150\nin vec2 uv; out vec4 o; uniform sampler2D view;\n"
                             "void main() { o = texture(view, uv); }\n",
                             {});

    // The composite's programs: RGBA pictures and 8-bit ones.
    GLuint composite[2];
    for (int palette = 0; palette < 2; palette++)
    {
        const std::string defines = "#version 150\n#define PALETTE " + std::to_string(palette) + "\n";
        composite[palette] = Link(defines + "#define VERTEX\n" + replay::kCompositeShader,
                                  defines + "#define FRAGMENT\n" + replay::kCompositeShader, {"p", "t", "c"});
        glUseProgram(composite[palette]);
        // The palette sits on unit 0 and the picture on unit 1, so the composite binds the palette
        // once a frame and changes unit 1 for each quad.
        glUniform1i(glGetUniformLocation(composite[palette], "palette"), 0);
        glUniform1i(glGetUniformLocation(composite[palette], "picture"), 1);
    }

    // Rows of texels are packed without padding. With the default alignment of 4, a one-byte
    // texture 5 texels wide would be read as 8 bytes a row and come out skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<GLuint> textures(scene.textures.size());
    glGenTextures((GLsizei)textures.size(), textures.data());
    for (size_t i = 0; i < textures.size(); i++)
    {
        const replay::Texture& t = scene.textures[i];
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        // A nonzero format means four bytes a texel; zero means one byte, which the shaders get in
        // the red channel.
        glTexImage2D(GL_TEXTURE_2D, 0, t.format ? GL_RGBA8 : GL_R8, t.width, t.height, 0,
                     t.format ? GL_RGBA : GL_RED, GL_UNSIGNED_BYTE, t.texels.data());
        // The composite's pictures are sampled nearest, as the program does.
        bool picture = (int)i == scene.palette;
        // The filter belongs to the texture object, so being the palette or appearing in one quad
        // makes a texture nearest everywhere. A quad showing the view has a negative texture and
        // matches no index here.
        for (const replay::Quad& q : scene.quads)
            picture = picture || q.texture == (int)i;
        const GLint filter = scene.linear && !picture ? GL_LINEAR : GL_NEAREST;
        // Must be set: the default minifying filter wants mipmaps, and with level 0 alone the
        // texture would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // The view's target: RGBA8 colour and a depth buffer.
    GLuint colour = 0, depth = 0, fbo = 0;
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, scene.width, scene.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    // Linear, as the view may be shown at another size than it was drawn.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    // The packed depth and stencil format goes with the GL_DEPTH_STENCIL_ATTACHMENT point used
    // below.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, scene.width, scene.height);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);

    GLuint vao = 0, vbo = 0, ibo = 0, emptyVao = 0;
    // A core profile needs a vertex array object bound for any draw, even one that reads no
    // attributes, so the show program gets this empty one.
    glGenVertexArrays(1, &emptyVao);
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ibo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // The index buffer binding is kept in the vertex array object, so vao must be bound first. The
    // frame loop binds vao and uploads the indices without binding ibo again.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    for (int i = 0; i < 6; i++)
        glEnableVertexAttribArray(i);
    // A vertex is 36 bytes: three floats at 0, two floats at 12, four colour bytes at 20 and three
    // ints at 24, 28 and 32. The locations are those given by the name list of the scene programs.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 36, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 36, (const void*)12);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 36, (const void*)20);
    glVertexAttribIPointer(3, 1, GL_INT, 36, (const void*)24);
    glVertexAttribIPointer(4, 1, GL_INT, 36, (const void*)28);
    glVertexAttribIPointer(5, 1, GL_INT, 36, (const void*)32);

    // The composite's corners, written each frame as the program writes its
    // batched quads.
    const std::vector<replay::QuadVertex> corners = replay::QuadVertices(scene, false);
    GLuint compositeVao = 0, compositeVbo = 0;
    glGenVertexArrays(1, &compositeVao);
    glBindVertexArray(compositeVao);
    glGenBuffers(1, &compositeVbo);
    glBindBuffer(GL_ARRAY_BUFFER, compositeVbo);
    for (int i = 0; i < 3; i++)
        glEnableVertexAttribArray(i);
    // Two floats at 0, two floats at 8 and four colour bytes at 16, with locations in the order p,
    // t, c. The offsets must follow any change to replay::QuadVertex.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(replay::QuadVertex), nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(replay::QuadVertex), (const void*)8);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(replay::QuadVertex), (const void*)16);

    std::vector<double> times;
    auto last = std::chrono::steady_clock::now();
    for (int frame = 0; frame < frames; frame++)
    {
        SDL_Event event;
        // Drains the queue so that the window system sees a live window. The events are dropped,
        // so input does not stop the run.
        while (SDL_PollEvent(&event))
        {
        }
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, scene.width, scene.height);
        // Scissor and write masks limit glClear as well. The clusters of the last frame left depth
        // writes off, and without the reset the depth buffer would keep its old contents.
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glBindVertexArray(vao);
        // The array buffer binding is not part of the vertex array object, and the composite of
        // the last frame left its own there. Without this line the vertices would go into
        // compositeVbo.
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        // The vertices are held as bytes, so size() is already the byte count; the indices take 4
        // bytes each.
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)scene.vertices.size(), scene.vertices.data(),
                     GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)(scene.indices.size() * 4), scene.indices.data(),
                     GL_STREAM_DRAW);
        glEnable(GL_BLEND);
        // No cluster writes depth, so the picture rests on drawing them in the order of the
        // capture.
        glDepthMask(GL_FALSE);
        glCullFace(GL_BACK);
        for (const replay::Draw& d : scene.draws)
        {
            const int only = d.paletteOnly ? 1 : 0;
            glUseProgram(programs[only]);
            const replay::Texture &a = scene.textures[d.textureA], &b = scene.textures[d.textureB];
            glUniform4i(pagesAt[only], a.width, a.height, b.width, b.height);
            (d.culling ? glEnable : glDisable)(GL_CULL_FACE);
            (d.depthTest ? glEnable : glDisable)(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
            // Keeps the index inside the four rows of kBlend: a blend of 5 gives entry 1.
            const int blend = d.blend & 3;
            // With zero for both alpha factors each pixel drawn ends with alpha 0, while the clear
            // left 255. The pixel count after the loop relies on this.
            glBlendFuncSeparate(kBlend[blend][0], kBlend[blend][1], GL_ZERO, GL_ZERO);
            const int units[3] = {d.table, d.textureA, d.textureB};
            for (int u = 0; u < 3; u++)
            {
                glActiveTexture(GL_TEXTURE0 + u);
                glBindTexture(GL_TEXTURE_2D, textures[units[u]]);
            }
            // The last argument is a byte offset into the index buffer: firstIndex 6 starts at
            // byte 24.
            glDrawElements(d.primitive == 1 ? GL_LINES : GL_TRIANGLES, d.indexCount, GL_UNSIGNED_INT,
                           (const void*)((size_t)d.firstIndex * 4));
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
        // Depth test and culling stand as the last cluster left them and would otherwise apply to
        // the flat quads.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        if (scene.quads.empty())
        {
            // The view over the window.
            glDisable(GL_BLEND);
            // Blending is off because the view holds alpha 0 wherever something was drawn. The
            // sampler was never set, so it reads unit 0, its initial value.
            glUseProgram(show);
            glBindVertexArray(emptyVao);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, colour);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        else
        {
            // The composite: the window cleared, then each quad.
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            // One blend function serves every quad; only GL_BLEND is switched from quad to quad.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ZERO);
            glBindVertexArray(compositeVao);
            glBindBuffer(GL_ARRAY_BUFFER, compositeVbo);
            glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(corners.size() * sizeof corners[0]), corners.data(),
                         GL_STREAM_DRAW);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, textures[scene.palette]);
            glActiveTexture(GL_TEXTURE1);
            for (size_t i = 0; i < scene.quads.size(); i++)
            {
                const replay::Quad& q = scene.quads[i];
                (q.blend ? glEnable : glDisable)(GL_BLEND);
                (q.scissor[2] >= 0 ? glEnable : glDisable)(GL_SCISSOR_TEST);
                // A negative width means no scissor. A width of 0 is a real scissor and lets
                // nothing through.
                if (q.scissor[2] >= 0)
                    glScissor(q.scissor[0], q.scissor[1], q.scissor[2], q.scissor[3]);
                glUseProgram(composite[q.palette ? 1 : 0]);
                // A negative texture stands for the view drawn above.
                glBindTexture(GL_TEXTURE_2D, q.texture < 0 ? colour : textures[q.texture]);
                // Each quad owns four corners in a row, so quad 2 starts at vertex 8.
                glDrawArrays(GL_TRIANGLE_STRIP, (GLint)(4 * i), 4);
            }
            glDisable(GL_SCISSOR_TEST);
        }
        SDL_GL_SwapWindow(window);
        const auto now = std::chrono::steady_clock::now();
        // The first interval began before the loop and holds first-use costs, so it is left out:
        // 100 frames give 99 times.
        if (frame > 0)
            times.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }
    // The pixels the view holds (not the cleared black), as the capture
    // counted the program's.
    std::vector<uint8_t> pixels((size_t)scene.width * scene.height * 4);
    // The composite went to the window, so this target still holds the view of the last frame.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glReadPixels(0, 0, scene.width, scene.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    long drawn = 0;
    // A pixel counts if it differs from the clear value (0, 0, 0, 255). A cluster drawn in black
    // leaves (0, 0, 0, 0) and so counts as well.
    for (size_t i = 0; i < pixels.size(); i += 4)
        drawn += pixels[i] || pixels[i + 1] || pixels[i + 2] || pixels[i + 3] != 255;
    // The wrong side: the minimal program's picture inverted.
    if (zulbench::WrongSide("program.replay_gl"))
        for (uint8_t& c : pixels)
            c ^= 0xFF;
    // The comparison sees the inverted bytes if the wrong side is asked for; drawn was counted
    // before that.
    const long differing = replay::DifferentPixels(scene, pixels.data());
    std::printf("replay: %zu draws, %zu primitives, %zu vertices, %d x %d view, %zu composite quads; pixels "
                "drawn: program %d, minimal %ld, differing from the program's %ld; program draws not "
                "replayed: %d models, %d voxel objects\n",
                scene.draws.size(), scene.Primitives(), scene.VertexCount(), scene.width, scene.height,
                scene.quads.size(), scene.enginePixels, drawn, differing, scene.models, scene.voxels);
    // A replay that drew another picture times other work: no figure.
    replay::RequireSamePicture("program.replay_gl", scene, differing);
    std::printf("frame_ms %.6g\n", replay::MedianMs(times));
    std::fflush(stdout);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
