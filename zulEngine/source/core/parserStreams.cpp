#include "zulEngine/source/core/parserStreams.h"
#include "zulEngine/source/core/bind.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_set>

#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/parser.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/common/platformApp.h"

extern "C"
{
#include <mcpp_lib.h>

    // The end of the library's list of file names (renamed and made global
    // in CMakeLists.txt).
    extern void* zul_mcpp_fname_end;
}

namespace
{
mcpp_open_hook s_openHook = nullptr;
mcpp_close_hook s_closeHook = nullptr;

// Streams made here; the hooks tell them from C library streams by this
// list. The preprocessor only runs under the parser mutex.
constexpr int kMaxStreams = 256;
MCPP_STREAM* s_live[kMaxStreams];
int s_liveCount = 0;
// Files open at once: a file that includes itself stops here.
constexpr int kMaxNesting = 64;
// Files opened in one run: a file including itself twice would open 2^64
// before the nesting stops it.
constexpr int kMaxOpens = 256;
int s_opens = 0;

// Why a file was refused; reported in place of the preprocessor's own errors.
std::string s_refusal;

// The blocks the preprocessor holds (its malloc, realloc and free are these
// hooks, renamed in CMakeLists.txt). The library frees only part of what a
// run takes (names of included files, the main file's path, its tables after
// a failed run) and forgets the rest when the next run starts over, so every
// block still held when a run ends is freed here. A pointer the library
// frees later from a stale static is no longer in the list and is left alone.
std::unordered_set<void*> s_blocks;

void FreeRunBlocks()
{
    for (void* p : s_blocks)
        std::free(p);
    s_blocks.clear();
}

void Refuse(const std::string& text)
{
    if (s_refusal.empty())
        s_refusal = text;
}

// The preprocessor's output, errors and debug text, gathered here so that a
// run whose text grows without end (macros expanding to ever more macros)
// can be stopped: past the cap every file reads as ended.
constexpr size_t kMaxOutput = 16u << 20;
std::string s_outputs[NUM_OUTDEST];
bool s_outputFull = false;
std::string s_mainFile;

void Gather(OUTDEST od, const char* text, size_t n)
{
    if (od < OUT || od >= NUM_OUTDEST || s_outputFull)
        return;
    std::string& out = s_outputs[od];
    if (n > kMaxOutput - out.size())
    {
        s_outputFull = true;
        Refuse(zul::FormatTemp("%s: preprocessed text larger than %u MB\n", s_mainFile.c_str(),
                               unsigned(kMaxOutput >> 20)));
        return;
    }
    out.append(text, n);
}

int GatherChar(int c, OUTDEST od)
{
    const char ch = char(c);
    Gather(od, &ch, 1);
    return c;
}

int GatherText(const char* text, OUTDEST od)
{
    Gather(od, text, std::strlen(text));
    return 0;
}

int GatherFormat(OUTDEST od, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0)
    {
        std::string text(size_t(n) + 1, '\0');
        std::vsnprintf(&text[0], text.size(), format, args);
        Gather(od, text.data(), size_t(n));
    }
    va_end(args);
    return n;
}

bool Track(MCPP_STREAM* s)
{
    for (MCPP_STREAM*& slot : s_live)
        if (!slot)
        {
            slot = s;
            ++s_liveCount;
            return true;
        }
    return false;
}

bool Untrack(MCPP_STREAM* s)
{
    for (MCPP_STREAM*& slot : s_live)
        if (slot == s)
        {
            slot = nullptr;
            --s_liveCount;
            return true;
        }
    return false;
}

// A run that ends in a fatal error leaves the library's included files open
// (it closes only the main file); they are closed before the next run, where
// they would count against the nesting limit.
void CloseLeftovers()
{
    for (MCPP_STREAM*& slot : s_live)
        if (slot)
        {
            mcpp_closestream(slot);
            slot = nullptr;
        }
    s_liveCount = 0;
}

