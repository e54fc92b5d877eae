#pragma once
// What a file dialog lists for a request's filter.
#include "ui/FileDialog.h"

#include <string>
#include <vector>

// The entries a file dialog lists for a request's filter, as it shows them.
inline std::vector<std::wstring> FilterLabels(const std::wstring& filter)
{
    std::vector<std::wstring> labels;
    for (const TFileFilter& f : ParseFileFilter(filter))
        labels.push_back(FileFilterLabel(f));
    return labels;
}
