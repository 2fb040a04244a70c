// Every script type and Math function used from scripts, on an engine with
// the native registrations and on one with the generic-convention set: the
// same tables must give the same (engine-exact) results on both.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/zulEngine/source/script/scriptTestSupport.h"
#include "zulEngine/source/common/typeMap.h"
#include "zulEngine/source/common/assertHandler.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/math/angle.h"
#include "zulEngine/source/math/plane.h"
#include "zulEngine/source/math/quat.h"
#include "zulEngine/source/math/vector.h"
#include "zulEngine/source/math/zmath.h"
#include "zulEngine/source/math/zrand.h"
#include "zulEngine/source/network/bitDelta.h"
#include "zulEngine/source/script/scriptObjHandle.h"
#include "zulEngine/source/script/scriptString.h"

namespace
{
// CheckFloats compares by bit pattern, so an expected value that is not exact by nature has to be
// computed with the same engine function or the same order of float operations as the script call.
// The body needs its own return statement, since the fixture adds just the signature and braces.
struct FloatCase
{
    const char* body; // of "float r()"
    float expected;
};
// The expected text is an owning string because many rows join temporaries from Vec and Quat,
// which are gone once the table has been built.
struct StrCase
{
    const char* body; // of "zStr r()"
    std::string expected;
};

// Conditions of the asserts that fired, in order. It is shared by the whole process, so SetUp
// empties it, and a test that checks several cases has to empty it between them.
std::vector<std::string> s_asserts;
// Returns normally after noting the condition, so the script runs on after a failed assert. The
// index tests depend on this: they look at the recorded text once the run has finished.
void RecordAssert(const char* condition, const char*, int)
{
    s_asserts.push_back(condition);
}

// Uses the same ToString as V in the script prelude, so both sides are formatted alike. Vector
// results are therefore compared to six decimals and not bit by bit.
std::string Vec(const zulVec3& v)
{
    return v.ToString().CStr();
}
// Has to keep the layout of Q in the script prelude: x, y, z, w with one space between them. The
// %f matches the six decimals that a script string gives an appended float.
std::string Quat(const zulQuat& q)
{
    return zul::FormatTemp("%f %f %f %f", q.x, q.y, q.z, q.w);
}

// Bit-exact, NaN equal to NaN.
bool SameFloat(float a, float b)
{
    // The isnan test comes first because two NaNs may differ in their bits. For other values
    // memcmp is stricter than ==, as it tells 0.0f from -0.0f.
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof(a)) == 0;
}

// A counted reference type, to watch what ref does with references.
struct Counted
{
    // Starts at one because the factory hands its new object to the script engine together with a
    // reference. Starting at zero would make the first release miss the zero check and leak the
    // object.
    int refs = 1;
};
Counted* CountedFactory()
{
    return new Counted();
}
void CountedAddRef(Counted* c)
{
    ++c->refs;
}
void CountedRelease(Counted* c)
{
    // The object is gone once the count reaches zero, so nothing may read c after this.
    if (--c->refs == 0)
        delete c;
}
int CountedRefs(Counted* c)
{
    return c->refs;
}

// Two different numbers, so that a swap of width and height would show in the result.
void PairOf(int& a, int& b)
{
    a = 640;
    b = 480;
}
void MouseAt(int& a, int& b)
{
    a = 12;
    b = 34;
}

// Answers with text that differs from the cvar's default "x", so a script that reads "served"
// proves that the callback was asked and not the stored string.
const char* VirtualValue(zulCvar*, int)
{
    return "served";
}
// Drops what is written; the cvar's value comes from VirtualValue alone.
void VirtualSet(zulCvar*, const char*, bool, bool, int) {}
zulCvar s_virtualCvar("test_virtualscriptcvar", "x", "", CVF_VIRTUAL | CVF_STRING, VirtualValue, VirtualSet);
// The capitals in the name matter: SystemObject asks for it as "TEST_scriptcvar" and must still
// find it.
zulCvar s_plainCvar("test_ScriptCvar", "17", "", CVF_INT);

// The quaternion code wraps the full script prelude (q, helpers) around a
// body so cases stay one line each.
const char* kPrelude = R"(
zStr V(const zVec3 &in v) { zVec3 c(v); return c.ToString(); }
zStr Q(const zQuat &in q) { return "" + q.x + " " + q.y + " " + q.z + " " + q.w; }
)";
} // namespace

// Each TEST_P below runs twice, and the parameter goes straight to TestEngine: false for native
// registrations, true for the generic convention. Every run gets a new script engine, while the
// random seed, assert handler and system queries are process-wide and must be set up and put back
// around it.
class ScriptTypes : public ::testing::TestWithParam<bool>
{
protected:
    // Puts the process-wide state in place before the engine exists, then adds the names that only
    // these tests need. A test can therefore rely on an empty assert list, random seed 0 and an
    // engine without modules from an earlier test.
    void SetUp() override
    {
        zulScriptSys::SetVideoSizeQuery(PairOf);
        zulScriptSys::SetMouseQuery(MouseAt);
        previousAssert = zul::SetAssertHandler(RecordAssert);
        s_asserts.clear();
        // The expected random numbers are those that follow seed 0, so a seed left over from
        // another test would change them.
        zulRand::seed = 0;
        te = new scripttest::TestEngine(GetParam());
        asIScriptEngine* e = te->engine;
        // A reference type is registered with size 0, since scripts hold it by handle and the
        // factory allocates it. The native calling conventions are used here for both parameter
        // values; OBJFIRST passes the object as the first argument of the plain functions above.
        e->RegisterObjectType("Counted", 0, asOBJ_REF);
        e->RegisterObjectBehaviour("Counted", asBEHAVE_FACTORY, "Counted@ f()", asFUNCTION(CountedFactory),
                                   asCALL_CDECL);
        e->RegisterObjectBehaviour("Counted", asBEHAVE_ADDREF, "void f()", asFUNCTION(CountedAddRef),
                                   asCALL_CDECL_OBJFIRST);
        e->RegisterObjectBehaviour("Counted", asBEHAVE_RELEASE, "void f()", asFUNCTION(CountedRelease),
                                   asCALL_CDECL_OBJFIRST);
        e->RegisterObjectMethod("Counted", "int Refs()", asFUNCTION(CountedRefs), asCALL_CDECL_OBJFIRST);
        // The engine keeps the addresses of these two members and copies nothing, so scripts and
        // C++ work on the same objects. Both must outlive the engine, which holds because TearDown
        // deletes it before the fixture's members are destroyed.
        e->RegisterGlobalProperty("zDictMem engineDict", &engineDict);
        e->RegisterGlobalProperty("zBitDelta buf", &buffer);
    }
    // The engine goes first, while the assert handler and the registered members are still in
    // place. After that the hooks are taken out, so that no later test calls into this fixture's
    // functions.
    void TearDown() override
    {
        delete te;
        zul::SetAssertHandler(previousAssert);
        zulScriptSys::SetVideoSizeQuery(nullptr);
        zulScriptSys::SetMouseQuery(nullptr);
    }

