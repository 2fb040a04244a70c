// JSON texts (statistics, descriptions) through the JSON reader: a damaged
// text ends in the parser's error, never in a crash.
#include <cstring>

#include "tests/fuzz/support/fuzzTarget.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/core/json.h"
#include "zulEngine/source/core/parser.h"
#include "zulEngine/source/core/taggedMemory.h"

namespace
{
// Asks for the value as each type in turn, whatever it really is, and drops the answers. Arrays
// are walked item by item, so the recursion goes as deep as they nest: for [3, {"x": "y"}] it
// visits the array, the 3 and the object.
void Walk(const zulSharedPtr<zulJSONValue>& value)
{
    double d;
    bool b;
    zulStr s;
    zulJSONArray items;
    zulSharedPtr<zulJSONObject> object;
    value->GetNumber(&d);
    value->GetBool(&b);
    value->GetString(&s);
    if (value->GetArray(&items))
        for (const auto& item : items)
            Walk(item);
    // An object ends the recursion: its member "a" is looked up but not walked.
    if (value->GetObject(&object))
    {
        zulSharedPtr<zulJSONValue> found;
        object->Find("a", &found);
    }
}

void Run(const u8* data, size_t size)
{
    zulParser* parser = zulParser::GetPool().Take();
    parser->SetThrowOnError(true);
    // The extra byte holds the terminator, so empty input still gives a valid empty string.
    char* text = static_cast<char*>(ZUL_MALLOC(size + 1, zulTag_Static));
    std::memcpy(text, data, size);
    text[size] = 0;
    zulLexer* lexer = parser->PushLexer("fuzz.json", text, size);
    zulSharedPtr<zulJSONObject> root(new zulJSONObject);
    try
    {
        root->Parse(lexer, true);
        for (const char* key : {"a", "list", "nested"})
        {
            zulSharedPtr<zulJSONValue> value;
            if (root->Find(key, &value))
                Walk(value);
        }
    }
    catch (const zulException&)
    {
    }
    // Reached after a parse error too, since the catch swallows it, so the parser returns to the
    // pool either way.
    zulParser::ReleaseToPool(parser);
}

void Seeds(zulfuzz::Seeds& out)
{
    out.push_back("{ \"a\": 1.5, \"b\": \"text\", \"c\": true, \"d\": false }");
    out.push_back("{ \"list\": [1, 2, [3, {\"x\": \"y\"}], -4e3] \"nested\": { \"a\": { \"a\": [] } } }");
    out.push_back("{}");
}
} // namespace

ZUL_FUZZ_TARGET(json, Run, Seeds)
