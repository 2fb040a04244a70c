// zulVec3, zulQuat, zulAngle and zulPlane: the documented special cases, the
// rotation conventions checked against each other (vector times quaternion,
// the quaternion's matrix, the product order), and the index assertion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/assertHandler.h"
#include "zulEngine/source/math/angle.h"
#include "zulEngine/source/math/matrix.h"
#include "zulEngine/source/math/plane.h"
#include "zulEngine/source/math/quat.h"
#include "zulEngine/source/math/vector.h"
#include "zulEngine/source/math/zmath.h"

namespace
{
void ExpectVecNear(const zulVec3& a, const zulVec3& b, f32 tol = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

zulVec3 TimesMatrix(const zulVec3& v, const zulMatrix& m)
{
    return zulVec3(v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12], v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13],
                   v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14]);
}

// The length comes from the exact root, since the fast one may be off by 0.2 %, far more than the
// 1e-5 allowed below. The order in which the four arguments are drawn is up to the compiler, so
// tests must not rely on particular components.
zulQuat RandomUnitQuat(std::mt19937& rng)
{
    std::uniform_real_distribution<f32> u(-1.0f, 1.0f);
    zulQuat q(u(rng), u(rng), u(rng), u(rng));
    const f32 len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return zulQuat(q.x / len, q.y / len, q.z / len, q.w / len);
}

std::string g_assertCondition;
int g_assertCount = 0;
// It returns instead of stopping, so the code that asserted carries on and the index test can see
// what it reads or writes.
void RecordAssert(const char* condition, const char*, int)
{
    g_assertCondition = condition;
    ++g_assertCount;
}
} // namespace

TEST(ZulVec3, BasicAlgebra)
{
    const zulVec3 a(1, 2, 3), b(-4, 5, 0.5f);
    EXPECT_EQ(a.Dot(b), 1 * -4 + 2 * 5 + 3 * 0.5f);
    ExpectVecNear(a.Cross(b), zulVec3(2 * 0.5f - 3 * 5, 3 * -4 - 1 * 0.5f, 1 * 5 - 2 * -4));
    ExpectVecNear(zulVec3(1, 0, 0).Cross(zulVec3(0, 1, 0)), zulVec3(0, 0, 1));
    EXPECT_EQ(a.UnitSq(), 14.0f);
    // The difference is (5, -3, 2.5), so the sum is 40.25, the value whose fast root the distance
    // check expects.
    EXPECT_EQ(a.DistanceSq(b), 25.0f + 9.0f + 6.25f);
    EXPECT_EQ(zulVec3(3, 4, 0).Unit(), zulMath::Sqrt(25.0f)); // the fast root, not the exact 5
    EXPECT_EQ(a.Distance(b), zulMath::Sqrt(40.25f));
    ExpectVecNear(a + b, zulVec3(-3, 7, 3.5f));
    ExpectVecNear(a - b, zulVec3(5, -3, 2.5f));
    ExpectVecNear(a * 2.0f, zulVec3(2, 4, 6));
    zulVec3 c = a;
    // Adding b and taking a away leaves b, so after doubling c must be 2b.
    c += b;
    c -= a;
    c *= 2.0f;
    ExpectVecNear(c, b * 2.0f);
    c.Set(7, 8, 9);
    ExpectVecNear(c, zulVec3(7, 8, 9));

    const zulVec3 neg = -zulVec3(0.0f, 1.0f, -2.0f);
    // The sign bit is read directly because -0 == 0 would pass either way; a negation written as 0
    // - x would give +0 and fail here.
    EXPECT_TRUE(std::signbit(neg.x)) << "unary minus flips the sign bit of zero too";
    EXPECT_EQ(neg.y, -1.0f);
    EXPECT_EQ(neg.z, 2.0f);
    EXPECT_EQ(vecZero, zulVec3(0, 0, 0));
}

TEST(ZulVec3, NormalizeKeepsZeroAndGivesUnitLength)
{
    zulVec3 zero;
    // A zero vector has no direction; it must stay zero and not turn into NaN by a division by its
    // length.
    zero.Normalize();
    EXPECT_EQ(zero, zulVec3(0, 0, 0));
    zulVec3 v(3, -4, 12);
    zulVec3& self = v.Normalize();
    EXPECT_EQ(&self, &v);
    // The length may be off by the error of the fast root, but all components are scaled by the
    // same factor, so their ratio 3 / -4 is held much tighter.
    EXPECT_NEAR(std::sqrt(v.UnitSq()), 1.0f, 2e-3f);
    EXPECT_NEAR(v.x / v.y, -0.75f, 1e-6f);
}

