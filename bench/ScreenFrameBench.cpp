// "ScreenFrame.json" of 8 frames (~17 MB): the frame file's own writer and
// reader beside the JSON library's styled writer and reader on the same text.
#include "devices/keyboard/ScreenFrames.h"

#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <json/writer.h>

#include <memory>
#include <sstream>

namespace {

// The pixel values depend on both the index and the frame, so no two frames hold the same data.
// The first byte wraps modulo 256. The next two are i / 160 and i % 160 (i = 161 gives 1 and 1).
// The last is 1 on every third pixel.
std::vector<ScreenFrames::SFrame> EightFrames()
{
    std::vector<ScreenFrames::SFrame> frames(8);
    for (size_t f = 0; f < frames.size(); ++f)
        for (int i = 0; i < ScreenFrames::kPixels; ++i)
            frames[f].pixels[i] = {static_cast<uint8_t>(i + f), static_cast<uint8_t>(i / 160),
                                   static_cast<uint8_t>(i % 160), i % 3 == 0 ? 1 : 0};
    return frames;
}

void BM_ScreenFramesWrite_Own(benchmark::State& state)
{
    const auto frames = EightFrames();
    size_t bytes = 0;
    // Each pass formats all eight frames. The last size seen is reported as the bytes counter.
    for (auto _ : state) {
        const std::string text = ScreenFrames::Format(frames, false);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ScreenFramesWrite_Own)->Unit(benchmark::kMillisecond);

void BM_ScreenFramesWrite_JsonCppStyled(benchmark::State& state)
{
    // The tree is built once. The loop times a fresh StyledWriter and its write on each pass.
    const Json::Value doc = ScreenFrames::ToJson(EightFrames());
    for (auto _ : state) {
        Json::StyledWriter writer;
        const std::string text = writer.write(doc);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_ScreenFramesWrite_JsonCppStyled)->Unit(benchmark::kMillisecond);

void BM_ScreenFramesRead_Own(benchmark::State& state)
{
    // Formatted with the same false argument as the writer benchmark, so both readers get the same
    // text.
    const std::string text = ScreenFrames::Format(EightFrames(), false);
    std::vector<ScreenFrames::SFrame> frames;
    for (auto _ : state) {
        // The output vector is reused across iterations, so its storage is kept from one parse to
        // the next.
        if (!ScreenFrames::ParseFixed(text, frames))
            state.SkipWithError("fixed layout not read");
        benchmark::DoNotOptimize(frames.data());
    }
}
BENCHMARK(BM_ScreenFramesRead_Own)->Unit(benchmark::kMillisecond);

void BM_ScreenFramesRead_JsonCpp(benchmark::State& state)
{
    const std::string text = ScreenFrames::Format(EightFrames(), false);
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    for (auto _ : state) {
        Json::Value doc;
        std::string errors;
        // The return value and the error text are not checked. Only the cost of parsing the same
        // text is measured.
        reader->parse(text.data(), text.data() + text.size(), &doc, &errors);
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_ScreenFramesRead_JsonCpp)->Unit(benchmark::kMillisecond);

}  // namespace
