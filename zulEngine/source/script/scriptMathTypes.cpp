// zVec3, zQuat, zAngle and zPlane for scripts: the engine's math types as
// plain value types. Where the engine type has the operation it is called
// directly; the small functions here cover the script forms it lacks.
#include <cmath>
#include <new>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/math/angle.h"
#include "zulEngine/source/math/plane.h"
#include "zulEngine/source/math/quat.h"
#include "zulEngine/source/math/vector.h"
#include "zulEngine/source/math/zmath.h"
#include "zulEngine/source/math/zrand.h"
#include "zulEngine/source/script/scriptGeneric.h"
#include "zulEngine/source/script/scriptRegister.h"

namespace
{
// The flags describe the C++ types to the library: plain bytes without a destructor call, a
// constructor and an assignment operator, and float members throughout. Native calls rely on them
// to pick how such a value is passed and returned, so a member of another kind would need
// different flags.
constexpr asDWORD kMathTypeFlags = asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS_CA | asOBJ_APP_CLASS_ALLFLOATS;

// zVec3 -------------------------------------------------------------------
void VecConstruct(zulVec3* self)
{
    // The script library hands a constructor raw memory, so the object is created there with
    // placement new instead of being assigned to. The constructors below all follow this pattern.
    new (self) zulVec3();
}
// Each overload has a name of its own because the registrar takes the function as a template
// argument, and the address of an overloaded name would be ambiguous there.
void VecConstruct3(zulVec3* self, float x, float y, float z)
{
    new (self) zulVec3(x, y, z);
}
void VecCopy(zulVec3* self, const zulVec3& other)
{
    new (self) zulVec3(other);
}
void VecClear(zulVec3* self)
{
    self->Set(0.0f, 0.0f, 0.0f);
}
// The engine's Lerp is a non-const method that returns a reference, so it runs on a local copy and
// *self keeps its value. The result is returned by value, as the copy ends with the call.
zulVec3 VecLerpNew(const zulVec3* self, const zulVec3& other, float t)
{
    zulVec3 r = *self;
    return r.Lerp(other, t);
}
// Takes s times the part of the vector along n away from it; n should have unit length. For (1,
// -1, 0), n = (0, 1, 0) and s = 1, the dot product is -1 and the result is (1, 0, 0), flat in the
// plane.
zulVec3& VecProject(zulVec3* self, const zulVec3& n, float s)
{
    return *self -= n * (self->Dot(n) * s);
}
// Same as VecProject with s + 1 as the factor, so s acts as the bounce. For (1, -1, 0) and n = (0,
// 1, 0), s = 1 gives the mirrored (1, 1, 0), while s = 0 removes the part along n and gives (1, 0,
// 0).
zulVec3& VecReflect(zulVec3* self, const zulVec3& n, float s)
{
    return *self -= n * (self->Dot(n) * (s + 1.0f));
}
// Moves the vector by the fraction f towards a random direction of unit length: f = 0 leaves it in
// place, f = 1 replaces it. The result itself is not normalized, and the shared sequence advances
// by three whatever f is.
zulVec3& VecRandomize(zulVec3* self, float f)
{
    // Three steps of the shared sequence: the first gives z, the last x.
    const f32 z = zulRand::RandCFloat();
    // The draws are separate statements because C++ leaves the evaluation order of function
    // arguments open; drawn inside the constructor call, the same seed could give different
    // vectors on different compilers.
    const f32 y = zulRand::RandCFloat();
    const f32 x = zulRand::RandCFloat();
    zulVec3 dir(x, y, z);
    dir.Normalize();
    self->x += (dir.x - self->x) * f;
    self->y += (dir.y - self->y) * f;
    self->z += (dir.z - self->z) * f;
    return *self;
}
zulVec3 VecAdd(const zulVec3* self, const zulVec3& o)
{
    return *self + o;
}
zulVec3& VecAddAssign(zulVec3* self, const zulVec3& o)
{
    return *self += o;
}
zulVec3 VecNeg(const zulVec3* self)
{
    return -*self;
}
zulVec3 VecSub(const zulVec3* self, const zulVec3& o)
{
    return *self - o;
}
zulVec3& VecSubAssign(zulVec3* self, const zulVec3& o)
{
    return *self -= o;
}
// Component by component, not a dot or cross product: (1, 2, 3) * (4, 5, 6) gives (4, 10, 18).
zulVec3 VecMul(const zulVec3* self, const zulVec3& o)
{
    return zulVec3(self->x * o.x, self->y * o.y, self->z * o.z);
}
zulVec3 VecScale(const zulVec3* self, float s)
{
    return *self * s;
}
zulVec3& VecMulAssign(zulVec3* self, const zulVec3& o)
{
    // The three products are computed before Set is entered, so o may be the same object: v *= v
    // squares each component.
    self->Set(self->x * o.x, self->y * o.y, self->z * o.z);
    return *self;
}
zulVec3& VecScaleAssign(zulVec3* self, float s)
{
    return *self *= s;
}
// Divides component by component without a test for zero: a zero in o gives an infinity, or NaN
// for 0 / 0, in that component alone.
zulVec3 VecDiv(const zulVec3* self, const zulVec3& o)
{
    return zulVec3(self->x / o.x, self->y / o.y, self->z / o.z);
}
zulVec3 VecDivScalar(const zulVec3* self, float s)
{
    return zulVec3(self->x / s, self->y / s, self->z / s);
}
zulVec3& VecDivAssign(zulVec3* self, const zulVec3& o)
{
    // As in VecMulAssign, the quotients are complete before anything is stored, so dividing a
    // vector by itself works on the old values.
    self->Set(self->x / o.x, self->y / o.y, self->z / o.z);
    return *self;
}
zulVec3& VecAssign(zulVec3* self, const zulVec3& o)
{
    return *self = o;
}
// The engine asserts "index >= 0 && index < 3"; an index past INT_MAX turns
// negative here and fails the same way.
float VecIndex(const zulVec3* self, unsigned index)
{
    return (*self)[int(index)];
}
// Returns a reference into the vector, so a script can assign through v[i]; VecIndex is the
// read-only form, which returns a copy of the component for const objects.
float& VecIndexRef(zulVec3* self, unsigned index)
{
    return (*self)[int(index)];
}
float VecDistance(const zulVec3* self, const zulVec3& o)
{
    return self->Distance(o);
}
zulStr VecToString(const zulVec3* self)
{
    return self->ToString();
}
// The vector is the left operand, so scripts write v * q. It is registered together with zQuat,
// not with the other zVec3 operators.
zulVec3 VecTurn(const zulVec3* self, const zulQuat& q)
{
    return *self * q;
}
zulVec3& VecTurnAssign(zulVec3* self, const zulQuat& q)
{
    return *self *= q;
}

// zQuat -------------------------------------------------------------------
void QuatConstruct(zulQuat* self)
{
    new (self) zulQuat();
}
// angle is in radians and is halved, as unit quaternions need. The axis is used as given, so it
// must have unit length for the result to have it too. Half a turn (pi) about (0, 0, 1) gives s =
// 1 and the quaternion (0, 0, 1, 0), apart from rounding.
void QuatAxisAngle(zulQuat* self, float angle, float ax, float ay, float az)
{
    const f32 s = std::sin(angle * 0.5f);
    new (self) zulQuat(ax * s, ay * s, az * s, std::cos(angle * 0.5f));
}
// axis is read, never changed; it lacks const to match the script declaration "zVec3 &in".
void QuatAxisVec(zulQuat* self, float angle, zulVec3& axis)
{
    QuatAxisAngle(self, angle, axis.x, axis.y, axis.z);
}
// The angles are in radians, and each is halved before its sine and cosine are taken. With the
// other two at zero, p turns about x, q about y and r about z: p alone leaves (sp, 0, 0, cp).
void QuatAngles(zulQuat* self, float p, float q, float r)
{
    const f32 sp = std::sin(p * 0.5f), cp = std::cos(p * 0.5f);
    const f32 sq = std::sin(q * 0.5f), cq = std::cos(q * 0.5f);
    const f32 sr = std::sin(r * 0.5f), cr = std::cos(r * 0.5f);
    zulQuat out(cq * sp * cr - sq * cp * sr, sq * cp * cr - cq * sp * sr, cq * cp * sr - sq * sp * cr,
                sq * sp * sr + cq * cp * cr);
    // Scales the result to unit length before it is stored; a length of zero skips the division.
    const f32 len = std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z + out.w * out.w);
    if (len != 0.0f)
        out = zulQuat(out.x / len, out.y / len, out.z / len, out.w / len);
    new (self) zulQuat(out);
}
void QuatCopy(zulQuat* self, const zulQuat& other)
{
    new (self) zulQuat(other);
}
zulQuat& QuatNormalize(zulQuat* self)
{
    // The factor is taken from all four components before the first one changes. For (0, 0, 0, 2)
    // the squared length is 4, the factor about 0.5 and the new w about 1.
    const f32 s =
        zulMath::InvSqrt(self->x * self->x + self->y * self->y + self->z * self->z + self->w * self->w);
    self->x *= s;
    self->y *= s;
    self->z *= s;
    self->w *= s;
    return *self;
}
zulQuat QuatAdd(const zulQuat* self, const zulQuat& o)
{
    return *self + o;
}
zulQuat QuatSub(const zulQuat* self, const zulQuat& o)
{
    return *self - o;
}
zulQuat QuatMul(const zulQuat* self, const zulQuat& o)
{
    return *self * o;
}
zulQuat& QuatAssign(zulQuat* self, const zulQuat& o)
{
    return *self = o;
}

