/*
 * Turns text into tokens. A table of character classes, filled when a zulParser is built, decides
 * which reader ReadToken runs for a number, identifier, string or symbol. A parser keeps a stack
 * of lexers, which own their text, and their errors end up in it: thrown, or reported with file
 * and line. Open runs a file through the preprocessor before pushing it. One mutex shared by the
 * parsers guards Open, error formatting and closing; idle parsers wait in a pool under a lock of
 * its own.
 */
#include "zulEngine/source/core/parser.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/core/engineHooks.h"
#include "zulEngine/source/core/exception.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/threads.h"

namespace
{
// ReadToken branches on these. Carriage returns and ignored characters (other control characters,
// bytes from 0x80 up) are skipped between tokens; ReadChar turns a CC_DELETE character into 0, so
// it ends the text.
enum CharClass : u8
{
    CC_NUMBER = 0,
    CC_IDENT = 1,
    CC_SYMBOL = 2,
    CC_QUOTE = 3,
    CC_IGNORE = 4,
    CC_RETURN = 5,
    CC_NEWLINE = 6,
    CC_BLANK = 7,
    CC_TAB = 8,
    CC_DELETE = 9
};

// Null for a type without a name here, which makes ExpectTokenType fall back to its plain message.
const char* TokenTypeName(i32 type)
{
    switch (type)
    {
        case TT_NUMBER:
            return "a number";
        case TT_STRING:
            return "a string";
        case TT_POUND:
            return "a pound sign";
        case TT_COLON:
            return "a colon";
        case TT_SEMICOLON:
            return "a semicolon";
        case TT_DOLLAR:
            return "a dollarsign";
        case TT_LBRACE:
            return "{";
        case TT_RBRACE:
            return "}";
        case TT_LPAREN:
            return "(";
        case TT_RPAREN:
            return ")";
        case TT_LBRACKET:
            return "[";
        case TT_RBRACKET:
            return "]";
        case TT_COMMA:
            return "a comma";
        case TT_GREATER:
            return ">";
        case TT_GREATER_EQUAL:
            return ">=";
        case TT_LESS:
            return "<";
        case TT_LESS_EQUAL:
            return "<=";
        default:
            return nullptr;
    }
}

// Judges one character; ReadToken itself widens '<' and '>' to "<=" and ">=". The single quote
// gives TT_QUOTE, as a double quote does under LEXFL_QUOTE_TOKEN, so the token text tells them
// apart.
i32 SymbolType(char c)
{
    switch (c)
    {
        case '#':
            return TT_POUND;
        case ':':
            return TT_COLON;
        case ';':
            return TT_SEMICOLON;
        case '.':
            return TT_PERIOD;
        case '\'':
            return TT_QUOTE;
        case '$':
            return TT_DOLLAR;
        case '/':
            return TT_SLASH;
        case '=':
            return TT_EQUALS;
        case '{':
            return TT_LBRACE;
        case '}':
            return TT_RBRACE;
        case '(':
            return TT_LPAREN;
        case ')':
            return TT_RPAREN;
        case '[':
            return TT_LBRACKET;
        case ']':
            return TT_RBRACKET;
        case ',':
            return TT_COMMA;
        case '>':
            return TT_GREATER;
        case '<':
            return TT_LESS;
        default:
            return TT_UNKNOWN;
    }
}

bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}
bool IsHexDigit(int c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::atomic<int> s_mutexSpin{0};
std::atomic<zulMutexHandle> s_mutex{nullptr};
} // namespace

// ---------------------------------------------------------------- lexer

// The next character (0 at the end of the text), advancing the column.
int zulLexer::ReadChar()
{
    // At the end -1 comes back and the cursor stays, so there is nothing to unread. A NUL or
    // CC_DELETE character comes back as 0 with the cursor past it, and callers step back.
    if (m_cursor >= m_length)
        return -1;
    u8 c = u8(m_text[m_cursor++]);
    ++m_column;
    if (m_parser->CharClass(c) == CC_DELETE)
        c = 0;
    return c;
}

void zulLexer::UnreadChar()
{
    // The line needs no undoing: ReadChar does not count lines, ReadToken and ReadString do when
    // they accept a newline.
    --m_cursor;
    --m_column;
}

void zulLexer::AppendToken(char c)
{
    // The buffer keeps room for the terminator.
    if (m_tokenLength >= ZUL_TOKEN_SIZE - 1)
        m_parser->Error("Token buffer overflowed");
    m_token[m_tokenLength++] = c;
    m_token[m_tokenLength] = 0;
}