// The preprocessor library overruns its buffers on a string or character
// literal left open, so such text never reaches it. Comments are skipped;
// a backslash escapes the next byte (a line break too).
bool CheckLiterals(const std::string& name, const char* text, size_t size)
{
    int line = 1;
    size_t i = 0;
    while (i < size)
    {
        const char c = text[i];
        if (c == '\n')
        {
            ++line;
            ++i;
        }
        else if (c == '/' && i + 1 < size && text[i + 1] == '/')
        {
            while (i < size && text[i] != '\n')
                ++i;
        }
        else if (c == '/' && i + 1 < size && text[i + 1] == '*')
        {
            i += 2;
            while (i < size && !(text[i] == '*' && i + 1 < size && text[i + 1] == '/'))
                line += text[i++] == '\n';
            i += 2;
        }
        else if (c == '"' || c == '\'')
        {
            const int start = line;
            for (++i;; ++i)
            {
                if (i >= size || text[i] == '\n')
                {
                    Refuse(zul::FormatTemp("%s(%d): unterminated %s literal\n", name.c_str(), start,
                                           c == '"' ? "string" : "character"));
                    return false;
                }
                if (text[i] == '\\' && i + 1 < size)
                    line += text[++i] == '\n';
                else if (text[i] == c)
                    break;
            }
            ++i;
        }
        else
            ++i;
    }
    return true;
}

MCPP_STREAM* Ours(FILE* f)
{
    for (MCPP_STREAM* slot : s_live)
        if (slot && reinterpret_cast<FILE*>(slot) == f)
            return slot;
    return nullptr;
}

// ---- file streams

long FileSeek(MCPP_STREAM* s, long offset, int reference)
{
    if (std::fseek(s->file, offset, reference) != 0)
        return -1;
    return std::ftell(s->file);
}
size_t FileRead(MCPP_STREAM* s, void* b, size_t size, size_t count)
{
    return std::fread(b, size, count, s->file);
}
char* FileGets(char* b, int size, MCPP_STREAM* s)
{
    return std::fgets(b, size, s->file);
}
size_t FileWrite(MCPP_STREAM* s, const void* d, size_t size, size_t count)
{
    return std::fwrite(d, size, count, s->file);
}
int FileClose(MCPP_STREAM* s)
{
    int rc = s->notOwned ? 0 : std::fclose(s->file);
    if (!s->notOwned)
        std::free(s);
    return rc;
}
int FileError(MCPP_STREAM* s)
{
    return std::ferror(s->file);
}

// ---- memory streams

long MemSeek(MCPP_STREAM* s, long offset, int reference)
{
    char* from;
    if (reference == SEEK_SET)
        from = s->memBase;
    else if (reference == SEEK_CUR)
        from = s->memCursor;
    else if (reference == SEEK_END)
        from = s->memEnd;
    else
        return -1;
    long lo = long(s->memBase - from);
    long hi = long(s->memEnd - from);
    if (offset < lo)
        offset = lo;
    if (offset > hi)
        offset = hi;
    s->memCursor = from + offset;
    return long(s->memCursor - s->memBase);
}

size_t MemRead(MCPP_STREAM* s, void* b, size_t size, size_t count)
{
    if (size == 0 || count == 0 || count > size_t(-1) / size)
        return 0;
    size_t want = size * count;
    size_t left = size_t(s->memEnd - s->memCursor);
    size_t n = want < left ? want : left;
    std::memcpy(b, s->memCursor, n);
    s->memCursor += n;
    return n / size;
}

char* MemGets(char* b, int size, MCPP_STREAM* s)
{
    if (size <= 0)
        return nullptr;
    if (s->memCursor >= s->memEnd)
        return nullptr;
    int n = 0;
    while (n < size - 1)
    {
        char c;
        if (s->read(s, &c, 1, 1) != 1)
            break;
        if (c == '\r')
            continue;
        b[n++] = c;
        if (c == '\n')
            break;
    }
    b[n] = 0;
    if (n == 0 && s->memCursor >= s->memEnd)
        return nullptr;
    return b;
}