// zAngle ------------------------------------------------------------------
void AngleConstruct(zulAngle* self)
{
    new (self) zulAngle();
}
// Also makes a zAngle from a plain number in scripts; AngleAssignF takes the same route through
// this constructor.
void AngleConstructF(zulAngle* self, float v)
{
    new (self) zulAngle(v);
}
void AngleCopy(zulAngle* self, const zulAngle& o)
{
    new (self) zulAngle(o);
}
// The F forms take a plain float and the A forms another angle. Scripts see them as overloads
// under one name and the argument type selects between them.
float AngleDiffF(const zulAngle* self, float v)
{
    return self->Diff(v);
}
float AngleDiffA(const zulAngle* self, const zulAngle& o)
{
    return self->Diff(o);
}
zulAngle AngleAddF(const zulAngle* self, float v)
{
    return *self + v;
}
zulAngle& AngleAddAssignF(zulAngle* self, float v)
{
    return *self += v;
}
zulAngle AngleSubF(const zulAngle* self, float v)
{
    return *self - v;
}
zulAngle& AngleSubAssignF(zulAngle* self, float v)
{
    return *self -= v;
}
zulAngle AngleAddA(const zulAngle* self, const zulAngle& o)
{
    return *self + o;
}
zulAngle& AngleAddAssignA(zulAngle* self, const zulAngle& o)
{
    return *self += o;
}
zulAngle AngleSubA(const zulAngle* self, const zulAngle& o)
{
    return *self - o;
}
zulAngle& AngleSubAssignA(zulAngle* self, zulAngle& o)
{
    return *self -= o;
}
// The number goes through the zulAngle constructor first, so an assigned value is treated exactly
// like a constructed one.
zulAngle& AngleAssignF(zulAngle* self, float v)
{
    return *self = zulAngle(v);
}
zulAngle& AngleAssignA(zulAngle* self, const zulAngle& o)
{
    return *self = o;
}
zulAngle AngleNeg(const zulAngle* self)
{
    return -*self;
}
// Returns the stored member without conversion. It is registered as the implicit conversion, so
// scripts may use a zAngle where a float is expected.
float AngleToFloat(const zulAngle* self)
{
    return self->angle;
}

