// The GL surface Coin needs: a compatibility profile with a depth buffer.
#pragma once

#include <QSurfaceFormat>

inline QSurfaceFormat CoinSurfaceFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    return format;
}