    // Wraps the body in r(), builds it behind the prelude, runs it and reads the float from the
    // context. A build or script error is reported as a failure with the engine's message, and NAN
    // is returned so that the caller can go on. Script locals end with each call, but the random
    // seed, buf and engineDict carry over to the next one.
    float EvalFloat(const std::string& body)
    {
        if (!te->Build(std::string(kPrelude) + "float r() {" + body + "}"))
        {
            ADD_FAILURE() << te->messages;
            return NAN;
        }
        if (te->Run("float r()") != asEXECUTION_FINISHED)
        {
            ADD_FAILURE() << "exception: " << te->exception;
            return NAN;
        }
        // The return register holds a result only after the run has finished, which is why the
        // other outcomes leave earlier.
        return te->ctx->GetReturnFloat();
    }
    // Works like EvalFloat for a string result, with an empty string on failure. A row that
    // expects "" still fails in that case, because ADD_FAILURE has already marked the test.
    std::string EvalStr(const std::string& body)
    {
        if (!te->Build(std::string(kPrelude) + "zStr r() {" + body + "}"))
        {
            ADD_FAILURE() << te->messages;
            return "";
        }
        if (te->Run("zStr r()") != asEXECUTION_FINISHED)
        {
            ADD_FAILURE() << "exception: " << te->exception;
            return "";
        }
        // The returned object belongs to the context and lives until the context is used again, so
        // its text is copied out here. Passing the length keeps bytes after an embedded NUL in the
        // comparison.
        const zulStr* s = static_cast<const zulStr*>(te->ctx->GetReturnObject());
        return std::string(s->CStr(), s->Length());
    }
    // Rows run in table order, and some tables need that: successive Rand or ReadByte rows each
    // continue where the row before stopped. A mismatch does not end the loop, and the trace names
    // the body that failed.
    void CheckFloats(const std::vector<FloatCase>& cases)
    {
        for (const FloatCase& c : cases)
        {
            SCOPED_TRACE(c.body);
            const float got = EvalFloat(c.body);
            EXPECT_TRUE(SameFloat(got, c.expected)) << "got " << got << ", expected " << c.expected;
        }
    }
    void CheckStrs(const std::vector<StrCase>& cases)
    {
        for (const StrCase& c : cases)
        {
            SCOPED_TRACE(c.body);
            EXPECT_EQ(EvalStr(c.body), c.expected);
        }
    }

    // Collects what the engine prints and warns, for SystemObject to read back.
    scripttest::ScopedApp capture;
    scripttest::TestEngine* te = nullptr;
    zul::AssertHandler previousAssert = nullptr;
    zulDict engineDict;
    // Read position, contents and error flag last from one script call to the next within a test.
    zulBitDeltaBuffer buffer;
};

// The generator turns the parameter into a readable suffix, so a failure shows at once which
// convention it belongs to.
INSTANTIATE_TEST_SUITE_P(Conventions, ScriptTypes, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "Generic" : "Native"; });

// Appending formats by type: a bool as a word, an int without decimals, a float with six. The
// first row thus joins "abcd", "true", "1", "1.500000" and "false". Case changes touch ASCII
// letters and leave the bytes of é as they are.
TEST_P(ScriptTypes, StringOperators)
{
    CheckStrs({
        {R"(zStr s = "ab"; s += "cd"; s += true; return s + 1 + 1.5f + false;)", "abcdtrue11.500000false"},
        {R"(zStr s = "abc-é"; return s.ToUpper();)", "ABC-é"},
        {R"(zStr s = "AbC-Z"; s.ToLower(); return s;)", "abc-z"},
        {R"(zStr a = "x"; zStr b(a); b += "y"; return a + "|" + b;)", "x|xy"},
        {R"(zStr a = "q"; a = a; return a;)", "q"},
        {R"(zStr a; return a + "" + a;)", ""},
    });
    // Both hashes are rounded to float, so that row compares their leading bits and not the full
    // integer. An empty search text counts as contained, a miss in IndexOf gives -1, and s[1]
    // yields the character code, 98 for 'b'.
    CheckFloats({
        {R"(zStr s = "abc"; return float(s.Hash());)", float(zulStr::Hash("abc"))},
        {R"(return float(zStr("42x").Atoi());)", 42.0f},
        {R"(return zStr("2.5").Atof();)", 2.5f},
        {R"(return zStr("hello").Contains("ell") ? 1 : 0;)", 1.0f},
        {R"(return zStr("hello").Contains("") ? 1 : 0;)", 1.0f},
        {R"(return zStr("hello").Contains("ELL") ? 1 : 0;)", 0.0f},
        {R"(return zStr("Hello").ContainsNoCase("eLL") ? 1 : 0;)", 1.0f},
        {R"(return float(zStr("hello").IndexOf("lo"));)", 3.0f},
        {R"(return float(zStr("hello").IndexOf("xyz"));)", -1.0f},
        {R"(zStr s = "abc"; return float(s[1]);)", 98.0f},
        {R"(return zStr("abc") == zStr("abc") ? 1 : 0;)", 1.0f},
        {R"(return zStr("abc") == "abd" ? 1 : 0;)", 0.0f},
    });
    EXPECT_TRUE(s_asserts.empty());
}

// Tries the first index past "abc" and the one before its start. Both must report the same
// condition, and the expression must still give 0 once the handler has returned.
TEST_P(ScriptTypes, StringIndexOutOfRangeAsserts)
{
    for (const char* index : {"3", "-1"})
    {
        SCOPED_TRACE(index);
        s_asserts.clear();
        EXPECT_EQ(EvalFloat(std::string("zStr s = \"abc\"; return float(s[") + index + "]);"), 0.0f);
        EXPECT_EQ(s_asserts, std::vector<std::string>{"index < length"});
    }
}

