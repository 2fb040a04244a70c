// zulMatrix: a 4 x 4 float matrix, element [r][c] at index 4r + c. Points are
// row vectors multiplied on the left (p' = p * M), the translation sits in
// elements 12..14, and A * B applies A first, then B. The 16 floats go to the
// GPU as they are (the same memory as a column-major matrix for column
// vectors).
//
//   zulMatrix view;                 // identity
//   view.RotateZ(yaw);
//   zulMatrix clip = view * projection;
#pragma once
#include "zulEngine/source/common/ztypes.h"

struct zulQuat;

struct zulMatrix
{
    f32 m[16];

    // The identity.
    zulMatrix();
    explicit zulMatrix(const f32 values[16]);
    // The rotation of the quaternion (row-vector rule).
    explicit zulMatrix(const zulQuat& q);

    f32& operator[](int i) { return m[i]; }
    f32 operator[](int i) const { return m[i]; }

    // In place M = M * R(angle) about the axis, radians.
    void RotateX(f32 angle);
    void RotateY(f32 angle);
    void RotateZ(f32 angle);

    zulMatrix Transpose() const;
    // Without translation the transpose (taken to be a pure rotation);
    // otherwise the inverse of the affine matrix; a singular 3 x 3 part gives
    // an unchanged copy.
    zulMatrix Invert() const;

    // Orthographic projection to the -1..1 cube.
    void SetOrtho(f32 left, f32 right, f32 bottom, f32 top, f32 nearZ, f32 farZ);

    zulMatrix operator*(const zulMatrix& b) const;
};