// A state machine: a character with no move from the current state ends the number and is put
// back. "1.5e-3" goes INTEGER, FRACTION, FRACTION, EXP_SIGN, EXP_DIGITS, EXP_DIGITS. "007" comes
// out as three numbers, since ZERO takes no digit, and "1.2.3" as "1.2" and ".3".
void zulLexer::ReadNumber(char first)
{
    enum
    {
        START,
        ZERO,
        HEX,
        INTEGER,
        FRACTION,
        EXP_SIGN,
        EXP_DIGITS
    } state = START;
    int c = u8(first);
    bool consumed = true; // c came from the text
    for (;;)
    {
        int next = -1;
        switch (state)
        {
            case START:
                // A '-' leads to INTEGER, so "-0x10" is read as "-0" and then the identifier x10;
                // a lone minus is a number token too.
                if (c == '-' || (c >= '1' && c <= '9'))
                    next = INTEGER;
                else if (c == '0')
                    next = ZERO;
                else if (c == '.')
                    next = FRACTION;
                break;
            case ZERO:
                if (c == 'x' || c == 'X')
                    next = HEX;
                else if (c == '.')
                    next = FRACTION;
                else if (c == 'e' || c == 'E')
                    next = EXP_SIGN;
                break;
            case HEX:
                if (IsHexDigit(c))
                    next = HEX;
                break;
            case INTEGER:
                if (IsDigit(c))
                    next = INTEGER;
                else if (c == '.')
                    next = FRACTION;
                else if (c == 'e' || c == 'E')
                    next = EXP_SIGN;
                break;
            case FRACTION:
                if (IsDigit(c))
                    next = FRACTION;
                else if (c == 'e' || c == 'E')
                    next = EXP_SIGN;
                break;
            case EXP_SIGN:
                if (c == '+' || c == '-' || IsDigit(c))
                    next = EXP_DIGITS;
                break;
            case EXP_DIGITS:
                if (IsDigit(c))
                    next = EXP_DIGITS;
                break;
        }
        if (next < 0)
        {
            if (consumed && c > 0)
                UnreadChar();
            break;
        }
        AppendToken(char(c));
        state = decltype(state)(next);
        c = ReadChar();
        consumed = c >= 0;
        if (c <= 0)
        {
            if (c == 0)
                UnreadChar(); // the NUL ends the text on the next read
            break;
        }
    }
    m_tokenType = TT_NUMBER;
}

// Digits, '-' and '.' have class CC_NUMBER and stay inside an identifier: without flags, "a-b" and
// "pos.x" are one token each.
void zulLexer::ReadIdentifier(char first)
{
    AppendToken(first);
    char prev = first;
    for (;;)
    {
        int c = ReadChar();
        if (c < 0)
            break;
        u8 cls = m_parser->CharClass(u8(c));
        bool keep = c != 0 && (cls == CC_IDENT || cls == CC_NUMBER);
        // Under this flag a dot stays after a digit or '-': "v1.2" is kept whole, while "pos.x"
        // becomes pos, a period and x.
        if (keep && c == '.' && (m_flags & LEXFL_DOT_ENDS_IDENT))
            keep = m_parser->CharClass(u8(prev)) == CC_NUMBER && prev != '.';
        if (!keep)
        {
            UnreadChar();
            break;
        }
        AppendToken(char(c));
        prev = char(c);
    }
    m_tokenType = TT_IDENTIFIER;
}

// There are no escapes: a backslash is kept as text and the next double quote ends the string.
bool zulLexer::ReadString()
{
    u32 n = 0;
    for (;;)
    {
        int c = ReadChar();
        if (c <= 0)
        {
            if (c == 0)
                UnreadChar();
            break; // no closing quote before the end: the text read so far
        }
        if (c == '"')
            break;
        // Line breaks may stand inside a string and must be counted here, as ReadToken does not
        // see them.
        if (c == '\n')
        {
            ++m_line;
            m_column = 1;
        }
        if (n >= ZUL_TOKEN_SIZE - 1)
            m_parser->Error("string is too long");
        m_token[n++] = char(c);
    }
    m_token[n] = 0;
    m_tokenLength = i32(n);
    // Kept apart so the last string outlives later tokens, which reuse m_token; n + 1 takes the
    // terminator along.
    std::memcpy(m_stringValue, m_token, n + 1);
    m_tokenType = TT_STRING;
    return true;
}

