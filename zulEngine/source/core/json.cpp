/*
 * Builds a tree of shared JSON values by recursive descent over a lexer's tokens. An object reads
 * key, colon and value and passes nested text to a child object or to the array reader; both
 * return with their closing token current, so the caller steps past it. Wrong punctuation ends in
 * the parser's Error, while an unknown word such as null is dropped. The getters further down
 * convert between the kinds of value.
 */
#include "zulEngine/source/core/json.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zulEngine/source/core/parser.h"

namespace
{
// The next token past white space and line-break tokens; false at the end.
bool NextSkippingBreaks(zulLexer* lexer)
{
    for (;;)
    {
        if (!lexer->ReadToken())
            return false;
        i32 t = lexer->GetTokenType();
        if (t != TT_WHITESPACE && t != TT_LINEBREAK)
            return true;
    }
}

bool IsWord(zulLexer* lexer, const char* word)
{
    return lexer->GetTokenType() == TT_IDENTIFIER && std::strcmp(lexer->GetToken(), word) == 0;
}

// Objects and arrays nest by recursion: a text nesting deeper than any
// real file would run the stack out, so it is refused instead.
constexpr int kMaxNesting = 200;
// Per thread, because each thread recurses on its own stack. Objects and arrays share the count:
// 100 arrays inside 100 objects reach the limit, and one more level is refused.
thread_local int t_nesting = 0;

struct NestingGuard
{
    explicit NestingGuard(zulLexer* lexer)
    {
        if (++t_nesting > kMaxNesting)
        {
            // Taken back by hand: a constructor left by Error's exception gets no destructor call.
            --t_nesting;
            lexer->GetParser()->Error("JSON nests deeper than %d levels", kMaxNesting);
        }
    }
    ~NestingGuard() { --t_nesting; }
};

[[noreturn]] void Expected(zulLexer* lexer, const char* what, i32 type)
{
    lexer->GetParser()->Error("Expected %s, but found: %s (%i : %i)", what, lexer->GetToken(),
                              lexer->GetTokenType(), type);
}
} // namespace

void zulJSONObject::Add(const char* key, const zulSharedPtr<zulJSONValue>& value)
{
    m_members.Add(zulStr(key), value);
}

bool zulJSONObject::Find(const char* key, zulSharedPtr<zulJSONValue>* out) const
{
    return m_members.Find(key, *out);
}

void zulJSONObject::Parse(zulLexer* lexer, bool expectBrace)
{
    NestingGuard nesting(lexer);
    if (expectBrace)
    {
        // The result can be ignored: at the end of the text the type is TT_END, which fails the
        // brace check.
        NextSkippingBreaks(lexer);
        if (lexer->GetTokenType() != TT_LBRACE)
            Expected(lexer, "{", TT_LBRACE);
    }
    // The first pass sees '{', which is no string, and just reads on. Commas and stray tokens
    // between members are passed over the same way.
    while (lexer->GetTokenType() != TT_RBRACE)
    {
        if (lexer->GetTokenType() == TT_END || lexer->AtEnd())
            break;
        if (lexer->GetTokenType() == TT_STRING)
        {
            // Copied, since the next read overwrites the token buffer.
            zulStr key(lexer->GetToken());
            NextSkippingBreaks(lexer);
            if (lexer->GetTokenType() != TT_COLON)
                Expected(lexer, "a colon", TT_COLON);
            NextSkippingBreaks(lexer);
            zulSharedPtr<zulJSONValue> value;
            switch (lexer->GetTokenType())
            {
                case TT_NUMBER:
                    value = zulSharedPtr<zulJSONValue>(
                        new zulJSONValueNumber(std::strtod(lexer->GetToken(), nullptr)));
                    break;
                case TT_STRING:
                    value = zulSharedPtr<zulJSONValue>(new zulJSONValueString(lexer->GetToken()));
                    break;
                case TT_LBRACE:
                {
                    zulSharedPtr<zulJSONObject> child(new zulJSONObject);
                    // The child goes in before it is filled; the shared pointer lets the stored
                    // value see the members Parse adds. Here value stays empty, so the Add below
                    // does not file it again.
                    Add(key.CStr(), zulSharedPtr<zulJSONValue>(new zulJSONValueObject(child)));
                    child->Parse(lexer, false);
                    break;
                }
                case TT_LBRACKET:
                {
                    zulJSONArray items(64);
                    // Filled first, because the array value takes its items when it is
                    // constructed.
                    ParseArray(lexer, items);
                    value = zulSharedPtr<zulJSONValue>(new zulJSONValueArray(items));
                    break;
                }
                case TT_IDENTIFIER:
                    // The words match by case, so null or True leaves value empty and the member
                    // is not added.
                    if (IsWord(lexer, "true") || IsWord(lexer, "false"))
                        value = zulSharedPtr<zulJSONValue>(new zulJSONValueBool(IsWord(lexer, "true")));
                    break;
                default:
                    break;
            }
            if (value)
                Add(key.CStr(), value);
        }
        // Steps past the value or, after a nested one, past its closing token; without this a
        // child's '}' would end this object too.
        lexer->ReadToken();
    }
}