TEST(ZulVec3, YawAndPitch)
{
    struct Case
    {
        zulVec3 v;
        f32 yaw, pitch;
    };
    const f32 hp = zulMath::HALF_PI;
    // Yaw is 0 along +y and grows towards +x; pitch is positive towards +z. The zero vector has no
    // direction, and its fixed answer is yaw 0 and pitch straight down.
    const Case cases[] = {
        {zulVec3(0, 1, 0), 0.0f, 0.0f}, {zulVec3(1, 0, 0), hp, 0.0f},
        {zulVec3(-1, 0, 0), -hp, 0.0f}, {zulVec3(0, -1, 0), zulMath::PI, 0.0f},
        {zulVec3(0, 0, 5), 0.0f, hp},   {zulVec3(0, 0, -5), 0.0f, -hp},
        {zulVec3(0, 0, 0), 0.0f, -hp},  {zulVec3(0, 1, 1), 0.0f, 0.7853982f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.v.ToString().CStr());
        EXPECT_NEAR(c.v.ToYaw(), c.yaw, 1e-6f);
        EXPECT_NEAR(c.v.ToPitch(), c.pitch, 2e-3f);
    }
    // Straight up is given exactly, closer than the loop's tolerance would show. For a plane, yaw
    // depends on the normal alone, so the distance 3 plays no part.
    EXPECT_EQ(zulVec3(0, 0, 5).ToPitch(), hp);
    EXPECT_EQ(zulPlane(1, 0, 0, 3).ToYaw(), zulVec3(1, 0, 0).ToYaw());
}

TEST(ZulVec3, LerpAndCurves)
{
    const zulVec3 p0(0, 0, 0), c1(1, 2, 0), c2(3, 2, 1), end(4, 0, 2);
    zulVec3 v = p0;
    // The vector is both the start point and the result, and is returned by reference. A quarter
    // of the way to (4, 0, 2) is (1, 0, 0.5).
    EXPECT_EQ(&v.Lerp(end, 0.25f), &v);
    ExpectVecNear(v, zulVec3(1, 0, 0.5f));

    struct Case
    {
        f32 t;
        zulVec3 quad, cubic;
    };
    const Case cases[] = {
        {0.0f, p0, p0},
        {1.0f, end, end},
        // Bezier weights at 1/2: (1/4, 1/2, 1/4) and (1/8, 3/8, 3/8, 1/8).
        {0.5f, p0 * 0.25f + c1 * 0.5f + end * 0.25f, p0 * 0.125f + c1 * 0.375f + c2 * 0.375f + end * 0.125f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.t);
        zulVec3 q = p0;
        // CubicCurve takes one control point and is held to the three-weight curve, QuadraticCurve
        // takes two and is held to the four-weight one, so the expected columns must not be
        // swapped to suit the names. At 1/2 they give (1.5, 1, 0.5) and (2, 1.5, 0.625). Each call
        // overwrites its vector, hence a fresh copy of p0 for both.
        q.CubicCurve(end, c.t, c1);
        ExpectVecNear(q, c.quad);
        zulVec3 k = p0;
        k.QuadraticCurve(end, c.t, c1, c2);
        ExpectVecNear(k, c.cubic);
    }
}

TEST(ZulVec3, ToString)
{
    EXPECT_STREQ(zulVec3(1.0f, -2.5f, 0.0f).ToString().CStr(), "1.000000 -2.500000 0.000000");
}

TEST(ZulVec3, IndexAssertsOutsideZeroToTwo)
{
    // The handler is global, so the old one is put back at the end. The checks in between are
    // EXPECT, not ASSERT, because a failing ASSERT would leave the test before that.
    const zul::AssertHandler old = zul::SetAssertHandler(&RecordAssert);
    g_assertCount = 0;
    zulVec3 v(4, 5, 6);
    EXPECT_EQ(v[0], 4.0f);
    EXPECT_EQ(v[1], 5.0f);
    EXPECT_EQ(v[2], 6.0f);
    v[2] = 9.0f;
    EXPECT_EQ(v.z, 9.0f);
    EXPECT_EQ(g_assertCount, 0);

    const zulVec3& cv = v;
    for (int bad : {-1, 3, 1000})
    {
        g_assertCondition.clear();
        // Any index out of range, negative or too large, falls back to element 0, which holds 4.
        EXPECT_EQ(cv[bad], 4.0f) << "a continued assertion reads inside the vector";
        // This is the text of the condition in the index operator, so rewording that condition
        // breaks the check.
        EXPECT_EQ(g_assertCondition, "index >= 0 && index < 3");
    }
    v[7] = 1.0f; // a continued assertion writes inside the vector too
    // The write to index 7 landed in x, turning (4, 5, 9) into (1, 5, 9). The count of 4 is the
    // three bad reads plus this write.
    EXPECT_EQ(v, zulVec3(1, 5, 9));
    EXPECT_EQ(g_assertCount, 4);
    zul::SetAssertHandler(old);
}