bool zulLexer::ReadToken()
{
    m_token[0] = 0;
    m_tokenType = 0;
    m_tokenLength = 0;
    bool lineComment = false;
    bool blockComment = false;
    for (;;)
    {
        int c = ReadChar();
        if (c <= 0)
        {
            if (c == 0)
                UnreadChar(); // stay on the NUL: the end is reported again
            m_tokenType = TT_END;
            return false;
        }
        u8 cls = m_parser->CharClass(u8(c));
        // Tested before the comment states, since a newline ends a line comment and has to be
        // counted inside a block comment.
        if (cls == CC_NEWLINE)
        {
            ++m_line;
            m_column = 1;
            lineComment = false;
            if (!blockComment && (m_flags & LEXFL_REPORT_NEWLINE))
            {
                AppendToken('\n');
                m_tokenType = TT_LINEBREAK;
                return true;
            }
            continue;
        }
        if (lineComment)
            continue;
        int next = m_cursor < m_length ? u8(m_text[m_cursor]) : 0;
        if (blockComment)
        {
            if (c == '*' && next == '/')
            {
                ReadChar();
                blockComment = false;
            }
            continue;
        }
        if (c == '/' && (next == '/' || next == '*'))
        {
            // Consuming the second character keeps the star of slash-star-slash from also closing
            // the comment.
            ReadChar();
            (next == '/' ? lineComment : blockComment) = true;
            continue;
        }
        switch (cls)
        {
            case CC_NUMBER:
                // ".5" is a number, while a dot with no digit after it is a period.
                if (c == '.' && !IsDigit(next))
                {
                    AppendToken('.');
                    m_tokenType = TT_PERIOD;
                    return true;
                }
                ReadNumber(char(c));
                return true;
            case CC_IDENT:
                ReadIdentifier(char(c));
                return true;
            case CC_SYMBOL:
            {
                AppendToken(char(c));
                m_tokenType = SymbolType(char(c));
                if ((c == '<' || c == '>') && next == '=')
                {
                    AppendToken(char(ReadChar()));
                    m_tokenType = c == '<' ? TT_LESS_EQUAL : TT_GREATER_EQUAL;
                }
                if (m_tokenType == TT_UNKNOWN && !(m_flags & LEXFL_ACCEPT_UNKNOWN))
                    m_parser->Error("Unknown symbol: %c", c);
                return true;
            }
            case CC_QUOTE:
                if (m_flags & LEXFL_QUOTE_TOKEN)
                {
                    AppendToken('"');
                    m_tokenType = TT_QUOTE;
                    return true;
                }
                return ReadString();
            case CC_BLANK:
            case CC_TAB:
                if (m_flags & LEXFL_REPORT_SPACE)
                {
                    m_token[m_tokenLength++] = char(c);
                    // A run of blanks and tabs makes one token; past the buffer's size the rest is
                    // read but not stored.
                    while (m_cursor < m_length)
                    {
                        u8 k = m_parser->CharClass(u8(m_text[m_cursor]));
                        if (k != CC_BLANK && k != CC_TAB)
                            break;
                        c = ReadChar();
                        if (m_tokenLength < ZUL_TOKEN_SIZE - 1)
                            m_token[m_tokenLength++] = char(c);
                    }
                    m_token[m_tokenLength] = 0;
                    m_tokenType = TT_WHITESPACE;
                    return true;
                }
                continue;
            default:
                continue;
        }
    }
}

// Skips reported white space but not line breaks: under LEXFL_REPORT_NEWLINE the caller still gets
// TT_LINEBREAK.
bool zulLexer::NextToken()
{
    bool more;
    do
        more = ReadToken();
    while (more && m_tokenType == TT_WHITESPACE && (m_flags & LEXFL_REPORT_SPACE));
    return more;
}

void zulLexer::ExpectNextToken(i32 type)
{
    NextToken();
    ExpectTokenType(type);
}

void zulLexer::ExpectTokenType(i32 type)
{
    if (m_tokenType == type)
        return;
    if (const char* name = TokenTypeName(type))
        m_parser->Error("Expected %s, but found: %s (%i : %i)", name, m_token, m_tokenType, type);
    m_parser->Error("Invalid token: %s", m_token);
}

void zulLexer::Rewind()
{
    m_text = m_textStart;
    m_cursor = 0;
    m_line = 1;
    m_column = 1;
    m_token[0] = 0;
    m_tokenType = 0;
    m_tokenLength = 0;
}

