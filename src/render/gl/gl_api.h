#pragma once
// The one place that includes the OpenGL headers: the 4.5 core profile with its entry points
// declared (the library links the vendor-neutral OpenGL library, which exports them all).
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
