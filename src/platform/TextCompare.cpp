/*
 * Converts wide text to QString and leaves case-insensitive comparison and white-space trimming to
 * Qt's Unicode rules.
 */
#include "platform/TextCompare.h"

#include <QString>

namespace {

QString ToQString(std::wstring_view text)
{
    return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b)
{
    return ToQString(a).compare(ToQString(b), Qt::CaseInsensitive) == 0;
}

bool IsBlankText(std::wstring_view text)
{
    return ToQString(text).trimmed().isEmpty();
}
