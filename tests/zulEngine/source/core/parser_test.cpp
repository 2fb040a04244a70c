// Lexer token by token, the parser's lexer stack, and preprocessing of
// sources read from packages.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/tempDir.h"
#include "tests/zulEngine/source/core/cvar_testApp.h"
#include "tools/zpfpack/zipWriter.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/core/parser.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/core/zpf.h"

namespace
{
// A parser from the pool that throws, with a lexer over text.
struct LexFixture
{
    // The lexer made by the constructor stays in lex even when Push stacks more on top.
    zulParser* parser;
    zulLexer* lex;
    explicit LexFixture(const std::string& text, u32 flags = 0)
    {
        parser = zulParser::GetPool().Take();
        parser->SetThrowOnError(true);
        lex = Push(text);
        // Flags are set before the first token is read, so they apply to the whole text.
        lex->SetFlags(flags);
    }
    // Throws once the parser's lexer stack is full. The copy carries its terminating zero, but the
    // length passed on does not count it.
    zulLexer* Push(const std::string& text)
    {
        char* copy = static_cast<char*>(ZUL_MALLOC(text.size() + 1, zulTag_Static));
        std::memcpy(copy, text.c_str(), text.size() + 1);
        return parser->PushLexer("test.txt", copy, text.size());
    }
    ~LexFixture() { zulParser::ReleaseToPool(parser); }

    // Reads to the end, so the lexer is used up afterwards. Each token is copied into a string
    // before the next one is read.
    std::vector<std::pair<int, std::string>> All()
    {
        std::vector<std::pair<int, std::string>> out;
        while (lex->NextToken())
            out.emplace_back(lex->GetTokenType(), lex->GetToken());
        return out;
    }
};

// Runs the whole text and keeps only the error; an empty result means that the text was accepted.
std::string ErrorOf(const std::string& text, u32 flags = 0)
{
    LexFixture f(text, flags);
    try
    {
        f.All();
    }
    catch (const zulException& e)
    {
        return e.GetMessage();
    }
    return "";
}

// Token type and token text, in reading order.
typedef std::vector<std::pair<int, std::string>> Tokens;
} // namespace

