// tests/parlo/i18nutil_test.cpp: the string helpers make new, exactly sized heap strings and
// give NULL, leaking nothing, when memory runs out.
#include "i18nutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "counting_alloc.h"

namespace {

// Checks a helper's result against `want`, its block's size (the last one allocated) and that
// it is a block of its own, then frees it.
void expect_new_string(char* got, const std::string& want, const char* const* args, int nargs,
                       const std::string& what)
{
    ASSERT_NE(got, nullptr) << what;
    EXPECT_EQ(std::string(got), want) << what;
    EXPECT_EQ(parlo_test::last_size(), want.size() + 1) << what << ": block size";
    for (int i = 0; i < nargs; ++i)
        EXPECT_NE(got, args[i]) << what << ": argument " << i << " came back";
    std::free(got);
}

TEST(I18nutilTest, JoinsAndCopies)
{
    const struct { const char* a; const char* b; const char* c; } cases[] = {
        {"", "", ""},
        {"./catalog/", "C", "/pelaro.18c"},
        {"a", "", "b"},
        {"\xc3\x96", "ffnen", "\xff"},
    };
    for (const auto& t : cases) {
        const char* args[] = {t.a, t.b, t.c};
        std::string row = std::string("\"") + t.a + "\", \"" + t.b + "\", \"" + t.c + "\"";
        expect_new_string(__parlo_concat(t.a, t.b), std::string(t.a) + t.b, args, 2,
                          "concat " + row);
        expect_new_string(__parlo_concat3(t.a, t.b, t.c), std::string(t.a) + t.b + t.c, args, 3,
                          "concat3 " + row);
        expect_new_string(__parlo_strdup(t.a), t.a, args, 1, "strdup " + row);
    }
}

TEST(I18nutilTest, GivesNullWhenMemoryRunsOut)
{
    for (int nth = 1; nth <= 2; ++nth) {
        long heap = parlo_test::heap_in_use();
        parlo_test::fail_allocation(nth);
        EXPECT_EQ(__parlo_concat3("a", "b", "c"), nullptr) << "allocation " << nth;
        parlo_test::fail_allocation(1);
        EXPECT_EQ(__parlo_concat("a", "b"), nullptr);
        parlo_test::fail_allocation(1);
        EXPECT_EQ(__parlo_strdup("a"), nullptr);
        parlo_test::fail_allocation(0);
        EXPECT_EQ(parlo_test::heap_in_use(), heap) << "allocation " << nth;
    }
}

}  // namespace
