// zulMatrix: the row-vector convention (translation in 12..14, A * B applies
// A first), the in-place rotations against explicit rotation matrices, the
// orthographic projection and the three cases of Invert.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "zulEngine/source/math/matrix.h"
#include "zulEngine/source/math/vector.h"
#include "zulEngine/source/math/zmath.h"

namespace
{
zulVec3 Transform(const zulVec3& v, const zulMatrix& m)
{
    return zulVec3(v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12], v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13],
                   v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14]);
}

// The values go in row by row, so the last four are the row with the translation. The list must
// hold exactly 16 values, as the count is not checked.
zulMatrix Rows(std::initializer_list<f32> values)
{
    f32 m[16];
    int i = 0;
    for (f32 v : values)
        m[i++] = v;
    return zulMatrix(m);
}

// Only the last row is written; the rest relies on a new matrix being the identity, which the
// first test checks.
zulMatrix Translation(f32 x, f32 y, f32 z)
{
    zulMatrix t;
    t[12] = x;
    t[13] = y;
    t[14] = z;
    return t;
}

// A tolerance of 0 asks for equal values, though 0 and -0 still count as the same.
void ExpectMatrixNear(const zulMatrix& a, const zulMatrix& b, f32 tol)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], b[i], tol) << "element " << i;
}

// Columns 0 to 2 of all four rows are filled, the last row being the translation. Elements 3, 7,
// 11 and 15 keep the 0, 0, 0, 1 of a new matrix, which is what makes the result affine.
zulMatrix RandomAffine(std::mt19937& rng)
{
    std::uniform_real_distribution<f32> u(-2.0f, 2.0f);
    zulMatrix m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            m[4 * r + c] = u(rng);
    m[0] += 3.0f; // keep the 3 x 3 part well away from singular
    m[5] += 3.0f;
    m[10] += 3.0f;
    return m;
}
} // namespace

TEST(ZulMatrix, IdentityTranslationAndProductOrder)
{
    const zulMatrix id;
    // The diagonal is at 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(id[i], (i % 5 == 0) ? 1.0f : 0.0f);

    const zulVec3 p(1, 2, 3);
    const zulVec3 moved = Transform(p, Translation(10, 20, 30));
    EXPECT_EQ(moved, zulVec3(11, 22, 33));

    // Translate, then turn a quarter about z: A * B applies A first.
    zulMatrix turn;
    // With the move first, (1, 0, 0) goes to (2, 0, 0) and the turn takes it to (0, 2, 0). With
    // the turn first it goes to (0, 1, 0) and the move then gives (1, 1, 0), so the two products
    // cannot be mixed up.
    turn.RotateZ(zulMath::HALF_PI);
    const zulVec3 a = Transform(zulVec3(1, 0, 0), Translation(1, 0, 0) * turn);
    EXPECT_NEAR(a.x, 0.0f, 1e-6f);
    EXPECT_NEAR(a.y, 2.0f, 1e-6f);
    const zulVec3 b = Transform(zulVec3(1, 0, 0), turn * Translation(1, 0, 0));
    EXPECT_NEAR(b.x, 1.0f, 1e-6f);
    EXPECT_NEAR(b.y, 1.0f, 1e-6f);

    const zulMatrix m = Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const zulMatrix sq = m * m;
    // 1*1 + 2*5 + 3*9 + 4*13 = 90. Small whole numbers are exact in a float, so plain equality is
    // enough.
    EXPECT_EQ(sq[0], 90.0f);   // row 0 . column 0
    EXPECT_EQ(sq[1], 100.0f);  // row 0 . column 1
    EXPECT_EQ(sq[4], 202.0f);  // row 1 . column 0
    EXPECT_EQ(sq[15], 600.0f); // row 3 . column 3
    ExpectMatrixNear(m * id, m, 0.0f);
    ExpectMatrixNear(id * m, m, 0.0f);
}

TEST(ZulMatrix, RotationsPostMultiplyTheAxisMatrices)
{
    std::mt19937 rng(1);
    // The base has a translation and no symmetry, so a rotation multiplied on the wrong side, or
    // one that skips the last row, gives a different matrix.
    const zulMatrix base = RandomAffine(rng);
    for (f32 angle : {0.3f, -1.2f, 2.9f})
    {
        const f32 c = std::cos(angle), s = std::sin(angle);
        struct Case
        {
            // A member pointer lets one loop run the three rotations against their axis matrices.
            void (zulMatrix::*rotate)(f32);
            zulMatrix axis;
        };
        const Case cases[] = {
            {&zulMatrix::RotateX, Rows({1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1})},
            {&zulMatrix::RotateY, Rows({c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1})},
            {&zulMatrix::RotateZ, Rows({c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        };
        for (const Case& k : cases)
        {
            zulMatrix m = base;
            (m.*k.rotate)(angle);
            ExpectMatrixNear(m, base * k.axis, 1e-5f);
        }
    }
}

TEST(ZulMatrix, OrthoForAPixelSurface)
{
    zulMatrix m;
    m.SetOrtho(0, 640, 480, 0, -1, 1);
    // x runs from -1 at 0 to 1 at 640; y is flipped, from 1 at 0 to -1 at 480. The corner below
    // gives 640 * 2/640 - 1 = 1 and 480 * -2/480 + 1 = -1.
    const zulMatrix expected = Rows({2.0f / 640, 0, 0, 0, 0, -2.0f / 480, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1});
    ExpectMatrixNear(m, expected, 1e-7f);
    const zulVec3 corner = Transform(zulVec3(640, 480, 0), m);
    EXPECT_NEAR(corner.x, 1.0f, 1e-6f);
    EXPECT_NEAR(corner.y, -1.0f, 1e-6f);
}

TEST(ZulMatrix, Invert)
{
    // No translation: the transpose, whatever the 3 x 3 part holds.
    const zulMatrix scaled = Rows({2, 1, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1});
    // The input is scaled and sheared so that its transpose differs from its true inverse: element
    // 0 must come back as 2, not 0.5.
    ExpectMatrixNear(scaled.Invert(), scaled.Transpose(), 0.0f);
    zulMatrix negZero = scaled;
    // Negative zero compares equal to zero, so it must still count as no translation; a check on
    // the bits would take the affine path.
    negZero[12] = -0.0f;
    ExpectMatrixNear(negZero.Invert(), negZero.Transpose(), 0.0f);

    // Affine: the true inverse; elements 3, 7, 11 of the input play no part.
    std::mt19937 rng(2);
    for (int n = 0; n < 20; ++n)
    {
        zulMatrix m = RandomAffine(rng);
        const zulMatrix inv = m.Invert();
        ExpectMatrixNear(m * inv, zulMatrix(), 1e-5f);
        ExpectMatrixNear(inv * m, zulMatrix(), 1e-5f);
        // The inverse was taken before these writes, so an exact match afterwards shows that they
        // do not enter the result.
        m[3] = 5.0f;
        m[11] = -1.0f;
        ExpectMatrixNear(m.Invert(), inv, 0.0f);
    }

    // Singular 3 x 3 part with a translation: an unchanged copy.
    const zulMatrix singular = Rows({1, 2, 3, 0, 2, 4, 6, 0, 0, 1, 1, 0, 7, 8, 9, 1});
    ExpectMatrixNear(singular.Invert(), singular, 0.0f);
}