TEST(Lexer, TokensByType)
{
    // Rows worth knowing: with LEXFL_DOT_ENDS_IDENT "abc.def" splits into three tokens, yet
    // "beta1.5" stays whole. A lone "-" counts as a number, and "10e+2x" splits into "10e+2" and
    // "x". The byte 0x7F ends the text, so "cd" is not seen.
    struct Case
    {
        const char* text;
        u32 flags;
        // The symbol row spells types as plain numbers, which pins the values of the enumeration.
        // Messages of ExpectTokenType print these values, so renumbering would change them.
        Tokens expected;
    } cases[] = {
        {"name-with.dots_2 x", 0, {{TT_IDENTIFIER, "name-with.dots_2"}, {TT_IDENTIFIER, "x"}}},
        {"abc.def beta1.5",
         LEXFL_DOT_ENDS_IDENT,
         {{TT_IDENTIFIER, "abc"}, {TT_PERIOD, "."}, {TT_IDENTIFIER, "def"}, {TT_IDENTIFIER, "beta1.5"}}},
        {"0x1F 1.5e-3 -7 0 .5 - 10e+2x",
         0,
         {{TT_NUMBER, "0x1F"},
          {TT_NUMBER, "1.5e-3"},
          {TT_NUMBER, "-7"},
          {TT_NUMBER, "0"},
          {TT_NUMBER, ".5"},
          {TT_NUMBER, "-"},
          {TT_NUMBER, "10e+2"},
          {TT_IDENTIFIER, "x"}}},
        {"# : ; . ' $ / = { } ( ) [ ] , > >= < <=",
         0,
         {{3, "#"},
          {4, ":"},
          {5, ";"},
          {6, "."},
          {7, "'"},
          {8, "$"},
          {9, "/"},
          {10, "="},
          {11, "{"},
          {12, "}"},
          {13, "("},
          {14, ")"},
          {15, "["},
          {16, "]"},
          {17, ","},
          {19, ">"},
          {20, ">="},
          {21, "<"},
          {22, "<="}}},
        {"a // line comment\nb /* block\n comment */ c/d",
         0,
         {{TT_IDENTIFIER, "a"},
          {TT_IDENTIFIER, "b"},
          {TT_IDENTIFIER, "c"},
          {TT_SLASH, "/"},
          {TT_IDENTIFIER, "d"}}},
        {"\"a string with // and\nnewline\" \"\"",
         0,
         {{TT_STRING, "a string with // and\nnewline"}, {TT_STRING, ""}}},
        {"\"q\"", LEXFL_QUOTE_TOKEN, {{TT_QUOTE, "\""}, {TT_IDENTIFIER, "q"}, {TT_QUOTE, "\""}}},
        {"a*b", LEXFL_ACCEPT_UNKNOWN, {{TT_IDENTIFIER, "a"}, {TT_UNKNOWN, "*"}, {TT_IDENTIFIER, "b"}}},
        {"a\r\n b // c\nd",
         LEXFL_REPORT_NEWLINE,
         {{TT_IDENTIFIER, "a"},
          {TT_LINEBREAK, "\n"},
          {TT_IDENTIFIER, "b"},
          {TT_LINEBREAK, "\n"},
          {TT_IDENTIFIER, "d"}}},
        {"ab\x7F"
         "cd",
         0,
         {{TT_IDENTIFIER, "ab"}}},
        {"\"unterminated", 0, {{TT_STRING, "unterminated"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        LexFixture f(c.text, c.flags);
        EXPECT_EQ(f.All(), c.expected);
        // After the last token the type must be TT_END, also where 0x7F cut the text short.
        EXPECT_EQ(f.lex->GetTokenType(), TT_END);
    }
}

TEST(Lexer, WhiteSpaceTokensAreSkippedByNextTokenOnly)
{
    // ReadToken hands out white space as a token of its own, and the run of three characters comes
    // as one. NextToken steps over it even with the flag set.
    LexFixture f("a \t b", LEXFL_REPORT_SPACE);
    ASSERT_TRUE(f.lex->ReadToken());
    ASSERT_TRUE(f.lex->ReadToken());
    EXPECT_EQ(f.lex->GetTokenType(), TT_WHITESPACE);
    EXPECT_STREQ(f.lex->GetToken(), " \t ");
    // A second fixture, because the first lexer has already read past the start.
    LexFixture g("a \t b", LEXFL_REPORT_SPACE);
    EXPECT_EQ(g.All(), (Tokens{{TT_IDENTIFIER, "a"}, {TT_IDENTIFIER, "b"}}));
}

TEST(Lexer, LinesAndColumns)
{
    LexFixture f("ab\n  cd");
    f.lex->NextToken();
    EXPECT_EQ(f.lex->GetLine(), 1);
    f.lex->NextToken();
    EXPECT_EQ(f.lex->GetLine(), 2);
    // Columns count from 1 and point behind the token: four characters read gives 5.
    EXPECT_EQ(f.lex->GetColumn(), 5); // after "  cd"
}

TEST(Lexer, GetNumberAndExpectations)
{
    // GetNumber reads the next token itself. Hexadecimal is understood, so 0x1F gives 31, while
    // 1.5e-3 gives 1: the digits before the point count, and fraction and exponent are ignored.
    LexFixture f("0x1F 1.5e-3 42 word :");
    EXPECT_EQ(f.lex->GetNumber(), 31);
    EXPECT_EQ(f.lex->GetNumber(), 1);
    EXPECT_EQ(f.lex->GetNumber(), 42);
    try
    {
        f.lex->GetNumber();
        FAIL();
    }
    catch (const zulException& e)
    {
        EXPECT_STREQ(e.GetMessage(), "word is not a number");
    }
    // The failed GetNumber has already consumed "word", so the next token is the colon.
    f.lex->NextToken();
    f.lex->ExpectTokenType(TT_COLON);
    try
    {
        // ExpectTokenType looks at the current token without moving on, so the same colon serves
        // all three checks. The message ends with the type found, 4, and the type expected, 17.
        f.lex->ExpectTokenType(TT_COMMA);
        FAIL();
    }
    catch (const zulException& e)
    {
        EXPECT_STREQ(e.GetMessage(), "Expected a comma, but found: : (4 : 17)");
    }
    try
    {
        // An equals sign gets the general message instead of one that names the expected token.
        f.lex->ExpectTokenType(TT_EQUALS);
        FAIL();
    }
    catch (const zulException& e)
    {
        EXPECT_STREQ(e.GetMessage(), "Invalid token: :");
    }
}

TEST(Lexer, LengthLimitsAndErrors)
{
    struct Case
    {
        // Tokens of 511 characters pass and 512 are refused, not counting the quotes of a string.
        // Strings have their own message; identifiers and numbers share one.
        std::string text;
        const char* error; // empty: accepted
    } cases[] = {
        {"\"" + std::string(511, 's') + "\"", ""},
        {"\"" + std::string(512, 's') + "\"", "string is too long"},
        {std::string(511, 'i'), ""},
        {std::string(512, 'i'), "Token buffer overflowed"},
        {"1" + std::string(510, '0'), ""},
        {"1" + std::string(511, '0'), "Token buffer overflowed"},
        {"a * b", "Unknown symbol: *"},
    };
    for (const Case& c : cases)
    {
        // Shows only the start and the length, since the texts run to over 500 characters.
        SCOPED_TRACE(c.text.substr(0, 8) + "... length " + std::to_string(c.text.size()));
        EXPECT_EQ(ErrorOf(c.text), c.error);
    }
    LexFixture f("\"" + std::string(511, 's') + "\"");
    // The longest accepted string must also come back whole, not just without an error.
    f.lex->NextToken();
    EXPECT_EQ(std::string(f.lex->GetStringValue()), std::string(511, 's'));
}

TEST(Parser, LexerStackHolds128)
{
    LexFixture f("x");
    // Starts at 1 because the fixture has already pushed the first lexer.
    for (int i = 1; i < ZUL_MAX_LEXERS; ++i)
        f.Push("y");
    EXPECT_EQ(f.parser->GetLexerCount(), 128);
    try
    {
        // This would be number 129.
        f.Push("z");
        FAIL();
    }
    catch (const zulException& e)
    {
        EXPECT_STREQ(e.GetMessage(), "Reached max number of nested lexers (128)");
    }
    // Closing works after a refused push too. It also closes f.lex, so only the parser is used
    // from here on.
    f.parser->CloseLexers();
    EXPECT_EQ(f.parser->GetLexerCount(), 0);
    EXPECT_EQ(f.parser->GetCurrentLexer(), nullptr);
}

TEST(Parser, ErrorWithoutThrowIsFatalWithFileAndPosition)
{
    zultest::ScopedCaptureApp capture;
    LexFixture f("ok *");
    // Undoes what the fixture set. The error then arrives as std::runtime_error while the
    // recording application is installed, with file and position added to the text.
    f.parser->SetThrowOnError(false);
    try
    {
        f.All();
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        // The position lies behind the bad character: "ok *" has four characters, giving 5.
        EXPECT_STREQ(e.what(), "test.txt : Unknown symbol: *\n(line = 1, pos = 5)");
    }
}

// On the game thread a lexer error goes to the engine's Error, whose
// exception the game thread catches, instead of ending the program.
TEST(Parser, ErrorOnGameThreadGoesToTheEngine)
{
    // Stands in for the engine with just enough to say that this is the game thread. Error must
    // not return, so it throws the formatted text, cut at 1023 characters.
    struct GameThreadEngine : zulEngine
    {
        void Init() override {}
        void Shutdown() override {}
        void Run() override {}
        void Quit() override {}
        bool InGameThread() override { return true; }
        [[noreturn]] void Error(const char* format, ...) override
        {
            va_list args;
            va_start(args, format);
            char text[1024];
            vsnprintf(text, sizeof(text), format, args);
            va_end(args);
            throw zulException(text);
        }
    } engine;
    zultest::ScopedCaptureApp capture;
    zulEngine* previous = zul::cEngine;
    // The global engine points at a local object from here on, so it has to be put back before the
    // test ends.
    zul::cEngine = &engine;
    LexFixture f("ok *");
    f.parser->SetThrowOnError(false);
    std::string message;
    try
    {
        // Only a zulException is caught here, so an error that took the application's path would
        // fail the test.
        f.All();
    }
    catch (const zulException& e)
    {
        message = e.GetMessage();
    }
    zul::cEngine = previous;
    EXPECT_EQ(message, "test.txt : Unknown symbol: *\n(line = 1, pos = 5)");
}

// Each use of the outer macro expands to about 35 KB, below the
// preprocessor's own limit for one line; its lines together come to 70 MB.
std::string MacroBomb()
{
    // A0 holds 100 pieces of 11 characters, 1100 in all, and A1 repeats it 32 times, about 35000.
    // The 2000 uses then pass the 16 MB output cap from a source of only a few KB.
    std::string text = "#define A0";
    for (int i = 0; i < 100; ++i)
        text += " xxxxxxxxxx";
    text += "\n#define A1";
    for (int i = 0; i < 32; ++i)
        text += " A0";
    text += "\n";
    for (int line = 0; line < 2000; ++line)
        text += "A1\n";
    return text;
}

// Builds a small package in a temporary folder, loads it and takes a parser that throws. Each test
// then opens shaders by package path, so includes are resolved inside the package and not on disk.
class Preprocess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The base path has to be on the command line before the package system starts.
        capture.app.SetCommandLine({"zultest", "-basepath", dir.Path()});
        zul::cPakFile->Init();
        zpfpack::ZipWriter w;
        w.Add("shaders/main.shd",
              "#version 150\n#include \"inc/common.h\"\n"
              "#ifdef HAS_FOG\nfog FOG_SCALE\n#endif\n#ifdef ZUL_WIN32\nwin32\n#endif\nend\n");
        // "deeper.h" is found beside this header, not beside main.shd. The entry's mixed-case name
        // must match as well, and FOG_SCALE reaches 0.25 through a macro defined one include
        // further down.
        w.Add("shaders/inc/common.h", "#include \"deeper.h\"\n#define FOG_SCALE DEEP_VALUE\ncommon\n");
        w.Add("Shaders/Inc/Deeper.h", "#define DEEP_VALUE 0.25\ndeeper\n", zpfpack::kStored);
        w.Add("shaders/broken.shd", "#include \"inc/missing.h\"\nx\n");
        w.Add("shaders/self.shd", "#include \"self.shd\"\nx\n");
        // The backslash escapes the second quote, so the string never closes.
        w.Add("shaders/quote.shd", "ok\n\"\\\"");
        // Apostrophes inside comments do not open a literal; the one on the last line does.
        w.Add("shaders/char.shd", "// it's fine in a comment\n/* and 'here' */\nx = '\\'';\ny = 'a;\n");
        w.Add("shaders/incquote.shd", "#include \"quote.shd\"\nx\n");
        // No space after the directive and no final line break, here and in inner.shd.
        w.Add("shaders/outer.shd", "#include\"inner.shd\"");
        w.Add("shaders/twice.shd", "#include \"twice.shd\"\n#include \"twice.shd\"\n");
        w.Add("shaders/inner.shd", "#include\"inner.shd\"");
        w.Add("shaders/sub/up.shd", "#include \"../inc/common.h\"\nup\n");
        // Three steps up from shaders/sub leads above the package root.
        w.Add("shaders/sub/escape.shd", "#include \"../../../outside.h\"\nx\n");
        // Must be accepted: an escaped quote, an escaped apostrophe and a string continued over a
        // line break by a backslash.
        w.Add("shaders/fine.shd", "s = \"a \\\" b\"; c = '\\'';\nt = \"one \\\ntwo\";\n");
        w.Add("shaders/bomb.shd", MacroBomb());
        w.Add("shaders/longinc.shd", "#include \"long.h\"\nx\n");
        // A single line longer than the preprocessor takes.
        w.Add("shaders/long.h", std::string(70000, 'a') + "\n");
        // Listed in the directory but unreadable: an unknown compression
        // method, and a local header past the end of the package.
        w.Add("shaders/badmethod.shd", "x\n", zpfpack::kStored);
        w.Add("shaders/inc/badoffset.h", "x\n", zpfpack::kStored);
        w.Add("shaders/incbadmethod.shd", "#include \"badmethod.shd\"\nx\n");
        w.Add("shaders/incbadoffset.shd", "#include \"inc/badoffset.h\"\nx\n");
        // The damage is done to the finished bytes, because the header offsets are known only
        // then.
        std::string bytes = w.Finish();
        for (const zpfpack::EntryRecord& r : w.Entries())
        {
            // A ZIP entry stores its compression method twice, at offset 8 of the local header and
            // 10 of the central one. Both are changed so that they agree.
            if (r.name == "shaders/badmethod.shd")
                for (unsigned at : {r.localHeaderOffset + 8, r.centralHeaderOffset + 10})
                    bytes[at] = 99;
            // Bytes 42 to 45 of the central header give the local header's offset. Four times 0x70
            // makes about 1.9 billion, far past the end of this package.
            if (r.name == "shaders/inc/badoffset.h")
                for (unsigned i = 0; i < 4; ++i)
                    bytes[r.centralHeaderOffset + 42 + i] = char(0x70);
        }
        dir.Write("pre.zpf", bytes);
        // Loading must succeed in spite of the two damaged entries; they fail only when a file is
        // opened.
        ASSERT_TRUE(zul::cPakFile->LoadZipFile("pre.zpf", ZPF_KIND_ADDON, true));
        parser = zulParser::GetPool().Take();
        parser->SetThrowOnError(true);
    }
    void TearDown() override
    {
        zulParser::ReleaseToPool(parser);
        zul::cPakFile->Shutdown();
    }
    // What opening PATH threw, empty when it opened (the lexer in *lex).
    std::string OpenMessage(const char* path, const char* defines, zulLexer** lex = nullptr)
    {
        try
        {
            zulLexer* opened = parser->Open(path, defines);
            if (lex)
                *lex = opened;
        }
        catch (const zulException& e)
        {
            return e.GetMessage();
        }
        return "";
    }
    // The tokens of a lexer's text, in order.
    static std::vector<std::string> Words(zulLexer* lex)
    {
        // Reads the lexer to its end, so it can be used only once per opened file.
        std::vector<std::string> words;
        while (lex->NextToken())
            words.push_back(lex->GetToken());
        return words;
    }
    // Members are destroyed in reverse order, so the temporary folder goes last.
    zultest::TempDir dir;
    zultest::ScopedCaptureApp capture;
    zulParser* parser = nullptr;
};

TEST_F(Preprocess, IncludeChainAndDefinesComeFromThePackage)
{
    // Only HAS_FOG is passed in, yet "win32" is expected too: ZUL_WIN32 is defined without the
    // caller's help. The #version line comes through as ordinary tokens.
    zulLexer* lex = parser->Open("shaders/main.shd", "HAS_FOG");
    ASSERT_NE(lex, nullptr);
    EXPECT_STREQ(lex->GetFileName(), "shaders/main.shd");
    std::vector<std::string> words = Words(lex);
    EXPECT_EQ(words, (std::vector<std::string>{"#", "version", "150", "deeper", "common", "fog", "0.25",
                                               "win32", "end"}));

    // A null define list means no defines, and HAS_FOG from the run before must not linger.
    lex = parser->Open("shaders/main.shd", nullptr);
    ASSERT_NE(lex, nullptr);
    words = Words(lex);
    EXPECT_EQ(std::count(words.begin(), words.end(), "fog"), 0);
}

// Text the preprocessor cannot take safely is refused with the file (and the
// line), and the next run still works.
TEST_F(Preprocess, SelfIncludeAndUnterminatedLiteralsAreErrors)
{
    struct Case
    {
        const char* path;
        // A part of the message is enough. An empty message from a file that opened fails the
        // search as well.
        const char* message;
    };
    const Case cases[] = {
        {"shaders/self.shd", "shaders/self.shd: includes nest deeper than"},
        {"shaders/quote.shd", "shaders/quote.shd(2): unterminated string"},
        {"shaders/char.shd", "shaders/char.shd(4): unterminated character"},
        {"shaders/incquote.shd", "shaders/quote.shd(2): unterminated string"},
        // Nesting inside an included file, without a final line break.
        {"shaders/outer.shd", "shaders/inner.shd: includes nest deeper than"},
        // Including itself twice would open 2^64 files: the limit on all
        // opens ends the run (refused for the nesting it met first).
        {"shaders/twice.shd", "shaders/twice.shd: includes nest deeper than 64"},
        // Macros that expand to ever more text stop at a cap on the output.
        {"shaders/bomb.shd", "shaders/bomb.shd: preprocessed text larger than 16 MB"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const std::string message = OpenMessage(c.path, nullptr);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // Seven refused runs came before this one on the same parser, and none may leave anything
    // behind.
    zulLexer* lex = parser->Open("shaders/fine.shd", nullptr);
    ASSERT_NE(lex, nullptr);
    EXPECT_NE(parser->Open("shaders/main.shd", nullptr), nullptr);
}

TEST_F(Preprocess, ASubFolderIncludesFromItsParent)
{
    // The path is resolved from shaders/sub to shaders/inc/common.h, whose own include is then
    // looked up in shaders/inc.
    zulLexer* lex = parser->Open("shaders/sub/up.shd", nullptr);
    ASSERT_NE(lex, nullptr);
    EXPECT_EQ(Words(lex), (std::vector<std::string>{"deeper", "common", "up"}));
}

TEST_F(Preprocess, MissingFilesAreErrors)
{
    // Climbing above the package root names nothing.
    for (const char* path : {"shaders/broken.shd", "shaders/nothere.shd", "shaders/sub/escape.shd"})
    {
        SCOPED_TRACE(path);
        try
        {
            // Covers an include that is not there, a main file that is not there, and a path that
            // leaves the package.
            parser->Open(path, nullptr);
            FAIL();
        }
        catch (const zulException& e)
        {
            EXPECT_NE(std::string(e.GetMessage()), "");
        }
    }
    // With throwing off the same failure takes the fatal path and arrives as another exception
    // type.
    parser->SetThrowOnError(false);
    EXPECT_THROW(parser->Open("shaders/broken.shd", nullptr), std::runtime_error);
}

// Runs the preprocessor ends early are errors and leave the next run
// working: options it refuses end a run before the main file is read (after
// earlier runs too), and a fatal error in an included file leaves that file
// open, here once more often than the nesting limit.
TEST_F(Preprocess, RunsEndedEarlyAreErrorsAndTheNextRunWorks)
{
    ASSERT_NE(parser->Open("shaders/main.shd", nullptr), nullptr);
    std::string many;
    // Names are separated by spaces, and 300 of them exceed the number of options the preprocessor
    // takes.
    for (int i = 0; i < 300; ++i)
        many += "D" + std::to_string(i) + " ";
    struct Case
    {
        const char* path;
        std::string defines;
        // For the long line this is 65, one above the nesting limit of 64. If each run left a
        // level open, the last would report nesting instead of the long line.
        int runs;
        const char* message;
    };
    const Case cases[] = {
        {"shaders/main.shd", "1X", 1, "Not an identifier \"1X\""},
        {"shaders/main.shd", many, 1, "Too many -D options"},
        {"shaders/longinc.shd", "", 65, "Too long source line"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        for (int run = 0; run < c.runs; ++run)
        {
            const std::string message = OpenMessage(c.path, c.defines.c_str());
            ASSERT_NE(message.find(c.message), std::string::npos) << "run " << run << ": " << message;
        }
    }
    // Finding "fog" once shows that defines are honoured again after the refused runs.
    zulLexer* lex = parser->Open("shaders/main.shd", "HAS_FOG");
    ASSERT_NE(lex, nullptr);
    const std::vector<std::string> words = Words(lex);
    EXPECT_EQ(std::count(words.begin(), words.end(), "fog"), 1);
}

// The library reads a byte of its copy of the encoding name past the name's
// end; whatever the stack held there before must not change what it reads.
// The stack is painted with dots, the byte it looks for, before each run.
__attribute__((noinline)) void PaintStack(char with)
{
    // Volatile keeps the writes from being dropped, and noinline gives the array a frame of its
    // own in the stack space that the next call uses.
    volatile char area[64 * 1024];
    for (size_t i = 0; i < sizeof(area); ++i)
        area[i] = with;
}

TEST_F(Preprocess, WhatTheStackHeldBeforeDoesNotMatter)
{
    for (int run = 0; run < 4; ++run)
    {
        // Painted directly before the call, with nothing in between that could overwrite the dots.
        PaintStack('.');
        zulLexer* lex = nullptr;
        const std::string message = OpenMessage("shaders/main.shd", "HAS_FOG", &lex);
        ASSERT_NE(lex, nullptr) << "run " << run << ": " << message;
        const std::vector<std::string> words = Words(lex);
        EXPECT_EQ(std::count(words.begin(), words.end(), "fog"), 1);
    }
}

// A file the package lists but cannot give is answered like a missing one,
// as the main file and as an include, and the next run still works.
TEST_F(Preprocess, UnreadableFilesAreErrorsLikeMissingOnes)
{
    // Two damaged files opened directly, then two good files that include them.
    const char* paths[] = {"shaders/badmethod.shd", "shaders/inc/badoffset.h", "shaders/incbadmethod.shd",
                           "shaders/incbadoffset.shd"};
    for (const char* path : paths)
    {
        SCOPED_TRACE(path);
        const std::string message = OpenMessage(path, nullptr);
        EXPECT_NE(message.find("Can't open"), std::string::npos) << message;
        EXPECT_NE(capture.app.warnings.find("is damaged"), std::string::npos) << capture.app.warnings;
        // Cleared so that the next path has to produce its own warning.
        capture.app.Clear();
    }
    EXPECT_NE(parser->Open("shaders/main.shd", nullptr), nullptr);
}