size_t MemWrite(MCPP_STREAM* s, const void* d, size_t size, size_t count)
{
    if (size == 0)
        return 0;
    size_t fit = size_t(s->memEnd - s->memCursor) / size;
    size_t n = count < fit ? count : fit;
    std::memcpy(s->memCursor, d, n * size);
    s->memCursor += n * size;
    return n;
}

int MemClose(MCPP_STREAM* s)
{
    if (s_closeHook && s->memBase)
        s_closeHook(s->memBase);
    std::free(s);
    return 0;
}

int MemError(MCPP_STREAM*)
{
    return 0;
}

// Names arrive joined to the working folder the way the preprocessor makes
// them; package names are relative, so that prefix (and "./") goes.
std::string PackageName(const char* path)
{
    std::string p(path);
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).generic_string();
    if (!ec && !cwd.empty())
    {
        if (cwd.back() != '/')
            cwd += '/';
        std::string g = p;
        for (char& c : g)
            if (c == '\\')
                c = '/';
        if (g.compare(0, cwd.size(), cwd) == 0)
            p = g.substr(cwd.size());
    }
    while (p.compare(0, 2, "./") == 0)
        p.erase(0, 2);
    // A file in a sub-folder includes its parent's ("../x.inc"): package
    // names have no "..", so the pair folds away; a name that would climb
    // above the package root stays as it is and is not found.
    if (p.find("..") != std::string::npos)
    {
        const std::string folded = std::filesystem::path(p).lexically_normal().generic_string();
        if (!folded.empty() && folded.compare(0, 2, "..") != 0 && folded[0] != '/')
            p = folded;
    }
    return p;
}

// ---- the engine's hooks over the package file system

MCPP_STREAM* OpenFromPackages(const char* path, const char* mode)
{
    std::string name = PackageName(path);
    void* data = nullptr;
    i64 size = zul::cPakFile->ReadFile(name.c_str(), &data, zulTag_Static);
    if (size < 0)
    {
        if (developer.GetBool())
            zulPlatform::cApp->Warning("mcpp_setopencallback: %s not found\n", name.c_str());
        return nullptr;
    }
    if (!CheckLiterals(name, static_cast<const char*>(data), size_t(size)))
    {
        ZUL_FREE(data);
        return nullptr;
    }
    return mcpp_memstream(static_cast<char*>(data), size_t(size));
}

void CloseFromPackages(void* base)
{
    ZUL_FREE(base);
}

void ResetAtExit()
{
    mcpp_reset_def_out_func();
}
} // namespace

void zulBind::ParserStreams()
{
    static bool s_installed = false;
    mcpp_setopencallback(&OpenFromPackages);
    mcpp_setclosecallback(&CloseFromPackages);
    if (!s_installed)
        atexit(&ResetAtExit);
    s_installed = true;
}

void mcpp_setopencallback(mcpp_open_hook hook)
{
    s_openHook = hook;
}
void mcpp_setclosecallback(mcpp_close_hook hook)
{
    s_closeHook = hook;
}

namespace
{
// A stream's operations: those over a file, or those over memory.
void SetOperations(MCPP_STREAM& s, bool memory)
{
    s.seek = memory ? MemSeek : FileSeek;
    s.read = memory ? MemRead : FileRead;
    s.gets = memory ? MemGets : FileGets;
    s.write = memory ? MemWrite : FileWrite;
    s.close = memory ? MemClose : FileClose;
    s.error = memory ? MemError : FileError;
}
} // namespace

MCPP_STREAM* mcpp_openstream(const char* path, const char* mode)
{
    if (s_openHook)
        return s_openHook(path, mode);
    FILE* f = std::fopen(path, mode);
    if (!f)
        return nullptr;
    MCPP_STREAM* s = static_cast<MCPP_STREAM*>(std::calloc(1, sizeof(MCPP_STREAM)));
    s->file = f;
    SetOperations(*s, false);
    return s;
}