TEST_P(ScriptTypes, Vectors)
{
    const zulVec3 a(1, 2, 3), b(4, -5, 6), n(0, 0, 1);
    // Scratch copy for engine methods that change their object. Each row assigns it afresh, and a
    // braced list is evaluated from left to right with every result stored as a float or string,
    // so the rows don't disturb one another or a.
    zulVec3 tmp;
    // Weights pack several results into one float: v[0] + 10 * v[1] + 100 * v[2] is 1 + 20 + 300 =
    // 321, which a mixed-up index would change. Normalizing a zero vector must leave zeros and not
    // NaN, and a vertical vector has yaw 0 and a pitch of plus or minus half pi.
    CheckFloats({
        {"zVec3 v(3, 4, 12); return v.Unit();", zulVec3(3, 4, 12).Unit()},
        {"zVec3 v(3, 4, 12); return v.UnitSq();", 169.0f},
        {"zVec3 v(3, 4, 12); v.Normalize(); return v.z;", (tmp = zulVec3(3, 4, 12)).Normalize().z},
        {"zVec3 v; v.Normalize(); return v.x + v.y + v.z + v.Unit();", 0.0f},
        {"return zVec3(1, 2, 3).Dot(zVec3(4, -5, 6));", a.Dot(b)},
        {"return zVec3(1, 2, 3).DistanceSq(zVec3(4, -5, 6));", a.DistanceSq(b)},
        {"return zVec3(1, 2, 3).Distance(zVec3(4, -5, 6));", a.Distance(b)},
        {"zVec3 v(0, 0, 5); return v.ToYaw();", 0.0f},
        {"zVec3 v(1, 1, 0); return v.ToYaw();", zulVec3(1, 1, 0).ToYaw()},
        {"zVec3 v(0, 0, 5); return v.ToPitch();", 1.5707964f},
        {"zVec3 v(0, 0, -5); return v.ToPitch();", -1.5707964f},
        {"zVec3 v(3, 0, 4); return v.ToPitch();", zulVec3(3, 0, 4).ToPitch()},
        {"zVec3 v(1, 2, 3); return v[0] + 10 * v[1] + 100 * v[2];", 321.0f},
        {"const zVec3 v(1, 2, 3); return v[2];", 3.0f},
        {"zVec3 v; v.x = 1; v.y = 2; v.z = 3; return v.y;", 2.0f},
    });
    // Lerp on a const vector returns a new one and leaves v alone, while on a plain vector it
    // changes v itself; one row covers each. For v = (1, 2, 3) and normal z, Project with 0.5
    // scales z to 1.5, Reflect with 0 removes the normal part, and Reflect with 1 mirrors it to
    // -3. Vector times or divided by vector works component by component.
    CheckStrs({
        {"return V(zVec3(1, 2, 3).Cross(zVec3(4, -5, 6)));", Vec(a.Cross(b))},
        {"zVec3 v(1, 2, 3); v.Clear(); return V(v);", Vec(zulVec3())},
        {"zVec3 v; v.Set(7, 8, 9); return V(v);", Vec(zulVec3(7, 8, 9))},
        {"const zVec3 v(1, 2, 3); zVec3 w = v.Lerp(zVec3(4, -5, 6), 0.25f); return V(v) + \"|\" + V(w);",
         Vec(a) + "|" + Vec((tmp = a).Lerp(b, 0.25f))},
        {"zVec3 v(1, 2, 3); v.Lerp(zVec3(4, -5, 6), 0.25f); return V(v);", Vec((tmp = a).Lerp(b, 0.25f))},
        {"zVec3 v(1, 2, 3); v.Project(zVec3(0, 0, 1), 0.5f); return V(v);", Vec(zulVec3(1, 2, 1.5f))},
        {"zVec3 v(1, 2, 3); v.Reflect(zVec3(0, 0, 1), 0); return V(v);", Vec(zulVec3(1, 2, 0))},
        {"zVec3 v(1, 2, 3); v.Reflect(zVec3(0, 0, 1), 1); return V(v);", Vec(zulVec3(1, 2, -3))},
        {"zVec3 v(1, 2, 3); v.CubicCurve(zVec3(4, -5, 6), 0.3f, zVec3(0, 0, 1)); return V(v);",
         Vec((tmp = a).CubicCurve(b, 0.3f, n))},
        {"zVec3 v(1, 2, 3); v.QuadraticCurve(zVec3(4, -5, 6), 0.3f, zVec3(0, 0, 1), zVec3(2, 2, 2)); return "
         "V(v);",
         Vec((tmp = a).QuadraticCurve(b, 0.3f, n, zulVec3(2, 2, 2)))},
        {"return V(zVec3(1, 2, 3) + zVec3(4, -5, 6));", Vec(a + b)},
        {"zVec3 v(1, 2, 3); v += zVec3(4, -5, 6); return V(v);", Vec(a + b)},
        {"return V(-zVec3(1, 2, 3));", Vec(-a)},
        {"return V(zVec3(1, 2, 3) - zVec3(4, -5, 6));", Vec(a - b)},
        {"zVec3 v(1, 2, 3); v -= zVec3(4, -5, 6); return V(v);", Vec(a - b)},
        {"return V(zVec3(1, 2, 3) * zVec3(4, -5, 6));", Vec(zulVec3(4, -10, 18))},
        {"return V(zVec3(1, 2, 3) * 2.5f);", Vec(a * 2.5f)},
        {"zVec3 v(1, 2, 3); v *= zVec3(4, -5, 6); return V(v);", Vec(zulVec3(4, -10, 18))},
        {"zVec3 v(1, 2, 3); v *= 2.5f; return V(v);", Vec(a * 2.5f)},
        {"return V(zVec3(1, 2, 3) / zVec3(4, -5, 6));", Vec(zulVec3(1.0f / 4, 2.0f / -5, 3.0f / 6))},
        {"return V(zVec3(1, 2, 3) / 3.0f);", Vec(zulVec3(1.0f / 3, 2.0f / 3, 1.0f))},
        {"zVec3 v(1, 2, 3); v /= zVec3(4, -5, 6); return V(v);", Vec(zulVec3(1.0f / 4, 2.0f / -5, 3.0f / 6))},
        {"zVec3 v; v = zVec3(1, 2, 3); zVec3 w(v); w.x = 9; return V(v) + V(w);",
         Vec(a) + Vec(zulVec3(9, 2, 3))},
        {"zVec3 v(1, 2, 3); v[1] = 5; return V(v);", Vec(zulVec3(1, 5, 3))},
        {"return zVec3(1, 2, 3).ToString();", "1.000000 2.000000 3.000000"},
    });
    EXPECT_TRUE(s_asserts.empty());
}