// zPlane ------------------------------------------------------------------
void PlaneConstruct(zulPlane* self)
{
    new (self) zulPlane();
}
void PlaneConstruct4(zulPlane* self, float a, float b, float c, float d)
{
    new (self) zulPlane(a, b, c, d);
}
// The order of the points sets the side the normal points to. For (0, 0, 5), (1, 0, 5), (1, 1, 5)
// the edges are (1, 0, 0) and (0, 1, 0), the normal is (0, 0, 1) and the fourth value is -5. The
// reverse order flips both signs.
void PlaneThreePoints(zulPlane* self, const zulVec3& p1, const zulVec3& p2, const zulVec3& p3)
{
    zulVec3 n = (p2 - p1).Cross(p3 - p2);
    // Points on one line, or equal points, give a zero cross product; the division is then skipped
    // and the normal stays zero instead of becoming NaN.
    const f32 len = std::sqrt(n.UnitSq());
    if (len != 0.0f)
        n = zulVec3(n.x / len, n.y / len, n.z / len);
    new (self) zulPlane(n.x, n.y, n.z, -n.Dot(p1));
}
// The fourth value is chosen so that the plane passes through point: normal (0, 0, 1) and point
// (3, 4, 5) give -5. Unlike the three-point form, this one does not normalize, so the caller
// supplies a unit normal.
void PlaneNormalPoint(zulPlane* self, const zulVec3& normal, const zulVec3& point)
{
    new (self) zulPlane(normal.x, normal.y, normal.z, -normal.Dot(point));
}
void PlaneCopy(zulPlane* self, const zulPlane& o)
{
    new (self) zulPlane(o);
}
const zulVec3& PlaneNormalConst(const zulPlane* self)
{
    return self->Normal();
}
// Gives scripts a reference they can write through, which must not outlive the plane. Nothing here
// recomputes d after such a write.
zulVec3& PlaneNormal(zulPlane* self)
{
    return self->Normal();
}
float PlaneDotVec(const zulPlane* self, const zulVec3& v)
{
    return self->Dot(v);
}
// Uses the normals alone; d plays no part. For unit normals it is the cosine between them: 1 for
// the same direction, -1 for opposite ones.
float PlaneDotPlane(const zulPlane* self, const zulPlane& o)
{
    return self->a * o.a + self->b * o.b + self->c * o.c;
}
// Takes the direction (sin angle, cos angle) in x and y, so angle is in radians and 0 looks along
// +y. The plane faces it when its normal points against it or is at right angles: normal (0, -1,
// 0) with angle 0 gives -1, so true.
bool PlaneIsFacing(const zulPlane* self, float angle)
{
    return self->a * std::sin(angle) + self->b * std::cos(angle) <= 0.0f;
}
} // namespace

