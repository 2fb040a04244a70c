// The demo's string items are each given once per resource file: a later
// "item" line for the same resource and index silently replaces the earlier
// text, so a text that several uses share (the out-of-reach use text is also
// the lift panel's text off its car) would read right for only one of them.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "tests/support/sourceText.h"

TEST(DemoTexts, EachItemIsGivenOncePerFile)
{
    std::istringstream lines(zultest::SourceTreeText(ZUL_DEMO_RESOURCES));
    ASSERT_TRUE(lines.good());
    std::string file;
    std::map<std::pair<std::string, std::string>, int> first; // (file, "resource index") -> line
    int n = 0, items = 0;
    for (std::string line; std::getline(lines, line);)
    {
        ++n;
        std::istringstream words(line);
        std::string word, resource, index;
        if (!(words >> word))
            continue;
        if (word == "file")
            words >> file;
        if (word != "item" || !(words >> resource >> index))
            continue;
        ++items;
        const auto key = std::make_pair(file, resource + " " + index);
        const auto found = first.emplace(key, n);
        EXPECT_TRUE(found.second) << file << ": item " << key.second << " on lines " << found.first->second
                                  << " and " << n;
    }
    EXPECT_GT(items, 50);
}