// Only the assert is checked. The value read is left open, unlike for strings, where it must be 0.
TEST_P(ScriptTypes, VectorIndexOutOfRangeAsserts)
{
    EvalFloat("zVec3 v(1, 2, 3); return v[3];");
    EXPECT_EQ(s_asserts, std::vector<std::string>{"index >= 0 && index < 3"});
}

TEST_P(ScriptTypes, RandomizeTakesThreeStepsOfTheSharedSequence)
{
    // The steps written out: first z, then y, then x.
    u64 seed = 0;
    // One step of the generator, mapped to -1 up to just below 1. From seed 0 the new seed is
    // 221297; its parts are 0, 6 and 24689, so a and r are 24695. Then 24695 % 20000 - 10000 is
    // -5305, which gives -0.5305.
    auto next = [&seed]()
    {
        seed = seed * 1664525u + 221297u;
        const u64 a = (seed >> 31) + ((seed >> 15) & 0x7FFF) + (seed & 0x7FFF);
        const int r = int((a + (a >> 15)) & 0x7FFF);
        return float(r % 20000 - 10000) * 0.0001f;
    };
    // Declarators in one declaration are initialised in order, so z surely gets the first draw.
    // Calls written as arguments of the zulVec3 constructor would have no fixed order.
    const float z = next(), y = next(), x = next();
    zulVec3 dir(x, y, z);
    dir.Normalize();
    const zulVec3 start(1, 2, 3);
    // Moves half of the way from the start vector to the random unit direction, which is what the
    // factor 0.5 asks of Randomize.
    const zulVec3 expected(start.x + (dir.x - start.x) * 0.5f, start.y + (dir.y - start.y) * 0.5f,
                           start.z + (dir.z - start.z) * 0.5f);
    zulRand::seed = 0;
    EXPECT_EQ(EvalStr("zVec3 v(1, 2, 3); v.Randomize(0.5f); return V(v);"), Vec(expected));
    // Equal seeds prove that the script call took three steps, no more and no fewer, so later
    // draws stay in line.
    EXPECT_EQ(zulRand::seed, seed);
}

TEST_P(ScriptTypes, Quaternions)
{
    const zulQuat qa(0.1f, 0.2f, 0.3f, 0.9f), qb(-0.4f, 0.5f, 0.1f, 0.7f);
    const zulVec3 v(1, 2, 3);
    // Sine and cosine of half the angle, for the rows that rotate by 1 radian.
    const float s = std::sin(0.5f), c = std::cos(0.5f);
    // Four numbers mean an angle and an axis, three mean rotations about x, y and z. An angle of 0
    // gives the identity whatever the axis is, and the axis is not normalised: length 2 doubles
    // the sine part to 2 * s. The Normalize row has squared length 9 + 16 = 25 and uses the
    // engine's InvSqrt, so any rounding of that function is the same on both sides.
    CheckStrs({
        {"zQuat q; return Q(q);", Quat(zulQuat(0, 0, 0, 1))},
        {"zQuat q(0, 1, 2, 3); return Q(q);", Quat(zulQuat(0, 0, 0, 1))},
        {"zQuat q(0, 0, 0, 0); return Q(q) + V(zVec3(1, 2, 3) * q);", Quat(zulQuat()) + Vec(v)},
        {"zQuat q(0, 7, 8, 9); return V(zVec3(1, 2, 3) * q);", Vec(v)},
        {"zQuat q(1, 0, 0, 2); return Q(q);", Quat(zulQuat(0, 0, 2 * s, c))},
        {"zVec3 axis(0, 0, 2); zQuat q(1, axis); return Q(q);", Quat(zulQuat(0, 0, 2 * s, c))},
        {"zQuat q(0, 0, 1); return Q(q);", Quat(zulQuat(0, 0, s, c))},
        {"zQuat q(1, 0, 0); return Q(q);", Quat(zulQuat(s, 0, 0, c))},
        {"zQuat q(0, 0, 0); zQuat p(q); return Q(p);", Quat(zulQuat(0, 0, 0, 1))},
        {"zQuat q; q.x = 0; q.y = 0; q.z = 3; q.w = 4; q.Normalize(); return Q(q);",
         Quat(zulQuat(0, 0, 3 * zulMath::InvSqrt(25), 4 * zulMath::InvSqrt(25)))},
        {"zQuat a; a.x = 0.1f; a.y = 0.2f; a.z = 0.3f; a.w = 0.9f; zQuat b; b.x = -0.4f; b.y = 0.5f; b.z = "
         "0.1f; "
         "b.w = 0.7f; return Q(a + b) + Q(a - b) + Q(a * b);",
         Quat(qa + qb) + Quat(qa - qb) + Quat(qa * qb)},
        {"zQuat a; a.x = 0.1f; a.y = 0.2f; a.z = 0.3f; a.w = 0.9f; zQuat b; b = a; return Q(b);", Quat(qa)},
        {"zQuat a; a.x = 0.1f; a.y = 0.2f; a.z = 0.3f; a.w = 0.9f; return V(zVec3(1, 2, 3) * a);",
         Vec(v * qa)},
        {"zQuat a; a.x = 0.1f; a.y = 0.2f; a.z = 0.3f; a.w = 0.9f; zVec3 w(1, 2, 3); w *= a; return V(w);",
         Vec(v * qa)},
        {"return Q(zVec3(1, 2, 3).ToQuaternion()) + Q(zVec3(1, 2, 3).ToQuat());",
         Quat(v.ToQuaternion()) + Quat(v.ToQuat())},
    });
    // A * B in script is B (x) A in Hamilton order.
    const zulQuat hamiltonBA(qb.w * qa.x + qb.x * qa.w + qb.y * qa.z - qb.z * qa.y,
                             qb.w * qa.y - qb.x * qa.z + qb.y * qa.w + qb.z * qa.x,
                             qb.w * qa.z + qb.x * qa.y - qb.y * qa.x + qb.z * qa.w,
                             qb.w * qa.w - qb.x * qa.x - qb.y * qa.y - qb.z * qa.z);
    // The order shows in the vector part: here x is 0.07 - 0.36 + 0.15 - 0.02 = -0.16, while the
    // opposite order would give -0.42. The w part, 0.54, is the same either way.
    EXPECT_EQ(Quat(qa * qb), Quat(hamiltonBA));
}

