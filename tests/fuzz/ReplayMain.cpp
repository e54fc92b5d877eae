// Runs a fuzz target without libFuzzer: every file of the corpus folders given
// on the command line, then a fixed number of deterministic mutations of them
// (bit flips, truncations, splices, random bytes), so that a g++ build under
// ASan/UBSan exercises the target the same way on every run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Run(const Bytes& b)
{
    LLVMFuzzerTestOneInput(b.empty() ? nullptr : b.data(), b.size());
}

Bytes Mutate(const std::vector<Bytes>& seeds, std::mt19937& rng)
{
    Bytes b = seeds.empty() ? Bytes{} : seeds[rng() % seeds.size()];
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < edits; ++i) {
        switch (rng() % 6) {
        case 0: if (!b.empty()) b[rng() % b.size()] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
        case 1: if (!b.empty()) b.resize(rng() % b.size()); break;
        case 2: b.insert(b.begin() + (b.empty() ? 0 : rng() % b.size()), static_cast<uint8_t>(rng())); break;
        case 3: if (!b.empty()) b[rng() % b.size()] = static_cast<uint8_t>(rng()); break;
        case 4: if (!seeds.empty()) { const Bytes& o = seeds[rng() % seeds.size()];
                    if (!o.empty()) b.insert(b.end(), o.begin() + rng() % o.size(), o.end()); } break;
        case 5: { const size_t n = rng() % 64; for (size_t k = 0; k < n; ++k) b.push_back(static_cast<uint8_t>(rng())); } break;
        }
    }
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<Bytes> seeds;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        std::error_code ec;
        if (std::filesystem::is_directory(p, ec)) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(p, ec))
                if (e.is_regular_file()) seeds.push_back(ReadAll(e.path()));
        } else if (std::filesystem::is_regular_file(p, ec)) {
            seeds.push_back(ReadAll(p));
        }
    }
    for (const Bytes& s : seeds) Run(s);

    const char* env = std::getenv("VANTOLI_FUZZ_RUNS");
    const long runs = env ? std::atol(env) : 5000;
    std::mt19937 rng(12345);
    Run({});
    for (long i = 0; i < runs; ++i) Run(Mutate(seeds, rng));
    std::printf("replayed %zu corpus files and %ld mutations\n", seeds.size(), runs);
    return 0;
}
