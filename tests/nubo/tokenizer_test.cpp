// tests/nubo/tokenizer_test.cpp: Nubo_Tag_Parse's callbacks and Nubo_Tag_Attr.
#include "nubo.h"
#include "tokenizer.h"

#include <gtest/gtest.h>

#include <string>

TEST(TagParse, Placeholder)
{
    EXPECT_EQ(Nubo_Tag_Parse(nullptr, 0, nullptr, nullptr), 0);
}
