// The point-in-triangle test and plane interpolation shared by the simulator's
// height query (single precision) and the elevation function (double precision).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "ground/ground_store.h"

// Corner k of triangle t, or nullptr when its index lies outside the vertices.
inline const std::array<float, 3>* TriangleCorner(const GroundStore& store,
                                                  const std::array<int32_t, 3>& t, int k) {
    const auto i = static_cast<uint32_t>(t[k]);
    return i < store.vertices.size() ? &store.vertices[i] : nullptr;
}

// Height at (pu, pw) of the plane through A, B, C when the point lies in the
// triangle: inside its closed bounding box and on the left of (or, within
// 1e-6, on) each directed edge A->B, B->C, C->A, so only triangles that are
// counter-clockwise in the (u, w) plane are found.
//
// A triangle without usable area in the (u, w) plane (a wall, a line, a
// sliver too thin to interpolate: det <= 1e-6 |EA|^2 |EB|^2) and a triangle
// with non-finite coordinates never contain a point.
template <class T>
inline bool TriangleHeightAt(const std::array<float, 3>& a, const std::array<float, 3>& b,
                             const std::array<float, 3>& c, T pu, T pw, T& height) {
    const T au = a[0], aw = a[1], bu = b[0], bw = b[1], cu = c[0], cw = c[1];
    if (pu < au && pu < bu && pu < cu) return false;
    if (pu > au && pu > bu && pu > cu) return false;
    if (pw < aw && pw < bw && pw < cw) return false;
    if (pw > aw && pw > bw && pw > cw) return false;

    const T tolerance = static_cast<T>(-1e-6);
    if ((bu - au) * (pw - aw) - (bw - aw) * (pu - au) < tolerance) return false;
    if ((cu - bu) * (pw - bw) - (cw - bw) * (pu - bu) < tolerance) return false;
    if ((au - cu) * (pw - cw) - (aw - cw) * (pu - cu) < tolerance) return false;

    const T eau = au - cu, eaw = aw - cw;
    const T ebu = bu - cu, ebw = bw - cw;
    const T du = pu - cu, dw = pw - cw;
    const T aa = eau * eau + eaw * eaw;
    const T ab = eau * ebu + eaw * ebw;
    const T bb = ebu * ebu + ebw * ebw;
    const T ad = eau * du + eaw * dw;
    const T bd = ebu * du + ebw * dw;
    const T det = aa * bb - ab * ab;
    if (!(det > static_cast<T>(1e-6) * aa * bb)) return false;
    const T inv = static_cast<T>(1) / det;
    const T wa = (ad * bb - ab * bd) * inv;
    const T wb = (aa * bd - ab * ad) * inv;
    const T wc = static_cast<T>(1) - wa - wb;
    const T h = wa * static_cast<T>(a[2]) + wb * static_cast<T>(b[2]) + wc * static_cast<T>(c[2]);
    if (!std::isfinite(h)) return false;
    height = h;
    return true;
}

// The same test for triangle t of the store, corners in stored order.
template <class T>
inline bool StoredTriangleHeightAt(const GroundStore& store, const std::array<int32_t, 3>& t, T pu,
                                   T pw, T& height) {
    const auto* a = TriangleCorner(store, t, 0);
    const auto* b = TriangleCorner(store, t, 1);
    const auto* c = TriangleCorner(store, t, 2);
    if (!a || !b || !c) return false;
    return TriangleHeightAt(*a, *b, *c, pu, pw, height);
}