// Has to run before the quaternion, plane and Math registrations, whose declarations name zVec3.
// zStr must already be known, because ToString returns one.
void RegisterScriptVec3(asIScriptEngine* engine, bool generic)
{
    zulScriptRegistrar r(engine, generic);
    const char* t = "zVec3";
    r.Check(engine->RegisterObjectType(t, sizeof(zulVec3), kMathTypeFlags));
    // Properties are registered by byte offset, so scripts read and write the members directly,
    // with no function call in between.
    r.Check(engine->RegisterObjectProperty(t, "float x", asOFFSET(zulVec3, x)));
    r.Check(engine->RegisterObjectProperty(t, "float y", asOFFSET(zulVec3, y)));
    r.Check(engine->RegisterObjectProperty(t, "float z", asOFFSET(zulVec3, z)));
    r.Behaviour<&VecConstruct>(t, asBEHAVE_CONSTRUCT, "void f()");
    r.Behaviour<&VecConstruct3>(t, asBEHAVE_CONSTRUCT, "void f(float, float, float)");
    r.Behaviour<&VecCopy>(t, asBEHAVE_CONSTRUCT, "void f(const zVec3 &in)");
    r.Method<&zulVec3::Normalize>(t, "zVec3 &Normalize(void)");
    r.Method<&zulVec3::Cross>(t, "zVec3 Cross(const zVec3 &in) const");
    r.Method<&zulVec3::Dot>(t, "float Dot(const zVec3 &in) const");
    r.Method<&zulVec3::Unit>(t, "float Unit(void) const");
    r.Method<&zulVec3::UnitSq>(t, "float UnitSq(void) const");
    r.Method<&zulVec3::DistanceSq>(t, "float DistanceSq(const zVec3 &in) const");
    r.Method<&zulVec3::ToYaw>(t, "float ToYaw(void)");
    r.Method<&zulVec3::ToPitch>(t, "float ToPitch(void)");
    r.ObjFirst<&VecClear>(t, "void Clear(void)");
    r.Method<&zulVec3::Set>(t, "void Set(const float, const float, const float)");
    // Two overloads that differ in const: the const one returns a new vector, the next one changes
    // the object and returns it. Scripts reach the changing form on any vector that is not const.
    r.ObjFirst<&VecLerpNew>(t, "zVec3 Lerp(const zVec3 &in, const float) const");
    r.Method<&zulVec3::Lerp>(t, "zVec3 &Lerp(const zVec3 &in, const float)");
    r.ObjFirst<&VecProject>(t, "zVec3 &Project(const zVec3 &in, const float)");
    r.ObjFirst<&VecReflect>(t, "zVec3 &Reflect(const zVec3 &in, const float)");
    r.ObjFirst<&VecRandomize>(t, "zVec3 &Randomize(const float)");
    r.Method<&zulVec3::CubicCurve>(t, "zVec3 &CubicCurve(const zVec3 &in, const float, const zVec3 &in)");
    r.Method<&zulVec3::QuadraticCurve>(
        t, "zVec3 &QuadraticCurve(const zVec3 &in, const float, const zVec3 &in, const zVec3 &in)");
    r.ObjFirst<&VecAdd>(t, "zVec3 opAdd(const zVec3 &in)");
    r.ObjFirst<&VecAddAssign>(t, "zVec3 &opAddAssign(const zVec3 &in)");
    r.ObjFirst<&VecNeg>(t, "zVec3 opNeg(void)");
    r.ObjFirst<&VecSub>(t, "zVec3 opSub(const zVec3 &in)");
    r.ObjFirst<&VecSubAssign>(t, "zVec3 &opSubAssign(const zVec3 &in)");
    r.ObjFirst<&VecMul>(t, "zVec3 opMul(const zVec3 &in)");
    r.ObjFirst<&VecScale>(t, "zVec3 opMul(const float val)");
    r.ObjFirst<&VecMulAssign>(t, "zVec3 &opMulAssign(const zVec3 &in)");
    r.ObjFirst<&VecScaleAssign>(t, "zVec3 &opMulAssign(const float)");
    r.ObjFirst<&VecDiv>(t, "zVec3 opDiv(const zVec3 &in)");
    r.ObjFirst<&VecDivScalar>(t, "zVec3 opDiv(const float val)");
    r.ObjFirst<&VecDivAssign>(t, "zVec3 &opDivAssign(const zVec3 &in)");
    r.ObjFirst<&VecAssign>(t, "zVec3 &opAssign(const zVec3 &in)");
    r.ObjFirst<&VecIndex>(t, "float opIndex(uint)const");
    r.ObjFirst<&VecIndexRef>(t, "float &opIndex(uint)");
    r.ObjFirstGeneric<&VecDistance>(t, "float Distance(const zVec3 &in) const");
    // Stays generic in both modes, so that Return builds the zulStr in aligned storage and then
    // moves its bytes to the return slot, which may be misaligned for it.
    r.ObjFirstGeneric<&VecToString>(t, "zStr ToString(void)");
}