TEST(ZulQuat, ProductFollowsRowVectorOrder)
{
    // a * b is the Hamilton product b (x) a, e.g. i * j = j (x) i = -k.
    const zulQuat i(1, 0, 0, 0), j(0, 1, 0, 0);
    const zulQuat r = i * j;
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(r.y, 0.0f);
    EXPECT_EQ(r.z, -1.0f);
    EXPECT_EQ(r.w, 0.0f);
    // Sum and difference work by component: x is 1 + 0.5 - 1 = 0.5 and w is 4 + 0.5 - 1 = 3.5.
    const zulQuat s = zulQuat(1, 2, 3, 4) + zulQuat(0.5f, 0.5f, 0.5f, 0.5f) - zulQuat(1, 1, 1, 1);
    EXPECT_EQ(s.x, 0.5f);
    EXPECT_EQ(s.w, 3.5f);
    const zulQuat def;
    EXPECT_EQ(def.w, 1.0f);
    EXPECT_EQ(quatIdentity.w, 1.0f);
    EXPECT_EQ(quatIdentity.x + quatIdentity.y + quatIdentity.z, 0.0f);

    // The quaternion's matrix turns vectors as vector * quaternion does. With
    // the product and the turn written as they are (scripts see both), turning
    // by a and then by b is turning by b * a, and the matrices compose alike.
    std::mt19937 rng(3);
    for (int n = 0; n < 50; ++n)
    {
        const zulQuat a = RandomUnitQuat(rng), b = RandomUnitQuat(rng);
        const zulVec3 v(std::uniform_real_distribution<f32>(-2, 2)(rng), 0.5f, -1.0f);
        // The factors swap places: a turns first on the left, yet stands second in the product.
        // The tolerance is wider than for a single turn because rounding from two turns adds up.
        ExpectVecNear((v * a) * b, v * (b * a), 1e-4f);
        ExpectVecNear(v * a, TimesMatrix(v, zulMatrix(a)), 1e-5f);
        zulVec3 inPlace = v;
        inPlace *= a;
        ExpectVecNear(inPlace, v * a, 0.0f);
        // Matrices keep the reading order, a first and then b, while the matching quaternion is b
        // * a. Code that moves between the two forms has to swap the factors.
        const zulMatrix product = zulMatrix(a) * zulMatrix(b);
        const zulMatrix combined(b * a);
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(product[k], combined[k], 1e-5f) << k;
    }
}

TEST(ZulVec3, ToQuaternionTurnsReferenceAxisOntoDirection)
{
    // The reference axis is +y. The length of 3 must not matter, and a vector already on the axis
    // gives the exact identity.
    const zulQuat same = zulVec3(0, 3, 0).ToQuaternion();
    EXPECT_EQ(same.x, 0.0f);
    EXPECT_EQ(same.y, 0.0f);
    EXPECT_EQ(same.z, 0.0f);
    EXPECT_EQ(same.w, 1.0f);

    // Opposite vectors have a zero cross product, so no turning axis follows from them; the z axis
    // is the fixed choice.
    const zulQuat back = zulVec3(0, -1, 0).ToQuaternion(); // half turn about z
    EXPECT_NEAR(back.x, 0.0f, 1e-7f);
    EXPECT_NEAR(back.y, 0.0f, 1e-7f);
    EXPECT_NEAR(back.z, 1.0f, 1e-7f);
    EXPECT_NEAR(back.w, 0.0f, 1e-6f);

    std::mt19937 rng(5);
    std::uniform_real_distribution<f32> u(-3.0f, 3.0f);
    for (int n = 0; n < 200; ++n)
    {
        zulVec3 d(u(rng), u(rng), u(rng));
        // The first two rounds use set directions along the axes, one of them not of unit length;
        // the others are random.
        if (n == 0)
            d = zulVec3(1, 0, 0);
        if (n == 1)
            d = zulVec3(0, 0, -2);
        const zulQuat q = d.ToQuat();
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
        const f32 len = std::sqrt(d.UnitSq());
        // The direction is scaled by the exact root so that the tolerance is left for the error in
        // the quaternion.
        ExpectVecNear(zulVec3(0, 1, 0) * q, d * (1.0f / len), 2e-3f);
    }
}