void zulJSONObject::ParseArray(zulLexer* lexer, zulJSONArray& out)
{
    NestingGuard nesting(lexer);
    bool element = false;
    // The loop ends on this array's own ']': a nested array or object
    // returns with its closing token current, which must not end this one.
    for (;;)
    {
        if (!NextSkippingBreaks(lexer))
            break;
        i32 type = lexer->GetTokenType();
        if (type == TT_RBRACKET)
            break;
        // The ']' is tested before this, so [1,2,] gives two items. [1,,2] fails: the second comma
        // counts as an element, and 2 is not the comma then expected.
        if (element)
        {
            if (type != TT_COMMA)
                Expected(lexer, "a comma", TT_COMMA);
            element = false;
            continue;
        }
        switch (type)
        {
            case TT_NUMBER:
                out.Add(zulSharedPtr<zulJSONValue>(
                    new zulJSONValueNumber(std::strtod(lexer->GetToken(), nullptr))));
                break;
            case TT_STRING:
                out.Add(zulSharedPtr<zulJSONValue>(new zulJSONValueString(lexer->GetToken())));
                break;
            case TT_LBRACE:
            {
                zulSharedPtr<zulJSONObject> child(new zulJSONObject);
                out.Add(zulSharedPtr<zulJSONValue>(new zulJSONValueObject(child)));
                child->Parse(lexer, false);
                break;
            }
            case TT_LBRACKET:
            {
                zulJSONArray items(64);
                ParseArray(lexer, items);
                out.Add(zulSharedPtr<zulJSONValue>(new zulJSONValueArray(items)));
                break;
            }
            case TT_IDENTIFIER:
                if (IsWord(lexer, "true") || IsWord(lexer, "false"))
                    out.Add(zulSharedPtr<zulJSONValue>(new zulJSONValueBool(IsWord(lexer, "true"))));
                break;
            default:
                break;
        }
        // Set for a dropped element too: [1,null,2] needs both commas and gives two items, so the
        // 2 moves down to index 1.
        element = true;
    }
}

bool zulJSONValueObject::GetObject(zulSharedPtr<zulJSONObject>* out)
{
    *out = m_object;
    return true;
}

bool zulJSONValueNumber::GetNumber(double* out)
{
    *out = m_value;
    return true;
}
bool zulJSONValueNumber::GetBool(bool* out)
{
    *out = m_value != 0.0; // NaN counts as true
    return true;
}
bool zulJSONValueNumber::GetString(zulStr* out)
{
    // "%f" writes at most 317 characters for a finite double (sign, 309 digits, point, six
    // decimals), so the text fits; 1.5 becomes "1.500000".
    char text[512];
    std::snprintf(text, sizeof(text), "%f", m_value);
    *out = text;
    return true;
}

// Text that is no number yields 0 and still answers true; "12abc" gives 12.
bool zulJSONValueString::GetNumber(double* out)
{
    *out = std::atof(m_text.CStr());
    return true;
}
bool zulJSONValueString::GetBool(bool* out)
{
    *out = m_text == "true";
    return true;
}
bool zulJSONValueString::GetString(zulStr* out)
{
    *out = m_text;
    return true;
}

bool zulJSONValueBool::GetNumber(double* out)
{
    *out = m_value ? 1.0 : 0.0;
    return true;
}
bool zulJSONValueBool::GetBool(bool* out)
{
    *out = m_value;
    return true;
}
bool zulJSONValueBool::GetString(zulStr* out)
{
    *out = m_value ? "true" : "false";
    return true;
}

bool zulJSONValueArray::GetArray(zulJSONArray* out)
{
    *out = m_items;
    return true;
}
