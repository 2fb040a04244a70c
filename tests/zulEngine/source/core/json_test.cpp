// JSON reader on the engine lexer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/core/json.h"
#include "zulEngine/source/core/parser.h"
#include "zulEngine/source/core/taggedMemory.h"

namespace
{
// Parses text into a fresh root; the error text of a failed parse, else "".
std::string ParseText(const std::string& text, zulSharedPtr<zulJSONObject>& root)
{
    // Throwing is switched on so that a syntax error arrives as a zulException that can be turned
    // into text.
    zulParser* parser = zulParser::GetPool().Take();
    parser->SetThrowOnError(true);
    // The copy includes the terminating zero, while the length given to the lexer leaves it out.
    char* copy = static_cast<char*>(ZUL_MALLOC(text.size() + 1, zulTag_Static));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    zulLexer* lex = parser->PushLexer("test.json", copy, text.size());
    root = zulSharedPtr<zulJSONObject>(new zulJSONObject);
    std::string error;
    try
    {
        root->Parse(lex, true);
    }
    catch (const zulException& e)
    {
        error = e.GetMessage();
    }
    // Reached after success and after a caught syntax error alike, so the parser goes back to the
    // pool either way.
    zulParser::ReleaseToPool(parser);
    return error;
}

// Gives an empty pointer for an absent key and also for a member whose value is null. Callers that
// dereference the result directly rely on the key being there.
zulSharedPtr<zulJSONValue> Member(const zulSharedPtr<zulJSONObject>& o, const char* key)
{
    zulSharedPtr<zulJSONValue> v;
    o->Find(key, &v);
    return v;
}

// An absent value, a value that is no array and an empty array all give an empty vector. Elements
// without a number are left out, so [null, 4] reads as {4}.
std::vector<double> Numbers(const zulSharedPtr<zulJSONValue>& v)
{
    std::vector<double> out;
    zulJSONArray a;
    if (!v || !v->GetArray(&a))
        return out;
    for (const auto& e : a)
    {
        double d = NAN;
        if (e->GetNumber(&d))
            out.push_back(d);
    }
    return out;
}
} // namespace

TEST(JSON, MembersArraysAndNesting)
{
    zulSharedPtr<zulJSONObject> root;
    // The text is looser than strict JSON on purpose: no comma between "a" and "list", a trailing
    // comma inside the list, and a key given twice.
    ASSERT_EQ(ParseText("{\n \"a\": 1.5 \"list\": [1.5, 2, -3e2,],\n"
                        " \"nested\": {\"inner\": [[1, 2], [3]], \"after\": true},\n"
                        " \"objs\": [{\"k\": \"v\"}, {}],\n"
                        " \"null\": null, \"nulls\": [null, 4],\n"
                        " \"dup\": \"first\", \"dup\": \"second\",\n"
                        " \"empty\": []\n}",
                        root),
              "");
    double d = 0;
    ASSERT_TRUE(Member(root, "a")->GetNumber(&d));
    EXPECT_EQ(d, 1.5);
    // Array numbers keep their fractions, like members do.
    EXPECT_EQ(Numbers(Member(root, "list")), (std::vector<double>{1.5, 2, -300}));

    zulSharedPtr<zulJSONObject> nested;
    ASSERT_TRUE(Member(root, "nested")->GetObject(&nested));
    zulJSONArray inner;
    ASSERT_TRUE(Member(nested, "inner")->GetArray(&inner));
    // The nested arrays' closing brackets do not end the outer array.
    ASSERT_EQ(inner.Length(), 2u);
    EXPECT_EQ(Numbers(inner[0]), (std::vector<double>{1, 2}));
    EXPECT_EQ(Numbers(inner[1]), (std::vector<double>{3}));
    bool b = false;
    ASSERT_TRUE(Member(nested, "after")) << "the member after the nested array was lost";
    EXPECT_TRUE(Member(nested, "after")->GetBool(&b) && b);

    zulJSONArray objs;
    ASSERT_TRUE(Member(root, "objs")->GetArray(&objs));
    ASSERT_EQ(objs.Length(), 2u);
    zulSharedPtr<zulJSONObject> first;
    ASSERT_TRUE(objs[0]->GetObject(&first));
    zulStr s;
    EXPECT_TRUE(Member(first, "k")->GetString(&s) && s == "v");

    // A null member cannot be told from an absent one through Find.
    EXPECT_FALSE(Member(root, "null"));
    EXPECT_EQ(Numbers(Member(root, "nulls")), (std::vector<double>{4}));
    // For a repeated key the later value wins.
    ASSERT_TRUE(Member(root, "dup")->GetString(&s));
    EXPECT_STREQ(s.CStr(), "second");
    EXPECT_TRUE(Numbers(Member(root, "empty")).empty());
    // The empty vector above would also come from an absent key, so the member itself is checked
    // too.
    EXPECT_TRUE(Member(root, "empty"));
}