TEST_P(ScriptTypes, Angles)
{
    const zulAngle a(2.5f), b(-2.0f);
    // Results are wrapped by a full turn into the range of plus or minus pi: 3 + 1 = 4 becomes
    // about -2.2832, and 2.5 - (-2) = 4.5 becomes about -1.7832. Wrapping by repeated subtraction
    // could not work for 1e30, where taking away 2 pi leaves the float unchanged, nor for
    // infinity.
    CheckFloats({
        {"zAngle a; return a;", 0.0f},
        {"zAngle a(4.0f); return a;", 4.0f - 6.2831855f},
        {"zAngle a(3.0f); zAngle b = a + 1.0f; return b;", 4.0f - 6.2831855f},
        {"zAngle a(3.0f); a += 1.0f; return a;", 4.0f - 6.2831855f},
        {"zAngle a(-3.0f); return a - 1.0f;", -4.0f + 6.2831855f},
        {"zAngle a(-3.0f); a -= 1.0f; return a;", -4.0f + 6.2831855f},
        {"zAngle a(2.5f); zAngle b(-2.0f); return a + b;", float(a + b)},
        {"zAngle a(2.5f); zAngle b(-2.0f); a += b; return a;", float(a + b)},
        {"zAngle a(2.5f); zAngle b(-2.0f); return a - b;", float(a - b)},
        {"zAngle a(2.5f); zAngle b(-2.0f); a -= b; return a;", float(a - b)},
        {"zAngle a(2.5f); return a.Diff(-2.0f);", a.Diff(-2.0f)},
        {"zAngle a(2.5f); zAngle b(-2.0f); return a.Diff(b);", a.Diff(b)},
        {"zAngle a(2.5f); return a.Interpolate(-2.0f, 0.5f);", a.Interpolate(-2.0f, 0.5f)},
        {"zAngle a; a = 7.0f; return a;", zulAngle(7.0f).angle},
        {"zAngle a(2.5f); zAngle b; b = a; return b;", 2.5f},
        {"zAngle a(2.5f); return -a;", -2.5f},
        {"zAngle a(2.5f); float f = a; return f * 2;", 5.0f},
        // Infinite and huge values come back without hanging.
        {"zAngle a(Math::Log(0)); return a;", -INFINITY},
        {"zAngle a(1e30f); return (a >= -3.1415927f && a <= 3.1415927f) ? 1 : 0;", 1.0f},
        {"zAngle a(Math::Log(-1)); return a;", NAN},
    });
}

TEST_P(ScriptTypes, Planes)
{
    const zulPlane p(0.6f, 0.8f, 0, -2);
    // Distance is the normal's dot product with the point plus the fourth number. Three points in
    // the plane z = 2 give normal (0, 0, 1) and -2 at the origin; three points on one line give a
    // zero normal. The normal-and-point form keeps the normal's length, so (0, 0, 2) through (1,
    // 1, 1) also gives -2. Writing through q.Normal() changes q and not the plane it was copied
    // from.
    CheckStrs({
        {"zPlane p; return V(p.Normal()) + p.Distance(zVec3(1, 1, 1));", Vec(zulVec3()) + "0.000000"},
        {"zPlane p(zVec3(0, 0, 2), zVec3(1, 0, 2), zVec3(1, 1, 2)); return V(p.Normal()) + "
         "p.Distance(zVec3());",
         Vec(zulVec3(0, 0, 1)) + "-2.000000"},
        {"zPlane p(zVec3(0, 0, 0), zVec3(0, 0, 3), zVec3(0, 0, 6)); return V(p.Normal()) + "
         "p.Distance(zVec3());",
         Vec(zulVec3(0, 0, 0)) + "0.000000"},
        {"zPlane p(zVec3(0, 0, 2), zVec3(1, 1, 1)); return V(p.Normal()) + p.Distance(zVec3());",
         Vec(zulVec3(0, 0, 2)) + "-2.000000"},
        {"zPlane p(1, 2, 3, 4); zPlane q(p); q.Normal().x = 5; return V(p.Normal()) + V(q.Normal());",
         Vec(zulVec3(1, 2, 3)) + Vec(zulVec3(5, 2, 3))},
    });
    // Dot with another plane leaves both fourth numbers out, so the 9 has no effect. For the plane
    // z = 2 the three points lie at distances 1, -1 and 0, which must come back as side 0,
    // PSIDE_BACK and PSIDE_ON.
    CheckFloats({
        {"zPlane p(0.6f, 0.8f, 0, -2); return p.Dot(zVec3(1, 2, 3));", p.Dot(zulVec3(1, 2, 3))},
        {"zPlane p(0.6f, 0.8f, 0, -2); zPlane q(1, 1, 1, 9); return p.Dot(q);", 0.6f + 0.8f},
        {"zPlane p(0.6f, 0.8f, 0, -2); return p.Distance(zVec3(1, 2, 3));", p.Distance(zulVec3(1, 2, 3))},
        {"zPlane p(0.6f, 0.8f, 0, -2); return p.ToYaw();", std::atan2(0.6f, 0.8f)},
        {"zPlane p(0, 0, 1, 0); return p.ToYaw();", 0.0f},
        {"zPlane p(0, -1, 0, 0); return p.IsFacing(0) ? 1 : 0;", 1.0f},
        {"zPlane p(0, 1, 0, 0); return p.IsFacing(0) ? 1 : 0;", 0.0f},
        {"zPlane p(0, 0, 1, -2); return float(p.PointOnSide(zVec3(0, 0, 3)));", 0.0f},
        {"zPlane p(0, 0, 1, -2); return p.PointOnSide(zVec3(0, 0, 1)) == PSIDE_BACK ? 1 : 0;", 1.0f},
        {"zPlane p(0, 0, 1, -2); return p.PointOnSide(zVec3(5, 5, 2)) == PSIDE_ON ? 1 : 0;", 1.0f},
    });
}