int zulLexer::GetNumber()
{
    NextToken();
    if (m_tokenType != TT_NUMBER)
        m_parser->Error("%s is not a number", m_token);
    // Base 0 lets strtol read the 0x prefix: "0x10" gives 16. Other numbers go through atoi, which
    // stops at a point or exponent: "1.9" and "1e3" both give 1.
    if (m_token[0] == '0' && (m_token[1] == 'x' || m_token[1] == 'X'))
        return int(std::strtol(m_token, nullptr, 0));
    return std::atoi(m_token);
}

// ---------------------------------------------------------------- parser

zulParser::zulParser()
{
    for (int c = 0; c < 256; ++c)
    {
        u8 cls = CC_IGNORE;
        // The order of the tests counts: digits, '-', '.', letters, '_' and '"' lie inside the
        // range '!' to '~' and would become symbols if that test came first.
        if (IsDigit(c) || c == '-' || c == '.')
            cls = CC_NUMBER;
        else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')
            cls = CC_IDENT;
        else if (c == '"')
            cls = CC_QUOTE;
        else if (c >= '!' && c <= '~')
            cls = CC_SYMBOL;
        else if (c == '\r')
            cls = CC_RETURN;
        else if (c == '\n')
            cls = CC_NEWLINE;
        else if (c == ' ')
            cls = CC_BLANK;
        else if (c == '\t')
            cls = CC_TAB;
        else if (c == 0x7F)
            cls = CC_DELETE;
        m_charClass[c] = cls;
    }
    std::memset(m_lexers, 0, sizeof(m_lexers));
    std::memset(m_fileNames, 0, sizeof(m_fileNames));
}

zulParser::~zulParser()
{
    CloseLexers();
}

// Made on first use, by whichever thread gets there first. The acquire load pairs with the release
// store below, so a thread that sees the handle also sees the finished mutex.
void* zulParser::GetMutex()
{
    zulMutexHandle m = s_mutex.load(std::memory_order_acquire);
    if (m)
        return m;
    int expected = 0;
    while (!s_mutexSpin.compare_exchange_weak(expected, 1))
        expected = 0;
    // Looked at again under the spin lock: another thread may have made the mutex while this one
    // waited.
    m = s_mutex.load();
    if (!m)
    {
        m = zulPlatform::cThread->NewMutex();
        s_mutex.store(m, std::memory_order_release);
    }
    s_mutexSpin.store(0);
    return m;
}

// The lexer takes over text, which must come from tagged memory, as CloseLexers frees it with
// ZUL_FREE. The new lexer becomes the current one, whose line and column Error reports.
zulLexer* zulParser::PushLexer(const char* fileName, char* text, u64 length)
{
    if (m_lexerCount > ZUL_MAX_LEXERS - 1)
        Error("Reached max number of nested lexers (%i)", m_lexerCount);
    zulLexer* lex = new zulLexer;
    lex->m_token[0] = 0;
    lex->m_stringValue[0] = 0;
    lex->m_text = text;
    lex->m_textStart = text;
    lex->m_textEnd = text + length;
    lex->m_length = length;
    lex->m_parser = this;
    char* slot = m_fileNames[m_fileNameDepth < ZUL_MAX_LEXERS ? m_fileNameDepth : ZUL_MAX_LEXERS - 1];
    zulStr::CopyToBuffer(slot, 512, fileName ? fileName : "");
    if (m_fileNameDepth < ZUL_MAX_LEXERS)
        ++m_fileNameDepth;
    // Points at the parser's copy of the name, so fileName need not outlive the call.
    lex->m_fileName = slot;
    m_lexers[m_lexerCount++] = lex;
    m_current = lex;
    return lex;
}

// Closes the whole stack, newest first, and frees the texts; lexer pointers from PushLexer or Open
// are dead afterwards.
void zulParser::CloseLexers()
{
    // Leaves before GetMutex, so destroying a parser without lexers does not touch the mutex.
    if (m_lexerCount == 0)
        return;
    zulScopedLock lock(static_cast<zulMutexHandle>(GetMutex()));
    while (m_lexerCount > 0)
    {
        zulLexer* lex = m_lexers[--m_lexerCount];
        m_lexers[m_lexerCount] = nullptr;
        if (lex->m_textStart)
            ZUL_FREE(lex->m_textStart);
        delete lex;
        m_current = m_lexerCount > 0 ? m_lexers[m_lexerCount - 1] : nullptr;
        if (m_fileNameDepth > 0)
            std::memset(m_fileNames[--m_fileNameDepth], 0, 256);
    }
}

