// Documents parsed on several threads at once (the UI thread and device
// threads read profiles): the cache of large parsed texts answers each with
// its own document. Runs under ThreadSanitizer.
#include "profiles/JsonFile.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// A document of about 100 KB (large enough to be kept) that names its variant.
std::string LargeText(int variant)
{
    Json::Value doc;
    doc["variant"] = variant;
    for (int i = 0; i < 8000; ++i)
        doc["keys"].append(variant * 100000 + i);
    return CJsonFile::FormatJson(doc);
}

}  // namespace

TEST(JsonParseThreads, EachTextGetsItsOwnDocumentWhateverTheOtherThreadsParse)
{
    std::vector<std::string> texts;
    for (int v = 0; v < 6; ++v)  // more variants than the cache keeps
        texts.push_back(LargeText(v));
    ASSERT_GE(texts[0].size(), 64u << 10);
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&texts, &wrong, t] {
            for (int round = 0; round < 30; ++round) {
                const int v = (round + t) % static_cast<int>(texts.size());
                const Json::Value doc = CJsonFile::ParseJson(texts[static_cast<size_t>(v)]);
                if (doc["variant"].asInt() != v || doc["keys"][7999].asInt() != v * 100000 + 7999)
                    ++wrong[static_cast<size_t>(t)];
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}
