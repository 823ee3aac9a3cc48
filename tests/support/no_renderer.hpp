#pragma once
// For a test that could not make its renderer: it skips only when no GL context can be opened
// here at all; when a context was opened and our drawing did not start on it (a shader of
// ours that does not build), the test fails. Use in a test body or SetUp.
#include <gtest/gtest.h>

#include "engine/render/renderer.hpp"

#define ZEM_NO_RENDERER(failure, error)                                                                \
  do {                                                                                                 \
    if ((failure) == ::zem::DrawFailure::NoContext) GTEST_SKIP() << "no GL context here: " << (error); \
    FAIL() << "a GL context was opened, but the drawing did not start: " << (error);                   \
  } while (0)
