#pragma once

#include <QSurfaceFormat>

namespace veldmark {

// What the preview asks of OpenGL: 3.3 core (or what the platform has nearest, OpenGL ES 3.0
// where it has only that), a depth buffer, no multisampling (which a software renderer pays
// for on every pixel). Set before the application object is made.
inline void UsePreviewSurfaceFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::DefaultRenderableType);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    format.setSamples(0);
    QSurfaceFormat::setDefaultFormat(format);
}

}  // namespace veldmark
