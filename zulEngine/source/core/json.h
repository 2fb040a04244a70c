// A small JSON reader: turns JSON text into a read-only tree of shared
// values, using the engine's lexer. The top level must be an object; commas
// between object members are optional, commas between array elements are
// required. No escapes, no writer.
//
// Usage:
//   zulParser* parser = zulParser::GetPool().Take();
//   parser->SetThrowOnError(true);
//   zulLexer* lex = parser->PushLexer("stats.json", text, length);   // text from tagged memory
//   zulSharedPtr<zulJSONObject> root(new zulJSONObject);
//   root->Parse(lex, true);
//   zulSharedPtr<zulJSONValue> v; double d;
//   if (root->Find("total", &v) && v->GetNumber(&d)) ...
//   zulParser::ReleaseToPool(parser);
#pragma once
#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/common/typeMap.h"
#include "zulEngine/source/common/zstring.h"

class zulLexer;
class zulJSONObject;
class zulJSONValue;

typedef zulArray<zulSharedPtr<zulJSONValue>> zulJSONArray;

enum : i32
{
    JSON_OBJECT = 1,
    JSON_NUMBER = 2,
    JSON_STRING = 3,
    JSON_BOOL = 4,
    JSON_ARRAY = 5
};

class zulJSONValue
{
public:
    explicit zulJSONValue(i32 type) : m_type(type) {}
    virtual ~zulJSONValue() {}
    // Each getter answers true for the kinds that convert and leaves out
    // alone otherwise.
    virtual bool GetNumber(double* out) { return false; }
    virtual bool GetBool(bool* out) { return false; }
    virtual bool GetString(zulStr* out) { return false; }
    virtual bool GetArray(zulJSONArray* out) { return false; }
    virtual bool GetObject(zulSharedPtr<zulJSONObject>* out) { return false; }
    i32 GetType() const { return m_type; }

private:
    i32 m_type;
};

class zulJSONObject
{
public:
    // With expectBrace the next token must be '{'; without it the '{' has
    // been read. Returns with '}' current or at the end of the text.
    void Parse(zulLexer* lexer, bool expectBrace);
    // Called with '[' current; returns with ']' current or at the end.
    void ParseArray(zulLexer* lexer, zulJSONArray& out);

    // The member added last under the key.
    bool Find(const char* key, zulSharedPtr<zulJSONValue>* out) const;
    void Add(const char* key, const zulSharedPtr<zulJSONValue>& value);
    u64 Count() const { return m_members.Count(); }

private:
    zulTMap<zulSharedPtr<zulJSONValue>, zulStr> m_members;
};

class zulJSONValueObject : public zulJSONValue
{
public:
    explicit zulJSONValueObject(const zulSharedPtr<zulJSONObject>& object)
        : zulJSONValue(JSON_OBJECT), m_object(object)
    {
    }
    bool GetObject(zulSharedPtr<zulJSONObject>* out) override;

private:
    zulSharedPtr<zulJSONObject> m_object;
};

class zulJSONValueNumber : public zulJSONValue
{
public:
    explicit zulJSONValueNumber(double value) : zulJSONValue(JSON_NUMBER), m_value(value) {}
    bool GetNumber(double* out) override;
    bool GetBool(bool* out) override;
    bool GetString(zulStr* out) override;

private:
    double m_value;
};

class zulJSONValueString : public zulJSONValue
{
public:
    explicit zulJSONValueString(const char* text) : zulJSONValue(JSON_STRING), m_text(text) {}
    bool GetNumber(double* out) override;
    bool GetBool(bool* out) override;
    bool GetString(zulStr* out) override;

private:
    zulStr m_text;
};

class zulJSONValueBool : public zulJSONValue
{
public:
    explicit zulJSONValueBool(bool value) : zulJSONValue(JSON_BOOL), m_value(value) {}
    bool GetNumber(double* out) override;
    bool GetBool(bool* out) override;
    bool GetString(zulStr* out) override;

private:
    bool m_value;
};

class zulJSONValueArray : public zulJSONValue
{
public:
    explicit zulJSONValueArray(const zulJSONArray& items) : zulJSONValue(JSON_ARRAY), m_items(64)
    {
        m_items = items;
    }
    bool GetArray(zulJSONArray* out) override;

private:
    zulJSONArray m_items;
};
