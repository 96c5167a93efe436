#include <ctime>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "processor/StateTextChecks.h"

namespace
{

constexpr int kAnyNames = std::numeric_limits<int>::max();

// CPU time of the calling thread, so that other work on the machine does not count.
double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string attributes(int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += " a" + std::to_string(i) + "=\"0\"";
    return out;
}

TEST(StateTextChecks, DifferentNamesAreLimited)
{
    // Element and attribute names share one count; a name counts once.
    const struct
    {
        const char* text;
        int maxNames;
        bool wellFormed;
    } cases[] {
        { "<a b='1'><b a='2'/><a b='3'></a></a>", 2, true },
        { "<a b='1'><c/></a>", 2, false },
        { "<a b='1' c='2'/>", 2, false },
        { "<a><A/></a>", 1, false }, // letter case counts
    };
    for (const auto& c : cases)
        EXPECT_EQ(isShallowWellFormedXml(c.text, 8, c.maxNames), c.wellFormed) << c.text;
}

TEST(StateTextChecks, LongAttributeListsAreCheckedInLinearTime)
{
    // Comparing each name with every earlier one takes about a minute for
    // this many; a linear check needs a small fraction of a second, so the
    // bound holds with a wide margin on a slow, loaded machine.
    const std::string many = attributes(300000);
    const struct
    {
        const char* what;
        std::string text;
        bool wellFormed;
    } cases[] {
        { "all names differ", "<params" + many + "><PARAM id=\"volume\"/></params>", true },
        { "the first name again at the end", "<params><PARAM" + many + " a0=\"1\"/></params>", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const double start = threadSeconds();
        EXPECT_EQ(isShallowWellFormedXml(c.text, 8, kAnyNames), c.wellFormed);
        const double seconds = threadSeconds() - start;
        EXPECT_LT(seconds, 10.0);
    }
}

} // namespace