// Needs zVec3 to be registered, both as an argument type and because methods are added to it here.
void RegisterScriptQuat(asIScriptEngine* engine, bool generic)
{
    zulScriptRegistrar r(engine, generic);
    const char* t = "zQuat";
    r.Check(engine->RegisterObjectType(t, sizeof(zulQuat), kMathTypeFlags));
    r.Check(engine->RegisterObjectProperty(t, "float x", asOFFSET(zulQuat, x)));
    r.Check(engine->RegisterObjectProperty(t, "float y", asOFFSET(zulQuat, y)));
    r.Check(engine->RegisterObjectProperty(t, "float z", asOFFSET(zulQuat, z)));
    r.Check(engine->RegisterObjectProperty(t, "float w", asOFFSET(zulQuat, w)));
    r.Behaviour<&QuatConstruct>(t, asBEHAVE_CONSTRUCT, "void f()");
    r.Behaviour<&QuatAxisAngle>(t, asBEHAVE_CONSTRUCT, "void f(float, float, float, float)");
    r.Behaviour<&QuatAxisVec>(t, asBEHAVE_CONSTRUCT, "void f(float, zVec3 &in)");
    r.Behaviour<&QuatAngles>(t, asBEHAVE_CONSTRUCT, "void f(float, float, float)");
    r.Behaviour<&QuatCopy>(t, asBEHAVE_CONSTRUCT, "void f(const zQuat &in)");
    r.ObjFirst<&QuatNormalize>(t, "zQuat &Normalize(void)");
    r.ObjFirst<&QuatAdd>(t, "zQuat opAdd(const zQuat &in)");
    r.ObjFirst<&QuatSub>(t, "zQuat opSub(const zQuat &in)");
    r.ObjFirst<&QuatMul>(t, "zQuat opMul(const zQuat &in)");
    r.ObjFirst<&QuatAssign>(t, "zQuat &opAssign(const zQuat &in)");
    // These zVec3 methods name zQuat in their declarations, so they cannot be registered until
    // that type exists.
    r.ObjFirst<&VecTurn>("zVec3", "zVec3 opMul(const zQuat &in)");
    r.ObjFirst<&VecTurnAssign>("zVec3", "zVec3 &opMulAssign(const zQuat &in)");
    r.Method<&zulVec3::ToQuaternion>("zVec3", "zQuat ToQuaternion(void) const");
    r.Method<&zulVec3::ToQuat>("zVec3", "zQuat ToQuat(void) const");
}

