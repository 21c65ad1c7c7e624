/*
 * Creates a bare field without the fixture and checks its length.
 */
#include "editor/control/CodeEditField.h"
#include <gtest/gtest.h>
TEST(Smoke, Builds) { CodeEditField f; f.setText("a"); EXPECT_EQ(f.TextLength(), 1); }