void zulParser::Error(const char* format, ...)
{
    char text[1024];
    {
        // The lock covers the formatting alone and is released before the throw or report below.
        zulScopedLock lock(static_cast<zulMutexHandle>(GetMutex()));
        va_list args;
        va_start(args, format);
        zulStr::VSNPrintf(text, sizeof(text), format, args);
        va_end(args);
    }
    // A thrown error carries the bare message; file, line and column are added just for the
    // reported form.
    if (m_throwOnError)
        throw zulException(text);
    char wrapped[2048];
    const char* file = m_fileNameDepth > 0 ? m_fileNames[m_fileNameDepth - 1] : "(null)";
    zulStr::SNPrintf(wrapped, sizeof(wrapped), "%s : %s\n(line = %i, pos = %i)", file, text,
                     m_current ? m_current->GetLine() : 0, m_current ? m_current->GetColumn() : 0);
    // The game thread's caller catches the engine's exception; elsewhere the
    // error ends the program.
    zulEngineSteps& engine = zul::EngineSteps();
    if (engine.IsGameThread())
        engine.GameThreadError(wrapped);
    zulPlatform::cApp->Error("%s", wrapped);
    std::abort(); // Error does not return
}

zulLexer* zulParser::Open(const char* path, const char* defines)
{
    zulScopedLock lock(static_cast<zulMutexHandle>(GetMutex()));
    zulStr all;
    if (defines)
    {
        all = defines;
        all += " ";
    }
    all += "ZUL_WIN32 ";
    zulPreprocessor::Result r = zulPreprocessor::Run(path, all.CStr());
    bool hasError = r.errors && r.errors[0];
    if (hasError)
    {
        char message[1024];
        zulStr::CopyToBuffer(message, r.errors);
        if (m_throwOnError)
            throw zulException(message);
        zulPlatform::cApp->Error("%s", message);
    }
    // Empty output gives null rather than a lexer, so callers have to test the result.
    if (!r.output || !r.output[0])
        return nullptr;
    u64 n = std::strlen(r.output);
    // Copied because CloseLexers frees the lexer's text with ZUL_FREE; n leaves out the
    // terminator, so the lexer stops by length.
    char* text = static_cast<char*>(ZUL_MALLOC(n + 1, zulTag_Static));
    std::memcpy(text, r.output, n + 1);
    return PushLexer(path, text, n);
}

// ---------------------------------------------------------------- pool

namespace
{
struct PoolNode
{
    zulParser* parser;
    PoolNode* next;
};
std::mutex s_poolMutex;
} // namespace

// Takes no lock, so no other thread may use the pool by now. Parsers still taken out are not
// deleted here.
zulParserPool::~zulParserPool()
{
    PoolNode* n = static_cast<PoolNode*>(m_head);
    while (n)
    {
        PoolNode* next = n->next;
        delete n->parser;
        delete n;
        n = next;
    }
    m_head = nullptr;
}

zulParser* zulParserPool::Take()
{
    {
        std::lock_guard<std::mutex> lock(s_poolMutex);
        if (PoolNode* n = static_cast<PoolNode*>(m_head))
        {
            m_head = n->next;
            zulParser* p = n->parser;
            delete n;
            return p;
        }
    }
    // Reached with an empty pool and the lock released, so building a parser does not hold up
    // other threads.
    return new zulParser;
}

// Files the parser as it stands; ReleaseToPool does the resetting. A parser given twice would be
// handed to two callers.
void zulParserPool::Give(zulParser* parser)
{
    std::lock_guard<std::mutex> lock(s_poolMutex);
    m_head = new PoolNode{parser, static_cast<PoolNode*>(m_head)};
}

zulParserPool& zulParser::GetPool()
{
    // Built on the first call, once even if threads race for it, and destroyed at program exit.
    static zulParserPool pool;
    return pool;
}

void zulParser::ReleaseToPool(zulParser*& parser)
{
    if (!parser)
        return;
    // A pooled parser holds no text, and throwing is switched off again: whoever takes it next has
    // to ask for it.
    parser->CloseLexers();
    parser->SetThrowOnError(false);
    GetPool().Give(parser);
    // Cleared in the caller too, so a second release through the same pointer does nothing.
    parser = nullptr;
}