TEST_P(ScriptTypes, MathFunctions)
{
    // A factor of 10 lets one row check two results: Ceil(1.2) + 10 * Floor(1.8) is 2 + 10 = 12.
    // IncMax moves toward its limit from either side and stops there, so 9 by 5 ends at 10, and 10
    // by 3 toward 0 gives 7. SmoothStep stays at 1 beyond its upper edge, hence 0.5 + 10 = 10.5.
    CheckFloats({
        {"return Math::Sin(0.5f);", zulMath::Sin(0.5f)},
        {"return Math::Cos(0.5f);", zulMath::Cos(0.5f)},
        {"return Math::Tan(0.5f);", zulMath::Tan(0.5f)},
        {"return Math::ATan2(1, 2);", std::atan2(1.0f, 2.0f)},
        {"return Math::Fabs(-2.5f);", 2.5f},
        {"return Math::ACos(0.3f);", zulMath::ACos(0.3f)},
        {"return Math::Sqrt(2);", 2.0f * zulMath::InvSqrt(2.0f)},
        {"return Math::Sqrt(0);", 0.0f},
        {"return float(Math::Abs(-7));", 7.0f},
        {"return Math::Ceil(1.2f) + 10 * Math::Floor(1.8f);", 12.0f},
        {"return Math::Log(2);", std::log(2.0f)},
        {"return Math::Pow(2, 10);", 1024.0f},
        {"return Math::Deg2Rad(90);", 90.0f * 0.017453292f},
        {"return Math::Rad2Deg(1);", 57.295776f},
        {"return Math::InvSqrt(4);", zulMath::InvSqrt(4.0f)},
        {"return Math::IncMax(9, 5, 10);", 10.0f},
        {"return Math::IncMax(10, 5, 10);", 10.0f},
        {"return Math::IncMax(10, 3, 0);", 7.0f},
        {"return Math::NLerp(10, 0.5f, 0);", 5.0f},
        {"return Math::NLerp(0, 0.5f, 10);", 5.0f},
        {"return Math::NLerp(0.1f, 1, 0.7f);", 0.7f},
        {"return Math::Accelerate(-3, -1, 3);", -3.0f},
        {"return Math::Accelerate(2, -1, 10);", 0.5f},
        {"return Math::Accelerate(9.5f, 1, 10);", 10.0f},
        {"return Math::Lerp(2, 4, 0.25f);", 2.5f},
        {"return Math::CosTween(0) + 10 * Math::CosTween(1);", 10.0f},
        {"return Math::CosArc(0.5f);", 1.0f},
        {"return Math::SmoothStep(0, 2, 1) + 10 * Math::SmoothStep(0, 2, 5);", 10.5f},
        {"return Math::HermiteBlend(1, 1, 0.5f);", 0.5f},
        {"return Math::Min(2, -3) + 10 * Math::Max(2, -3);", 17.0f},
        {"return Math::pi;", 3.14159274f},
        {"return Math::vecZero.x + Math::vecZero.y + Math::vecZero.z;", 0.0f},
        {"float x = 5; x = Math::ClampValue(x, 0, 1); return x;", 1.0f},
        {"return Math::ClampValue(-5, 0, 1) + 10 * Math::ClampValue(0.5f, 0, 1);", 5.0f},
        // The &out form starts from a fresh value, not from the caller's: an
        // x already inside the range still comes back as the lower bound.
        {"float x = 2.5f; Math::Clamp(x, 2, 3); return x;", 2.0f},
    });
}

TEST_P(ScriptTypes, ConstantsCannotBeAssigned)
{
    // Both bodies must be refused by the compiler, so a failed build is the wanted result and
    // nothing is run.
    for (const char* code : {"void f() { Math::pi = 3; }", "void f() { Math::vecZero.x = 1; }"})
    {
        SCOPED_TRACE(code);
        EXPECT_FALSE(te->Build(code));
    }
    EXPECT_EQ(zulMath::PI, 3.14159274f);
    EXPECT_EQ(vecZero, zulVec3(0, 0, 0));
}

TEST_P(ScriptTypes, RandomFunctionsShareOneSequence)
{
    // No seed is set between the rows: each one is a separate script run and still continues the
    // sequence from seed 0.
    CheckFloats({
        {"return float(Math::Rand());", 24695.0f},
        {"return float(Math::Rand());", 21539.0f},
        {"return float(Math::Rand());", 17464.0f},
        {"return float(Math::Rand());", 31493.0f},
    });
    zulRand::seed = 0;
    EXPECT_EQ(EvalFloat("return float(Math::RandByte());"), 57.0f);

    // RandMax(0) takes no step; every other draw takes exactly one.
    struct Draw
    {
        const char* expr;
        // Makes the same draw directly in C++, so the expected value needs no literal.
        std::function<float()> engine;
    } draws[] = {
        {"float(Math::RandMax(0))", [] { return float(zulRand::RandMax(0)); }},
        {"float(Math::RandMax(7))", [] { return float(zulRand::RandMax(7)); }},
        {"Math::RandFloat()", [] { return zulRand::RandFloat(); }},
        {"Math::RandCFloat()", [] { return zulRand::RandCFloat(); }},
        {"Math::RandRange(2, 5)", [] { return zulRand::RandRange(2, 5); }},
        {"float(Math::RandByte())", [] { return float(zulRand::RandByte()); }},
    };
    for (const Draw& d : draws)
    {
        SCOPED_TRACE(d.expr);
        const u64 start = 12345;
        // The seed is put back to the same start before each side draws. Then both the value and
        // the seed left behind can be compared, and the latter shows a draw that takes too many or
        // too few steps.
        zulRand::seed = start;
        const float expected = d.engine();
        const u64 after = zulRand::seed;
        zulRand::seed = start;
        EXPECT_TRUE(SameFloat(EvalFloat(std::string("return ") + d.expr + ";"), expected));
        EXPECT_EQ(zulRand::seed, after);
    }

    // SysRand has its own source: its value can't be predicted here, so just the range is checked,
    // and the shared seed must not move.
    const u64 before = zulRand::seed;
    const float sys = EvalFloat("return float(Math::SysRand());");
    EXPECT_GE(sys, 0.0f);
    EXPECT_LE(sys, 32767.0f);
    EXPECT_EQ(zulRand::seed, before);
}