MCPP_STREAM* mcpp_memstream(char* base, size_t size)
{
    MCPP_STREAM* s = static_cast<MCPP_STREAM*>(std::calloc(1, sizeof(MCPP_STREAM)));
    s->memBase = base;
    s->memCursor = base;
    s->memEnd = base + size;
    SetOperations(*s, true);
    return s;
}

MCPP_STREAM* mcpp_stdinstream()
{
    static MCPP_STREAM s;
    if (!s.file)
    {
        s.file = stdin;
        s.notOwned = 1;
        SetOperations(s, false);
    }
    return &s;
}

int mcpp_closestream(MCPP_STREAM* stream)
{
    return stream->close(stream);
}

// The C stream calls of the preprocessor library, renamed at link time.
extern "C"
{
    FILE* zul_mcpp_fopen(const char* path, const char* mode)
    {
        // Not EMFILE: on "too many open files" the library closes the
        // including file to make room and reopens it later, which closes
        // a stream twice when the nesting goes on.
        if (s_liveCount >= kMaxNesting)
        {
            Refuse(zul::FormatTemp("%s: includes nest deeper than %d files\n", PackageName(path).c_str(),
                                   kMaxNesting));
            errno = ELOOP;
            return nullptr;
        }
        if (s_opens >= kMaxOpens)
        {
            Refuse(zul::FormatTemp("%s: more than %d files included in all\n", PackageName(path).c_str(),
                                   kMaxOpens));
            errno = ELOOP;
            return nullptr;
        }
        ++s_opens;
        MCPP_STREAM* s = mcpp_openstream(path, mode);
        if (!s)
        {
            errno = ENOENT;
            return nullptr;
        }
        if (!Track(s))
        {
            mcpp_closestream(s);
            errno = ELOOP;
            return nullptr;
        }
        return reinterpret_cast<FILE*>(s);
    }

    void* zul_mcpp_malloc(size_t size)
    {
        void* p = std::malloc(size);
        if (p)
            s_blocks.insert(p);
        return p;
    }

    void* zul_mcpp_realloc(void* old, size_t size)
    {
        void* p = std::realloc(old, size);
        if (p || size == 0)
            s_blocks.erase(old);
        if (p)
            s_blocks.insert(p);
        return p;
    }

    void zul_mcpp_free(void* p)
    {
        if (p && s_blocks.erase(p))
            std::free(p);
    }

    int zul_mcpp_fclose(FILE* f)
    {
        if (MCPP_STREAM* s = Ours(f))
        {
            Untrack(s);
            return mcpp_closestream(s);
        }
        return std::fclose(f);
    }

    char* zul_mcpp_fgets(char* buffer, int size, FILE* f)
    {
        if (MCPP_STREAM* s = Ours(f))
            return s_outputFull ? nullptr : s->gets(buffer, size, s);
        return std::fgets(buffer, size, f);
    }

    int zul_mcpp_ferror(FILE* f)
    {
        if (MCPP_STREAM* s = Ours(f))
            return s->error(s);
        return std::ferror(f);
    }

    int zul_mcpp_fseek(FILE* f, long offset, int reference)
    {
        if (MCPP_STREAM* s = Ours(f))
            return s->seek(s, offset, reference) < 0 ? -1 : 0;
        return std::fseek(f, offset, reference);
    }

    long zul_mcpp_ftell(FILE* f)
    {
        if (MCPP_STREAM* s = Ours(f))
            return s->seek(s, 0, SEEK_CUR);
        return std::ftell(f);
    }

    // The preprocessor asks whether include folders and files exist: package
    // files are regular files; anything else counts as a folder, so that the
    // lookup goes on to the open hook, which decides.
    int zul_mcpp_stat(const char* path, struct stat* out)
    {
        std::memset(out, 0, sizeof(*out));
        std::string name = PackageName(path);
        if (!name.empty() && zul::cPakFile->FileExists(name.c_str()))
        {
            out->st_mode = S_IFREG | 0444;
            return 0;
        }
        out->st_mode = S_IFDIR | 0555;
        return 0;
    }

    int zul_mcpp_xstat(int, const char* path, struct stat* out)
    {
        return zul_mcpp_stat(path, out);
    }
}