TEST(ZulAngle, WrapDiffAndInterpolate)
{
    // 3 - (-3) = 6 is more than half a turn, so the result is 6 - 2 pi, about -0.283. Interpolate
    // goes the same short way: from 3 a quarter of 0.283 is added, giving 3.0708 and not a value
    // back towards 0.
    EXPECT_NEAR(zulAngle(3.0f).Diff(-3.0f), 6.0f - zulMath::TWO_PI, 1e-6f);
    EXPECT_NEAR(zulAngle(3.0f).Diff(zulAngle(-3.0f)), -0.2831853f, 1e-6f);
    EXPECT_NEAR(zulAngle(-3.0f).Diff(3.0f), 0.2831853f, 1e-6f);
    EXPECT_NEAR(zulAngle(3.0f).Interpolate(-3.0f, 0.25f), 3.0707963f, 1e-5f);
    EXPECT_NEAR(zulAngle(0.5f).Interpolate(1.5f, 0.5f), 1.0f, 1e-6f);
    EXPECT_NEAR(zulAngle(-3.0f).Interpolate(3.0f, 0.25f), -3.0707963f, 1e-5f);

    struct Case
    {
        f32 in, out;
    };
    // Both ends of the range stay as they are, so pi and -pi are not merged. 20 needs three turns
    // taken off and ends near 1.15.
    const Case wraps[] = {
        {0.0f, 0.0f},
        {zulMath::PI, zulMath::PI},
        {-zulMath::PI, -zulMath::PI},
        {4.0f, 4.0f - zulMath::TWO_PI},
        {-4.0f, -4.0f + zulMath::TWO_PI},
        {20.0f, 20.0f - 3 * zulMath::TWO_PI},
    };
    for (const Case& c : wraps)
        EXPECT_NEAR(zulAngle::Wrap(c.in), c.out, 1e-5f) << c.in;
    // Far out, a turn is below the float's spacing: the wrap still ends in range.
    for (f32 huge : {1e9f, -3e20f, 3.4e38f})
    {
        // At 1e9 neighbouring floats are 64 apart, so taking off one turn at a time would leave
        // the value unchanged and never finish.
        const f32 w = zulAngle::Wrap(huge);
        EXPECT_GE(w, -zulMath::PI) << huge;
        EXPECT_LE(w, zulMath::PI) << huge;
    }
    // NaN and infinity have no angle in range; they come back as NaN and infinity, so callers
    // cannot count on the range for them.
    EXPECT_TRUE(std::isnan(zulAngle::Wrap(NAN)));
    EXPECT_TRUE(std::isinf(zulAngle::Wrap(INFINITY)));

    zulAngle a(3.0f);
    // 3 + 1 = 4 passes pi and wraps to about -2.283; taking away -3 then gives about 0.717.
    a += 1.0f;
    EXPECT_NEAR(a, 4.0f - zulMath::TWO_PI, 1e-6f);
    a -= zulAngle(-3.0f);
    EXPECT_GE(f32(a), -zulMath::PI);
    EXPECT_LE(f32(a), zulMath::PI);
    EXPECT_NEAR(-zulAngle(zulMath::PI), -zulMath::PI, 1e-6f);
}

TEST(ZulPlane, SidesDistanceAndSharedNormal)
{
    zulPlane p(0, 0, 1, -2); // z = 2, normal up
    EXPECT_EQ(p.PointOnSide(zulVec3(5, 5, 3)), zulPlane::SIDE_FRONT);
    EXPECT_EQ(p.PointOnSide(zulVec3(5, 5, 1)), zulPlane::SIDE_BACK);
    EXPECT_EQ(p.PointOnSide(zulVec3(-7, 9, 2)), zulPlane::SIDE_ON);
    // The signed distance is the normal times the point plus d: 5 - 2 = 3. Dot leaves d out, so
    // (1, 2, 3) gives its z alone.
    EXPECT_EQ(p.Distance(zulVec3(0, 0, 5)), 3.0f);
    EXPECT_EQ(p.Dot(zulVec3(1, 2, 3)), 3.0f);
    EXPECT_EQ(p.Dot(zulPlane(4, 4, 2, 9).Normal()), 2.0f);

    // Normal() refers to the plane's own a, b and c, so writing through it changes the plane and
    // leaves d alone. The address check below holds only while these three stay first in the type.
    p.Normal() = zulVec3(1, 0, 0);
    EXPECT_EQ(p.a, 1.0f);
    EXPECT_EQ(p.c, 0.0f);
    EXPECT_EQ(p.d, -2.0f);
    EXPECT_EQ(static_cast<const void*>(&p.Normal()), static_cast<const void*>(&p));
    // With a zero normal and distance each point gives 0, so it counts as on the plane.
    const zulPlane zero;
    EXPECT_EQ(zero.PointOnSide(zulVec3(1, 2, 3)), zulPlane::SIDE_ON);
}
