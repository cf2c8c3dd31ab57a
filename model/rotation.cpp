/*
 * Builds rotation matrices from the (roll, pitch, yaw) vector and turns the angles into an axis
 * and an angle. The 3 by 3 forms share one formula, Rotation33FromTrig, so a step can take the
 * sines and cosines once and reuse them. AxisAngleFromAngles composes the angles in the reverse
 * order, Rx Ry Rz, and works from that matrix's trace and its antisymmetric part.
 */
#include "rotation.h"

#include <cmath>

AngleTrig TrigOfAngles(const Vec& angles) {
    const float a = angles(0, 0), b = angles(1, 0), c = angles(2, 0);
    return {std::cos(a), std::sin(a), std::cos(b), std::sin(b), std::cos(c), std::sin(c)};
}

M33 Rotation33FromAngles(const Vec& angles) {
    return Rotation33FromTrig(TrigOfAngles(angles));
}

M33 Rotation33FromTrig(const AngleTrig& t) {
    const float cx = t.cx, sx = t.sx, cy = t.cy, sy = t.sy, cz = t.cz, sz = t.sz;
    M33 r;
    // Each entry is the product Rz(yaw) Ry(pitch) Rx(roll) written out. For example, row 2 is
    // (-sin pitch, cos pitch sin roll, cos pitch cos roll), and its last entry is the Z of the
    // rotated up axis (0, 0, 1).
    r.m[0][0] = cz * cy;
    r.m[0][1] = -sz * cx + cz * sy * sx;
    r.m[0][2] = sz * sx + cz * sy * cx;
    r.m[1][0] = sz * cy;
    r.m[1][1] = cz * cx + sz * sy * sx;
    r.m[1][2] = -cz * sx + sz * sy * cx;
    r.m[2][0] = -sy;
    r.m[2][1] = cy * sx;
    r.m[2][2] = cy * cx;
    return r;
}

Vec RotationFromAngles(const Vec& angles) {
    const M33 r = Rotation33FromAngles(angles);
    // Copies the 3 by 3 form into a Vec, so it can multiply matrix vectors.
    Vec out(3, 3);
    for (unsigned i = 0; i < 3; ++i)
        for (unsigned j = 0; j < 3; ++j) out(i, j) = r.m[i][j];
    return out;
}

Vec RotationAboutZ(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    Vec r(3, 3);
    r(0, 0) = c;
    r(0, 1) = -s;
    r(1, 0) = s;
    r(1, 1) = c;
    // Entries not set here stay at 0 as constructed, so the third row and column are those of the
    // identity.
    r(2, 2) = 1.0f;
    return r;
}

std::array<float, 4> AxisAngleFromAngles(const Vec& angles) {
    const float a = angles(0, 0), b = angles(1, 0), c = angles(2, 0);
    const float cx = std::cos(a), sx = std::sin(a);
    const float cy = std::cos(b), sy = std::sin(b);
    const float cz = std::cos(c), sz = std::sin(c);
    // M = Rx(a) Ry(b) Rz(c)
    float m[3][3];
    m[0][0] = cy * cz;
    m[0][1] = -cy * sz;
    m[0][2] = sy;
    m[1][0] = cx * sz + sx * sy * cz;
    m[1][1] = cx * cz - sx * sy * sz;
    m[1][2] = -sx * cy;
    m[2][0] = sx * sz - cx * sy * cz;
    m[2][1] = sx * cz + cx * sy * sz;
    m[2][2] = cx * cy;

    // For a rotation matrix, M - M^T holds 2 sin(angle) times the axis, so these three differences
    // are that scaled axis.
    float ax = m[2][1] - m[1][2];
    float ay = m[0][2] - m[2][0];
    float az = m[1][0] - m[0][1];
    // acos((trace - 1) / 2), taken with atan2 so that small angles keep their
    // precision and rounding cannot leave the domain of acos.
    const float cosine =
        std::fmax(-1.0f, std::fmin(1.0f, (m[0][0] + m[1][1] + m[2][2] - 1.0f) * 0.5f));
    // The first argument is sin(angle), half the length of (ax, ay, az). Example: a pure yaw of
    // 0.5 gives az = 2 sin 0.5, cosine = cos 0.5 and angle 0.5.
    const float angle = std::atan2(0.5f * std::sqrt(ax * ax + ay * ay + az * az), cosine);

    if (angle > 3.0f) {
        // Near pi the antisymmetric part vanishes; take the axis from the
        // symmetric part (1 - cos) a a^T and its sign from the antisymmetric one.
        const float k = 1.0f - cosine;
        const float d[3] = {m[0][0] - cosine, m[1][1] - cosine, m[2][2] - cosine};
        int i = 0;
        if (d[1] > d[i]) i = 1;
        if (d[2] > d[i]) i = 2;
        float axis[3];
        // Each diagonal minus cosine is (1 - cos) a_i^2, so the largest one gives the axis
        // component of largest size. This keeps the division by axis[i] below away from 0.
        axis[i] = std::sqrt(std::fmax(d[i], 0.0f) / k);
        for (int j = 0; j < 3; ++j)
            if (j != i) axis[j] = (m[i][j] + m[j][i]) * 0.5f / (k * axis[i]);
        const float anti[3] = {ax, ay, az};
        if (anti[i] < 0.0f)
            for (float& v : axis) v = -v;
        // The components are returned in the order (x, z, y, angle), the exchange described in the
        // header.
        return {axis[0], axis[2], axis[1], angle};
    }

    // The 1e-10 keeps the division finite at angle 0, where all three components are 0 and the
    // axis comes out (0, 0, 0).
    const double s = 2.0 * static_cast<double>(std::sin(angle)) + 1e-10;
    ax = static_cast<float>(ax / s);
    ay = static_cast<float>(ay / s);
    az = static_cast<float>(az / s);
    return {ax, az, ay, angle};
}