zulPreprocessor::Result zulPreprocessor::Run(const char* path, const char* defines)
{
    CloseLeftovers();
    // A missing main file is answered here with the library's own message;
    // a file the packages list but cannot give (the reader reports the
    // damage) is answered the same way.
    static char missing[1024];
    zulStr::SNPrintf(missing, sizeof(missing), "Can't open input file \"%s\".\n", path);
    if (!zul::cPakFile->FileExists(path))
        return Result{nullptr, missing, nullptr};
    {
        // The main file's text is checked here too, so that a refused main
        // file is answered without running the library.
        void* data = nullptr;
        const i64 size = zul::cPakFile->ReadFile(path, &data, zulTag_Static);
        if (size < 0)
            return Result{nullptr, missing, nullptr};
        const bool fine = CheckLiterals(path, static_cast<const char*>(data), size_t(size));
        if (data)
            ZUL_FREE(data);
        if (!fine)
        {
            static char refused[1024];
            zulStr::CopyToBuffer(refused, s_refusal.c_str());
            s_refusal.clear();
            return Result{nullptr, refused, nullptr};
        }
    }
    s_refusal.clear();
    s_opens = 0;
    zulStrArray pieces;
    zulStr::SplitCString(defines ? defines : "", pieces, ' ');
    // "-a" lets directives the preprocessor does not know (#version) through.
    // The encoding is named in the locale form: the library looks at the
    // sixth byte of the name for the locale's dot, which past the end of a
    // shorter name such as "utf8" is whatever its stack held, and a dot
    // there made it refuse the name now and then.
    const char* fixed[] = {"mcpp.exe", "-P", path, "-a", "-e", "en_US.UTF-8"};
    const int fixedCount = int(sizeof(fixed) / sizeof(fixed[0]));
    int argc = 0;
    char** argv =
        static_cast<char**>(ZUL_MALLOC(sizeof(char*) * (fixedCount + pieces.Length() + 1), zulTag_Static));
    auto add = [&](const char* text)
    {
        size_t n = std::strlen(text);
        char* copy = static_cast<char*>(ZUL_MALLOC(n + 1, zulTag_Static));
        std::memcpy(copy, text, n + 1);
        argv[argc++] = copy;
    };
    for (const char* f : fixed)
        add(f);
    for (const zulStr& d : pieces)
    {
        if (d.IsEmpty())
            continue;
        zulStr arg("-D ");
        arg += d;
        add(arg.CStr());
    }
    argv[argc] = nullptr;

    for (std::string& text : s_outputs)
        text.clear();
    s_outputFull = false;
    s_mainFile = path;
    mcpp_set_out_func(&GatherChar, &GatherText, &GatherFormat);
    // The library empties its list of file names at the start of a run but
    // keeps the list's end from the last one; the end is set again only with
    // the first name (the main file). A run that stops before that (an option
    // it refuses, a main file it cannot open) frees the names from a null
    // list up to that stale end.
    zul_mcpp_fname_end = nullptr;
    int rc = mcpp_lib_main(argc, argv);
    // The texts were gathered into our own buffers; nothing the library
    // allocated is needed once it returns.
    FreeRunBlocks();
    Result r;
    r.output = &s_outputs[OUT][0];
    // Warnings arrive in the same text as errors; only a failed run counts.
    r.errors = rc != 0 ? &s_outputs[ERR][0] : nullptr;
    if (rc != 0 && (!r.errors || !r.errors[0]))
        r.errors = const_cast<char*>("mcpp: preprocessing failed");
    if (!s_refusal.empty())
    {
        static char refused[1024];
        zulStr::CopyToBuffer(refused, s_refusal.c_str());
        s_refusal.clear();
        r.errors = refused;
    }
    r.debug = &s_outputs[DBG][0];

    for (int i = 0; i < argc; ++i)
        ZUL_FREE(argv[i]);
    ZUL_FREE(argv);
    return r;
}
