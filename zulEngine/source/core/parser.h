// Lexer and source preprocessing for the text sources of the engine (shader
// definition files, scripts, JSON). zulParser::Open runs the C preprocessor
// in-process over a file from the package file system (its includes come
// from the packages too) and pushes a zulLexer over the result; the lexer
// then hands out tokens one by one. Parsers are pooled because they are big.
//
// Usage:
//   zulParser* parser = zulParser::GetPool().Take();
//   parser->SetThrowOnError(true);
//   if (zulLexer* lex = parser->Open("shaders/basic.shd", "HAS_FOG"))
//       while (lex->ReadToken()) Use(lex->GetToken(), lex->GetTokenType());
//   zulParser::ReleaseToPool(parser);
#pragma once
#include "zulEngine/source/common/ztypes.h"

class zulParser;

enum zulTokenType : i32
{
    TT_UNKNOWN = 0,
    TT_NUMBER = 1,
    TT_STRING = 2,
    TT_POUND = 3,
    TT_COLON = 4,
    TT_SEMICOLON = 5,
    TT_PERIOD = 6,
    TT_QUOTE = 7,
    TT_DOLLAR = 8,
    TT_SLASH = 9,
    TT_EQUALS = 10,
    TT_LBRACE = 11,
    TT_RBRACE = 12,
    TT_LPAREN = 13,
    TT_RPAREN = 14,
    TT_LBRACKET = 15,
    TT_RBRACKET = 16,
    TT_COMMA = 17,
    TT_IDENTIFIER = 18,
    TT_GREATER = 19,
    TT_GREATER_EQUAL = 20,
    TT_LESS = 21,
    TT_LESS_EQUAL = 22,
    TT_WHITESPACE = 24,
    TT_LINEBREAK = 25,
    TT_END = 26
};

enum : u32
{
    LEXFL_ACCEPT_UNKNOWN = 0x1, // unknown symbols become type 0 instead of an error
    LEXFL_REPORT_SPACE = 0x2,   // runs of blanks and tabs are tokens of type 24
    LEXFL_QUOTE_TOKEN = 0x4,    // '"' is a token of type 7, no strings are read
    LEXFL_REPORT_NEWLINE = 0x8, // line breaks are tokens of type 25
    LEXFL_DOT_ENDS_IDENT = 0x10 // '.' after a letter ends an identifier
};

constexpr int ZUL_TOKEN_SIZE = 512;
constexpr int ZUL_MAX_LEXERS = 128;

class zulLexer
{
public:
    // False at the end of the text.
    bool ReadToken();
    // ReadToken, skipping white-space tokens when they are reported.
    bool NextToken();
    void ExpectNextToken(i32 type);
    void ExpectTokenType(i32 type);
    int GetNumber();
    // Back to the start of the text: line 1, column 1, no current token.
    void Rewind();

    const char* GetToken() const { return m_token; }
    const char* GetStringValue() const { return m_stringValue; }
    i32 GetTokenType() const { return m_tokenType; }
    i32 GetTokenLength() const { return m_tokenLength; }
    i32 GetLine() const { return m_line; }
    i32 GetColumn() const { return m_column; }
    u32 GetFlags() const { return m_flags; }
    void SetFlags(u32 flags) { m_flags = flags; }
    const char* GetFileName() const { return m_fileName; }
    zulParser* GetParser() const { return m_parser; }
    bool AtEnd() const { return m_cursor >= m_length; }

private:
    friend class zulParser;
    zulLexer() {}

    int ReadChar();
    void UnreadChar();
    void AppendToken(char c);
    void ReadNumber(char first);
    void ReadIdentifier(char first);
    bool ReadString();

    char m_token[ZUL_TOKEN_SIZE];
    char m_stringValue[ZUL_TOKEN_SIZE];
    char* m_text = nullptr;
    char* m_textStart = nullptr;
    char* m_textEnd = nullptr;
    i32 m_line = 1;
    i32 m_column = 1;
    u64 m_cursor = 0;
    u64 m_length = 0;
    i32 m_tokenType = 0;
    i32 m_tokenLength = 0;
    u32 m_flags = 0;
    const char* m_fileName = nullptr;
    zulParser* m_parser = nullptr;
};

class zulParserPool;

class zulParser
{
public:
    zulParser();
    ~zulParser();
    zulParser(const zulParser&) = delete;
    zulParser& operator=(const zulParser&) = delete;

    static zulParserPool& GetPool();
    // Closes the parser's lexers, returns it to the pool and clears the reference.
    static void ReleaseToPool(zulParser*& parser);
    static void* GetMutex();

    // Preprocesses path (read from the packages) with the given blank-separated
    // defines and pushes a lexer over the output. A preprocessing error throws
    // zulException with throw-on-error set, else is fatal. Null without output.
    zulLexer* Open(const char* path, const char* defines);
    // A lexer over the caller's text, which must come from tagged memory
    // (the lexer frees it when it is popped) and end with a NUL byte.
    zulLexer* PushLexer(const char* fileName, char* text, u64 length);
    void CloseLexers();
    [[noreturn]] void Error(const char* format, ...);

    zulLexer* GetCurrentLexer() const { return m_current; }
    i32 GetLexerCount() const { return m_lexerCount; }
    void SetThrowOnError(bool on) { m_throwOnError = on ? 1 : 0; }
    bool GetThrowOnError() const { return m_throwOnError != 0; }
    u8 CharClass(u8 c) const { return m_charClass[c]; }

private:
    zulLexer* m_current = nullptr;
    zulLexer* m_lexers[ZUL_MAX_LEXERS];
    i32 m_lexerCount = 0;
    u8 m_charClass[256];
    char m_fileNames[ZUL_MAX_LEXERS][512];
    i32 m_fileNameDepth = 0;
    i32 m_throwOnError = 0;
};

class zulParserPool
{
public:
    ~zulParserPool();
    // A pooled parser, or a new one when the pool is empty.
    zulParser* Take();
    void Give(zulParser* parser);

private:
    void* m_head = nullptr;
};

// Runs the preprocessor on a file of the packages; the texts are the
// preprocessor's output, errors and debug output (empty when none).
namespace zulPreprocessor
{
struct Result
{
    char* output;
    char* errors;
    char* debug;
};
Result Run(const char* path, const char* defines);
} // namespace zulPreprocessor