// No property is registered for zAngle: scripts read the number through the implicit conversion
// and change it through the operators.
void RegisterScriptAngle(asIScriptEngine* engine, bool generic)
{
    zulScriptRegistrar r(engine, generic);
    const char* t = "zAngle";
    r.Check(engine->RegisterObjectType(t, sizeof(zulAngle), kMathTypeFlags));
    r.Behaviour<&AngleConstruct>(t, asBEHAVE_CONSTRUCT, "void f()");
    r.Behaviour<&AngleConstructF>(t, asBEHAVE_CONSTRUCT, "void f(float)");
    r.Behaviour<&AngleCopy>(t, asBEHAVE_CONSTRUCT, "void f(const zAngle &in)");
    r.ObjFirst<&AngleDiffF>(t, "float Diff(const float) const");
    r.ObjFirst<&AngleDiffA>(t, "float Diff(const zAngle &in) const");
    r.Method<&zulAngle::Interpolate>(t, "float Interpolate(const float, const float) const");
    r.ObjFirst<&AngleAddF>(t, "zAngle opAdd(const float) const");
    r.ObjFirst<&AngleAddAssignF>(t, "zAngle &opAddAssign(const float)");
    r.ObjFirst<&AngleSubF>(t, "zAngle opSub(const float) const");
    r.ObjFirst<&AngleSubAssignF>(t, "zAngle &opSubAssign(const float)");
    r.ObjFirst<&AngleAddA>(t, "zAngle opAdd(const zAngle &in) const");
    r.ObjFirst<&AngleAddAssignA>(t, "zAngle &opAddAssign(const zAngle &in)");
    r.ObjFirst<&AngleSubA>(t, "zAngle opSub(const zAngle &in) const");
    r.ObjFirst<&AngleSubAssignA>(t, "zAngle &opSubAssign(zAngle &in)");
    r.ObjFirst<&AngleAssignF>(t, "zAngle &opAssign(const float)");
    r.ObjFirst<&AngleAssignA>(t, "zAngle &opAssign(const zAngle &in)");
    r.ObjFirst<&AngleNeg>(t, "zAngle opNeg(void) const");
    r.ObjFirst<&AngleToFloat>(t, "float opImplConv(void)");
}

// Needs zVec3 first. The coefficients are not registered as properties; scripts reach the normal
// through Normal().
void RegisterScriptPlane(asIScriptEngine* engine, bool generic)
{
    zulScriptRegistrar r(engine, generic);
    const char* t = "zPlane";
    r.Check(engine->RegisterObjectType(t, sizeof(zulPlane), kMathTypeFlags));
    r.Behaviour<&PlaneConstruct>(t, asBEHAVE_CONSTRUCT, "void f()");
    r.Behaviour<&PlaneConstruct4>(t, asBEHAVE_CONSTRUCT,
                                  "void f(const float, const float, const float, const float)");
    r.Behaviour<&PlaneThreePoints>(t, asBEHAVE_CONSTRUCT,
                                   "void f(const zVec3&in, const zVec3&in, const zVec3&in)");
    r.Behaviour<&PlaneNormalPoint>(t, asBEHAVE_CONSTRUCT, "void f(const zVec3&in, const zVec3&in)");
    r.Behaviour<&PlaneCopy>(t, asBEHAVE_CONSTRUCT, "void f(const zPlane &in)");
    r.ObjFirst<&PlaneNormalConst>(t, "const zVec3 &Normal(void) const");
    r.ObjFirst<&PlaneNormal>(t, "zVec3 &Normal(void)");
    r.ObjFirst<&PlaneDotVec>(t, "float Dot(const zVec3&in) const");
    r.ObjFirst<&PlaneDotPlane>(t, "float Dot(const zPlane&in) const");
    r.Method<&zulPlane::Distance>(t, "float Distance(const zVec3&in) const");
    r.Method<&zulPlane::ToYaw>(t, "float ToYaw(void) const");
    r.ObjFirst<&PlaneIsFacing>(t, "bool IsFacing(const float) const");
    r.Method<&zulPlane::PointOnSide>(t, "const int PointOnSide(const zVec3&in) const");
    // PointOnSide returns a plain int, so the enum may follow it. The values come from the
    // engine's own constants, which keeps script comparisons in step with the results.
    r.Check(engine->RegisterEnum("EnumPlaneSide"));
    r.Check(engine->RegisterEnumValue("EnumPlaneSide", "PSIDE_FRONT", zulPlane::SIDE_FRONT));
    r.Check(engine->RegisterEnumValue("EnumPlaneSide", "PSIDE_BACK", zulPlane::SIDE_BACK));
    r.Check(engine->RegisterEnumValue("EnumPlaneSide", "PSIDE_ON", zulPlane::SIDE_ON));
}