TEST_P(ScriptTypes, Dictionaries)
{
    // SetValue changes an existing key but doesn't create one; Add does. The getters report
    // whether the key was found and write the given default, or zero, when it was not. The text
    // "3" reads as true for a bool.
    CheckFloats({
        {"zDict d; return d.HasKey(\"a\") ? 1 : 0;", 0.0f},
        {"zDict d; d.SetValue(\"a\", \"1\"); return d.HasKey(\"a\") ? 1 : 0;", 0.0f},
        {"zDict d; d.Add(\"a\", \"1\"); d.SetValue(\"a\", \"2\"); int v; d.GetInt(\"a\", v); return "
         "float(v);",
         2.0f},
        {"zDict d; d.Add(\"f\", \"2.5\"); float v; return d.GetFloat(\"f\", v) ? v : -1.0f;", 2.5f},
        {"zDict d; float v; return d.GetFloat(\"f\", v, 4) ? -1.0f : v;", 4.0f},
        {"zDict d; int v; return d.GetInt(\"x\", v, 7) ? -1.0f : float(v);", 7.0f},
        {"zDict d; d.Add(\"b\", \"3\"); bool v; return (d.GetBool(\"b\", v) && v) ? 1 : 0;", 1.0f},
        {"zDict d; bool v; return (!d.GetBool(\"b\", v, true) && v) ? 1 : 0;", 1.0f},
        {"zDict d; zVec3 v(9, 9, 9); return (!d.GetVector(\"p\", v) && v.UnitSq() == 0) ? 1 : 0;", 1.0f},
        // A fresh dictionary for every declaration, even in a loop.
        {"int n = 0; for (int i = 0; i < 3; i++) { zDict d; if (d.HasKey(\"k\")) n++; d.Add(\"k\", \"v\"); } "
         "return float(n);",
         0.0f},
    });
    // Adding a key again replaces its value, so "b" is read and not "a". A vector text with two
    // numbers is still accepted and leaves z at 0. The handle row shows that h and a are one
    // dictionary.
    CheckStrs({
        {"zDict d; d.Add(\"k\", \"a\"); d.Add(\"k\", \"b\"); zStr s; d.GetString(\"k\", s); d.Empty(); "
         "return s + (d.HasKey(\"k\") ? \"+\" : \"-\");",
         "b-"},
        // An &out argument starts from a fresh value and is copied back, so
        // a miss cannot leave the caller's text as it was.
        {"zDict d; zStr s = \"kept\"; return (d.GetString(\"k\", s) ? \"found\" : \"absent\") + s;",
         "absent"},
        {"zDict d; d.Add(\"p\", \"1 2\"); zVec3 v(9, 9, 9); return (d.GetVector(\"p\", v) ? \"t\" : \"f\") + "
         "V(v);",
         "t" + Vec(zulVec3(1, 2, 0))},
        {"zDict a; zDict@ h = a; h.Add(\"k\", \"v\"); zStr s; a.GetString(\"k\", s); return s;", "v"},
    });
    // Value copies would share or leak the buckets: they are refused.
    EXPECT_FALSE(te->Build("void f() { zDict a; zDict b; b = a; }"));
}

// The C++ side fills the dictionary and scripts can just read it: calling Add on it or declaring a
// zDictMem must not compile. The text "2.5" reads as 2.500000 for a float and as 2 for an int,
// hence the ending "2.5000002".
TEST_P(ScriptTypes, EngineDictionaryIsReadThroughDictMem)
{
    engineDict.Add("speed", "2.5");
    engineDict.Add("name", "probe");
    CheckStrs({
        {"float f; int i; zStr s; engineDict.GetFloat(\"speed\", f); engineDict.GetInt(\"speed\", i); "
         "engineDict.GetString(\"name\", s); return s + f + i;",
         "probe2.5000002"},
    });
    EXPECT_FALSE(te->Build("void f() { engineDict.Add(\"a\", \"b\"); }"));
    EXPECT_FALSE(te->Build("void f() { zDictMem d; }"));
}

TEST_P(ScriptTypes, SystemObject)
{
    // The two numbers are joined as integers before the conversion. 640 + 4800000 = 4800640 is
    // below 2^24, so a float holds it without rounding.
    CheckFloats({
        {"return float(Sys.VideoWidth() + 10000 * Sys.VideoHeight());", float(640 + 10000 * 480)},
        {"return float(Sys.Mouse_X() + 100 * Sys.Mouse_Y());", float(12 + 100 * 34)},
    });
    // The lookup ignores case, and a miss returns false and leaves an empty string in place of
    // "old".
    CheckStrs({
        {"zStr s = \"old\"; return (Sys.GetCvarValue(\"TEST_scriptcvar\", s) ? \"t\" : \"f\") + s;", "t17"},
        {"zStr s = \"old\"; return (Sys.GetCvarValue(\"test_nosuchcvar\", s) ? \"t\" : \"f\") + s;", "f"},
        {"zStr s; Sys.GetCvarValue(\"test_virtualscriptcvar\", s); return s;", "served"},
    });
    // Text captured earlier would be part of the comparison below, which is against the whole
    // output.
    capture.app.printed.clear();
    capture.app.warnings.clear();
    // The percent signs must come out unchanged, which shows that the text is not taken as a
    // format. Print adds a newline and Warning does not.
    EvalFloat("Sys.Print(\"100%s done\"); Sys.Warning(\"50%d\"); return 0;");
    EXPECT_EQ(capture.app.printed, "100%s done\n");
    EXPECT_EQ(capture.app.warnings, "50%d");
}

TEST_P(ScriptTypes, BitDeltaBuffer)
{
    EvalFloat("buf.WriteByte(7); buf.WriteByte(200); return buf.WriteByte(255) ? 1 : 0;");
    EXPECT_EQ(buffer.Length(), 3u);
    // Reading and writing share one position, which stands behind the third byte after the writes.
    buffer.SetPosition(0);
    // The left read comes first: 7 + 1000 * 200 = 200007. The third byte is 255, and the read
    // after it finds no data, gives 0 and sets the error flag.
    CheckFloats({
        {"return float(buf.ReadByte() + 1000 * buf.ReadByte());", float(7 + 1000 * 200)},
        {"return float(buf.ReadByte());", 255.0f},
        {"return float(buf.ReadByte());", 0.0f},
    });
    EXPECT_TRUE(buffer.HasError());
    // The flag stays set, also once there is data again.
    buffer.SetPosition(0);
    // Byte 0 holds 7, so a result of 0 shows that reads give nothing while the flag is set.
    EXPECT_EQ(EvalFloat("return float(buf.ReadByte());"), 0.0f);
}

