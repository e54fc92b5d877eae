// Writes two large documents in turn, for ever, so that a test can kill the
// process at an arbitrary moment of a write.
#include "platform/StringConv.h"
#include "profiles/JsonFile.h"

#include <cstdio>

Json::Value MakeDocument(int variant)
{
    Json::Value doc;
    doc["variant"] = variant;
    for (int i = 0; i < 20000; ++i)
        doc["keys"].append(variant * 100000 + i);
    return doc;
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::wstring path = FromUtf8(argv[1]);
    const Json::Value docs[2] = {MakeDocument(1), MakeDocument(2)};
    CJsonFile json;
    json.WriteJsonValue(path, docs[1]);  // a document exists before the test kills
    std::printf("ready\n");
    std::fflush(stdout);
    for (unsigned n = 0;; ++n)
        json.WriteJsonValue(path, docs[n % 2]);
}
