// Arbitrary bytes from the helper socket, fed in uneven pieces: the frame
// reader never crashes, every frame it gives is within the limits, and a
// re-encoded frame reads back the same; the recorder's packet handling takes
// whatever data frames come out, and its capture state whatever state frames.
#include "app/AudioRecorder.h"
#include "audiorecord/AudioLink.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace AudioLink;
    CFrameReader reader;
    CAudioRecorder recorder;
    int fed = 0;
    recorder.SetFeed([&](const int*, int n) { fed += n == kLevelCount ? 1 : 1000; });
    size_t at = 0;
    size_t piece = 1;
    while (at < size) {
        const size_t n = std::min(piece, size - at);
        reader.Feed(data + at, n);
        at += n;
        piece = piece * 3 % 97 + 1;
        while (auto f = reader.Next()) {
            if (f->data.size() > kMaxFrameData || (f->kind == SFrame::Control && !f->data.empty()))
                std::abort();
            CFrameReader again;
            const auto bytes = Encode(*f);
            again.Feed(bytes.data(), bytes.size());
            const auto g = again.Next();
            if (!g || !(*g == *f))
                std::abort();
            if (f->kind == SFrame::Data) {
                recorder.OnPacket(f->code, f->data);
            } else if (f->code == kCtlCaptureState) {
                // Only a state the helper can have is taken.
                recorder.OnCaptureState(f->value);
                const int64_t state = recorder.CaptureState();
                if (state != kCaptureUnknown && (state < kCaptureRunning || state > kCaptureEnded))
                    std::abort();
            }
        }
    }
    if (fed >= 1000)
        std::abort();
    return 0;
}