TEST_P(ScriptTypes, GenericHandles)
{
    // Classes can't be declared inside a function, so this test puts them before r() and builds
    // the code itself without EvalFloat.
    const char* classes = "class A {} class B {} class Base {} class Derived : Base {}\n";
    // In the Derived row r1 and r2 hold the same object under different handle types, so they
    // compare unequal and add 0, while r1 == bh finds the same object and adds 10. In the Counted
    // row the differences are 0, 1 and 0, weighted 1, 10 and 100, which also gives 10.
    const std::vector<FloatCase> cases = {
        {"A@ n = null; ref@ r = n; return (r is null && r == null) ? 1 : 0;", 1.0f},
        {"A a; ref@ r = a; A@ back = cast<A>(r); return back is a ? 1 : 0;", 1.0f},
        {"A a; ref@ r = a; B@ b = cast<B>(r); return b is null ? 1 : 0;", 1.0f},
        {"ref r; A@ a = cast<A>(r); return a is null ? 1 : 0;", 1.0f},
        {"Derived d; Base@ bh = d; ref@ r1 = d; ref@ r2 = bh; return (r1 == r2 ? 1 : 0) + (r1 == bh ? 10 : "
         "0);",
         10.0f},
        {"A a; ref@ r1 = a; ref r2(r1); return (r1 == r2) ? 1 : 0;", 1.0f},
        {"A a; ref@ r = a; @r = null; return r is null ? 1 : 0;", 1.0f},
        // Self and same-object assignments change no count; a copy adds one,
        // its destruction takes exactly that one away.
        {"Counted c; ref@ r = c; int n0 = c.Refs(); @r = r; @r = c; int n1 = c.Refs(); int n2; "
         "{ ref copy(r); n2 = c.Refs(); } int n3 = c.Refs(); "
         "return float((n1 - n0) + 10 * (n2 - n0) + 100 * (n3 - n0));",
         10.0f},
    };
    // A failed build or run ends the test, since the context would then have no valid result to
    // read.
    for (const FloatCase& c : cases)
    {
        SCOPED_TRACE(c.body);
        ASSERT_TRUE(te->Build(std::string(classes) + "float r() {" + c.body + "}")) << te->messages;
        ASSERT_EQ(te->Run("float r()"), asEXECUTION_FINISHED) << te->exception;
        EXPECT_EQ(te->ctx->GetReturnFloat(), c.expected);
    }
}

TEST(ScriptStringFactory, LiteralsAreSharedAndReleased)
{
    scripttest::ScopedApp capture;
    scripttest::TestEngine te(false);
    // The factory is a single object for the whole process, so the test counts references to a
    // text that nothing else here uses.
    zulScriptStringFactory& f = zulScriptStringFactory::Get();
    const char* text = "shared literal of the factory test";
    const std::string code = std::string("zStr f() { return \"") + text + "\"; }";
    ASSERT_TRUE(te.Build(code, "one"));
    ASSERT_TRUE(te.Build(code, "two"));
    // Each module holds one reference to the same cached string.
    EXPECT_EQ(f.RefCount(text), 2);
    // Discarding a module may leave its functions to the garbage collector, so the count is read
    // after a collection. One reference remains while module "two" lives.
    te.engine->DiscardModule("one");
    te.engine->GarbageCollect();
    EXPECT_EQ(f.RefCount(text), 1);
    te.engine->DiscardModule("two");
    te.engine->GarbageCollect();
    EXPECT_EQ(f.RefCount(text), 0);
}

TEST(ScriptStringFactory, EmbeddedNulKeysOnTheLeadingPart)
{
    zulScriptStringFactory& f = zulScriptStringFactory::Get();
    const u64 before = f.Count();
    // Length 8 is "nul", the NUL and "tail". The cache key ends at the NUL, so the second request
    // finds this entry again and also gets its length of 8.
    const void* full = f.GetStringConstant("nul\0tail", 8);
    const void* lead = f.GetStringConstant("nul", 3);
    EXPECT_EQ(full, lead);
    EXPECT_EQ(f.Count(), before + 1);
    EXPECT_EQ(f.RefCount("nul"), 2);

    asUINT length = 0;
    // Zero-filled and larger than the literal, so bytes[3] is a NUL whether or not the copy wrote
    // it.
    char bytes[16] = {};
    EXPECT_EQ(f.GetRawStringData(lead, nullptr, &length), 0);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(f.GetRawStringData(lead, bytes, nullptr), 0);
    // The engine string copies up to the NUL; the length stays that of the literal.
    EXPECT_EQ(std::string(bytes, 4), std::string("nul\0", 4));
    EXPECT_EQ(f.GetRawStringData(nullptr, bytes, &length), -1);

    // Each request took a reference, so two releases are needed before the entry leaves the cache
    // and the count is back at its start.
    EXPECT_EQ(f.ReleaseStringConstant(full), 0);
    EXPECT_EQ(f.ReleaseStringConstant(lead), 0);
    EXPECT_EQ(f.Count(), before);
    // A string that the factory never handed out is also answered with 0.
    zulStr stranger("not cached");
    EXPECT_EQ(f.ReleaseStringConstant(&stranger), 0);
}

TEST(BitDeltaBuffer, GrowsAlignedAndRewritesInPlace)
{
    zulBitDeltaBuffer b;
    // Enough bytes to outgrow a small first block, so the checks below look at a buffer that had
    // to hold 1000 bytes. The cast keeps the low eight bits of i.
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(b.WriteByte(u8(i)));
    EXPECT_EQ(b.Length(), 1000u);
    EXPECT_GE(b.Capacity(), 1000u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.Data()) % 16, 0u);
    // Writing again over what is there keeps the length within the data.
    b.SetPosition(0);
    // 255 - i goes negative from i = 256 on and wraps in the cast: 255 - 998 = -743 is stored as
    // 25, and the next byte as 24.
    for (int i = 0; i < 1000; ++i)
        b.WriteByte(u8(255 - i));
    EXPECT_EQ(b.Length(), 1000u);
    // Leaves two bytes to read, so the third read is the first one past the end and must be the
    // one that sets the error flag.
    b.SetPosition(998);
    EXPECT_EQ(b.ReadByte(), u8(255 - 998));
    EXPECT_EQ(b.ReadByte(), u8(255 - 999));
    EXPECT_FALSE(b.HasError());
    EXPECT_EQ(b.ReadByte(), 0);
    EXPECT_TRUE(b.HasError());
}