TEST(JSON, SyntaxErrors)
{
    struct Case
    {
        // The numbers in a message are the type of the token found and the type expected: (15 :
        // 11) is "[" where "{" was due. Commas are required between array elements but not between
        // members, as the last two rows show.
        const char* text;
        const char* error;
    } cases[] = {
        {"", "Expected {, but found:  (26 : 11)"},
        {"[1]", "Expected {, but found: [ (15 : 11)"},
        {"{\"a\" 1}", "Expected a colon, but found: 1 (1 : 4)"},
        {"{\"a\": [1 2]}", "Expected a comma, but found: 2 (1 : 17)"},
        {"{\"a\": 1 \"b\": 2}", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        zulSharedPtr<zulJSONObject> root;
        EXPECT_EQ(ParseText(c.text, root), c.error);
    }
}

TEST(JSON, GettersByKind)
{
    zulSharedPtr<zulJSONObject> root;
    ASSERT_EQ(
        ParseText("{\"n\": 2.5, \"z\": 0, \"s\": \"12abc\", \"t\": \"true\", \"T\": \"TRUE\", \"b\": false}",
                  root),
        "");
    double d = -1;
    bool b = true;
    zulStr s;
    zulJSONArray a;
    zulSharedPtr<zulJSONObject> o;
    auto n = Member(root, "n");
    EXPECT_EQ(n->GetType(), JSON_NUMBER);
    EXPECT_TRUE(n->GetString(&s));
    // Numbers turn into text with six decimals.
    EXPECT_STREQ(s.CStr(), "2.500000");
    EXPECT_TRUE(n->GetBool(&b) && b);
    EXPECT_TRUE(Member(root, "z")->GetBool(&b) && !b);
    EXPECT_FALSE(n->GetArray(&a));
    EXPECT_FALSE(n->GetObject(&o));
    // Text converts by its leading number, so "12abc" gives 12.
    EXPECT_TRUE(Member(root, "s")->GetNumber(&d));
    EXPECT_EQ(d, 12);
    EXPECT_TRUE(Member(root, "s")->GetBool(&b) && !b);
    // Only lower-case "true" reads as true. "TRUE" is still converted, but to false; b holds true
    // at that point, so the getter must really write.
    EXPECT_TRUE(Member(root, "t")->GetBool(&b) && b);
    EXPECT_TRUE(Member(root, "T")->GetBool(&b) && !b);
    auto fb = Member(root, "b");
    EXPECT_EQ(fb->GetType(), JSON_BOOL);
    EXPECT_TRUE(fb->GetNumber(&d));
    EXPECT_EQ(d, 0.0);
    EXPECT_TRUE(fb->GetString(&s));
    EXPECT_STREQ(s.CStr(), "false");
    // Set to an ordinary number so that the NaN check below fails if GetNumber claims success
    // without writing.
    d = 7;
    EXPECT_FALSE(Member(root, "s")->GetArray(&a));
    // Accepts either a refusal or a NaN; only success with an ordinary number fails.
    EXPECT_FALSE(zulJSONValueNumber(NAN).GetNumber(&d) && !std::isnan(d));
    // NaN differs from zero, so it counts as true.
    EXPECT_TRUE(zulJSONValueNumber(NAN).GetBool(&b) && b);
}

// Nesting is recursion: a text nesting deeper than any real file is refused
// before it runs the stack out, and the parser's depth recovers afterwards.
TEST(JSON, DeepNestingIsRefused)
{
    zulSharedPtr<zulJSONObject> root;
    std::string objects;
    // None of the 100000 objects is closed, so the depth error must come before the end of the
    // text is reached.
    for (int i = 0; i < 100000; i++)
        objects += "{\"a\":";
    EXPECT_EQ(ParseText(objects, root), "JSON nests deeper than 200 levels");
    // Arrays count towards the same limit as objects.
    EXPECT_EQ(ParseText("{\"a\":" + std::string(100000, '['), root), "JSON nests deeper than 200 levels");

    // One outer brace plus 150 nested ones makes 151 levels, under the limit of 200, and needs 151
    // closing braces.
    std::string fine = "{";
    for (int i = 0; i < 150; i++)
        fine += "\"a\": {";
    fine += std::string(151, '}');
    EXPECT_EQ(ParseText(fine, root), "");
}
