#include <gtest/gtest.h>

#include <Reader/HDEditUnitRenderer.h>
#include <Reader/ZorvEditUnitRenderer.h>
