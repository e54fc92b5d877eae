/*
 * Keeps one host-set reader that every read goes through; with none set, a read returns NoReader.
 */
#include "ui/PictureFileReader.h"

#include <atomic>

namespace {

std::atomic<PictureFileReader> g_reader{nullptr};

}  // namespace

void SetPictureFileReader(PictureFileReader reader)
{
    g_reader = reader;
}

TPictureFile ReadPictureFile(const TPictureFileRequest& request)
{
    // Loaded once, so the null check and the call use the same reader.
    const PictureFileReader reader = g_reader;
    return reader ? reader(request) : TPictureFile{};
}
