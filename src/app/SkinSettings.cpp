/*
 * Keeps the skin choice in main.ini and the user's own pictures in the data folder, and turns a
 * saved choice into a background. The save functions rewrite the SKINIMAGE or SKINCOLOR section.
 * ReadSavedSkin gives the colour precedence and checks every stored name before using it.
 * ImportOwnPicture decodes a chosen file, crops and shrinks it, and stores it as a new 24-bit BMP;
 * RemoveOtherOwnPictures then clears older copies. ApplySkin sets the root's background, falling
 * back to the default.
 */
#include "app/SkinSettings.h"

#include "platform/DebugTrace.h"
#include "platform/FileIo.h"
#include "platform/IniFile.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonFile.h"
#include "ui/Control.h"
#include "ui/ImageCache.h"
#include "ui/PaintManager.h"
#include "ui/ResourceManager.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

namespace SkinSettings {

namespace {

constexpr const wchar_t* kImageSection = L"SKINIMAGE";
constexpr const wchar_t* kColorSection = L"SKINCOLOR";
constexpr const wchar_t* kOwnPicturePrefix = L"custom-";

// Reads main.ini for a change; an unusable file of that name is set aside
// first, so the write that follows cannot destroy it.
CIniFile ReadForChange(const std::wstring& path)
{
    CIniFile ini;
    struct stat st {};
    // Only a file that exists (lstat, so a link counts as itself) but fails to load is set aside;
    // a missing file just yields an empty ini that the save creates.
    if (!ini.Load(path) && ::lstat(NativePath(path).c_str(), &st) == 0) {
        const std::wstring aside = SetFileAside(path);
        DebugTraceF("skin: main.ini unusable, set aside as %s", NativePath(aside).c_str());
    }
    return ini;
}

bool SaveImageChoice(int flags, const std::wstring& image, bool own)
{
    const std::wstring path = MainIniPath();
    CIniFile ini = ReadForChange(path);
    // Only a failure to set FLAGS or IMAGE aborts; CUSTOM and the colour flag are written
    // regardless.
    if (!ini.SetValue(kImageSection, L"FLAGS", std::to_wstring(flags)) || !ini.SetValue(kImageSection, L"IMAGE", image))
        return false;
    ini.SetValue(kImageSection, L"CUSTOM", own ? L"1" : L"0");
    // Clears the colour flag: ReadSavedSkin checks the colour first, so a stale colour would hide
    // the new picture.
    ini.SetValue(kColorSection, L"FLAGS", L"0");
    return ini.Save(path);
}

bool HasControlCharacter(const std::wstring& s)
{
    return std::any_of(s.begin(), s.end(), [](wchar_t c) { return c < 0x20 || c == 0x7F; });
}

// A picture name below the skin folder: relative, without "..".
bool IsSkinPictureName(const std::wstring& name)
{
    if (name.empty() || HasControlCharacter(name))
        return false;
    std::wstring n = name;
    std::replace(n.begin(), n.end(), L'\\', L'/');
    // After backslashes become '/', a leading '/' means an absolute path.
    if (n.front() == L'/')
        return false;
    size_t pos = 0;
    while (pos <= n.size()) {
        size_t end = n.find(L'/', pos);
        if (end == std::wstring::npos)
            end = n.size();
        // Each '/'-separated segment must be non-empty and not "..": "common/bg.png" passes, while
        // "a//b", "a/" and "../x" fail. pos may reach n.size(), so the segment after a trailing
        // '/' is checked too.
        if (n.compare(pos, end - pos, L"..") == 0 || end == pos)
            return false;
        pos = end + 1;
    }
    return true;
}

// A bare file name in the own-picture folder.
bool IsOwnPictureName(const std::wstring& name)
{
    // No separator of either kind, so the name stays inside the own-picture folder.
    return !name.empty() && name != L"." && name != L".." && !HasControlCharacter(name) &&
           name.find_first_of(L"/\\") == std::wstring::npos;
}

bool ParseColor(const std::wstring& text, uint32_t& out)
{
    // Exactly '#' and eight hex digits of either case, read as ARGB: "#FF102030" gives 0xFF102030;
    // six digits or any other character fail.
    if (text.size() != 9 || text[0] != L'#')
        return false;
    uint32_t v = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        const wchar_t c = text[i];
        int d;
        if (c >= L'0' && c <= L'9')
            d = c - L'0';
        else if (c >= L'a' && c <= L'f')
            d = c - L'a' + 10;
        else if (c >= L'A' && c <= L'F')
            d = c - L'A' + 10;
        else
            return false;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    out = v;
    return true;
}

// Labels the file by its leading bytes; used only in the decoding-failure trace.
const char* MagicExtension(const std::string& bytes)
{
    if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0)
        return "png";
    if (bytes.compare(0, 3, "\xFF\xD8\xFF") == 0)
        return "jpg";
    return "img";
}

}  // namespace

std::wstring MainIniPath()
{
    return GetUserDataPath() + L"main.ini";
}

std::wstring OwnPictureFolder()
{
    return GetUserDataPath() + L"skin/";
}

bool SaveSkinPicture(const std::wstring& name)
{
    // Image FLAGS 1 marks a saved picture; CUSTOM 0 says the name lies below the skin folder.
    return SaveImageChoice(1, name, false);
}

bool SaveReset()
{
    return SaveImageChoice(0, kDefaultPicture, false);
}

bool SaveOwnPicture(const std::wstring& fileName)
{
    return SaveImageChoice(1, fileName, true);
}

bool SaveColor(uint32_t argb)
{
    const std::wstring path = MainIniPath();
    CIniFile ini = ReadForChange(path);
    wchar_t text[16];
    // '#' and eight uppercase hex digits, the form ParseColor reads back; the image section is
    // left as it was.
    std::swprintf(text, std::size(text), L"#%08X", argb);
    ini.SetValue(kColorSection, L"FLAGS", L"1");
    ini.SetValue(kColorSection, L"COLOR", text);
    return ini.Save(path);
}

bool ReadSavedSkin(const CIniFile& ini, const std::wstring& ownFolder, SkinChangedParam& out)
{
    // A colour flag with an unreadable COLOR falls through to the image section instead of
    // failing.
    if (ini.GetInt(kColorSection, L"FLAGS") == 1) {
        uint32_t color = 0;
        if (ParseColor(ini.GetValue(kColorSection, L"COLOR"), color)) {
            out = {1, color, {}};
            return true;
        }
        DebugTrace("skin: main.ini holds no usable colour");
    }
    if (ini.GetInt(kImageSection, L"FLAGS") != 1)
        return false;
    const std::wstring image = ini.GetValue(kImageSection, L"IMAGE");
    // CUSTOM 1 means a bare name joined to the own-picture folder, otherwise a name below the skin
    // folder; a name failing its check gives false.
    if (ini.GetInt(kImageSection, L"CUSTOM") == 1) {
        if (IsOwnPictureName(image)) {
            out = {0, 0, ownFolder + image};
            return true;
        }
    } else if (IsSkinPictureName(image)) {
        out = {0, 0, image};
        return true;
    }
    DebugTraceF("skin: main.ini names no usable picture: %s", ToUtf8(image).c_str());
    return false;
}

bool LoadSavedSkin(SkinChangedParam& out)
{
    CIniFile ini;
    if (!ini.Load(MainIniPath()))
        return false;
    return ReadSavedSkin(ini, OwnPictureFolder(), out);
}

TImageData FitPicture(const TImageData& image, int width, int height, int maxWidth)
{
    TImageData out;
    // Empty pixels come back for any non-positive size or a pixel count that differs from width x
    // height.
    if (image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0 || maxWidth <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
        return out;
    // The middle part of the window's shape.
    int cw = image.width, ch = image.height;
    // Crops the centre to the target's shape, comparing the aspect ratios by 64-bit
    // cross-multiplication: a 1600 x 900 image with an 800 x 400 target has 1600*400 < 900*800, so
    // the height is cut to ch = 1600*400/800 = 800 with y0 = 50.
    if (static_cast<int64_t>(image.width) * height > static_cast<int64_t>(image.height) * width)
        cw = std::max(1, static_cast<int>(static_cast<int64_t>(image.height) * width / height));
    else
        ch = std::max(1, static_cast<int>(static_cast<int64_t>(image.width) * height / width));
    const int x0 = (image.width - cw) / 2, y0 = (image.height - ch) / 2;
    // Never enlarges: the width is capped at maxWidth and the height follows the crop's ratio, so
    // the crop above becomes 1000 x 500 with maxWidth 1000.
    const int ow = std::min(cw, maxWidth);
    const int oh = std::max(1, static_cast<int>(static_cast<int64_t>(ch) * ow / cw));
    out.width = ow;
    out.height = oh;
    out.hasAlpha = false;
    out.pixels.resize(static_cast<size_t>(ow) * static_cast<size_t>(oh));
    const uint32_t under = kDefaultColor;
    for (int oy = 0; oy < oh; ++oy) {
        const int sy0 = y0 + static_cast<int>(static_cast<int64_t>(oy) * ch / oh);
        // Each output pixel averages a box of source pixels at least one row and one column in
        // size; shrinking 1600 columns to 1000 gives boxes one or two pixels wide.
        const int sy1 = std::max(sy0 + 1, y0 + static_cast<int>(static_cast<int64_t>(oy + 1) * ch / oh));
        for (int ox = 0; ox < ow; ++ox) {
            const int sx0 = x0 + static_cast<int>(static_cast<int64_t>(ox) * cw / ow);
            const int sx1 = std::max(sx0 + 1, x0 + static_cast<int>(static_cast<int64_t>(ox + 1) * cw / ow));
            uint64_t sum[3] = {0, 0, 0};
            for (int sy = sy0; sy < sy1; ++sy)
                for (int sx = sx0; sx < sx1; ++sx) {
                    const uint32_t p = image.pixels[static_cast<size_t>(sy) * static_cast<size_t>(image.width) + static_cast<size_t>(sx)];
                    // Each source pixel is blended over kDefaultColor by its alpha, rounded, so
                    // transparent parts take the default colour and the result is opaque.
                    const uint32_t a = p >> 24;
                    for (int c = 0; c < 3; ++c) {
                        const uint32_t shift = 16 - 8 * c;
                        const uint32_t fg = (p >> shift) & 0xFF, bg = (under >> shift) & 0xFF;
                        sum[c] += (fg * a + bg * (255 - a) + 127) / 255;
                    }
                }
            const uint64_t n = static_cast<uint64_t>(sy1 - sy0) * static_cast<uint64_t>(sx1 - sx0);
            uint32_t px = 0xFF000000u;
            for (int c = 0; c < 3; ++c)
                px |= static_cast<uint32_t>((sum[c] + n / 2) / n) << (16 - 8 * c);
            out.pixels[static_cast<size_t>(oy) * static_cast<size_t>(ow) + static_cast<size_t>(ox)] = px;
        }
    }
    return out;
}

std::string EncodeBmp(const TImageData& image)
{
    // Rows hold 3 bytes per pixel, padded to a multiple of 4: width 5 gives 15 bytes, padded to
    // 16.
    const size_t rowBytes = (static_cast<size_t>(image.width) * 3 + 3) & ~static_cast<size_t>(3);
    const size_t dataBytes = rowBytes * static_cast<size_t>(image.height);
    // 54 bytes for the 14-byte file header and 40-byte info header; fields left zero include the
    // compression, which means none.
    std::string out(54, '\0');
    auto put32 = [&out](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<uint32_t>(54 + dataBytes));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(image.width));
    put32(22, static_cast<uint32_t>(image.height));  // rows from the bottom up
    out[26] = 1;
    out[28] = 24;
    put32(34, static_cast<uint32_t>(dataBytes));
    put32(38, 2835);  // 72 DPI
    put32(42, 2835);
    out.reserve(54 + dataBytes);
    std::string row(rowBytes, '\0');
    // Rows go from the last up, each pixel as blue, green, red, with alpha dropped.
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const uint32_t p = image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)];
            row[static_cast<size_t>(x) * 3] = static_cast<char>(p & 0xFF);
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<char>((p >> 8) & 0xFF);
            row[static_cast<size_t>(x) * 3 + 2] = static_cast<char>((p >> 16) & 0xFF);
        }
        out += row;
    }
    return out;
}

int ImportOwnPicture(const std::wstring& source, std::wstring& copyPath)
{
    const std::string native = NativePath(source);
    struct stat st {};
    // Before reading, only an existing regular file no larger than kMaxOwnPictureBytes is taken
    // (stat follows links).
    if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<unsigned long long>(st.st_size) > kMaxOwnPictureBytes) {
        DebugTraceF("skin: %s cannot be taken as a picture (missing, not a file or too large)", native.c_str());
        return kUnreadable;
    }
    std::string bytes;
    // The size is checked again on the bytes actually read, since the file may change after stat.
    if (!ReadWholeFile(source, bytes) || bytes.size() > kMaxOwnPictureBytes) {
        DebugTraceF("skin: %s could not be read", native.c_str());
        return kUnreadable;
    }
    TImageData decoded;
    if (!CImageCache::Decode(bytes, decoded) || decoded.width <= 0 || decoded.height <= 0) {
        DebugTraceF("skin: %s is not a picture that can be shown (%s)", native.c_str(), MagicExtension(bytes));
        return kNotAPicture;
    }
    const TImageData fitted = FitPicture(decoded, kWindowWidth, kWindowHeight, kMaxOwnPictureWidth);
    if (fitted.pixels.empty())
        return kNotAPicture;
    const std::wstring folder = OwnPictureFolder();
    if (!CreateFolderPath(folder))
        return kNotWritten;
    // A new name each time: a picture already shown stays as it was decoded.
    std::wstring path;
    const std::wstring stamp = FromUtf8(MakeTimeStampId());
    // Tries the time-stamp name, then suffixes -1 up to -999, stopping at the first unused one.
    for (int n = 0; n < 1000; ++n) {
        path = folder + kOwnPicturePrefix + stamp + (n ? L"-" + std::to_wstring(n) : std::wstring()) + L".bmp";
        if (!FileExists(path))
            break;
    }
    if (!WriteFileAtomic(path, EncodeBmp(fitted))) {
        DebugTraceF("skin: %s could not be written", NativePath(path).c_str());
        return kNotWritten;
    }
    // copyPath is set only after the atomic write succeeds.
    copyPath = path;
    return kImported;
}

void RemoveOtherOwnPictures(const std::wstring& keepPath)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path keep = fs::path(NativePath(keepPath)).filename();
    for (const auto& entry : fs::directory_iterator(NativePath(OwnPictureFolder()), ec)) {
        const std::string name = entry.path().filename().string();
        // Only names with the own-picture prefix are candidates, and the kept file is skipped.
        if (name.rfind(ToUtf8(kOwnPicturePrefix), 0) != 0 || entry.path().filename() == keep)
            continue;
        std::error_code typeError;
        // Only regular files that are not links are removed, each after its image cache entry is
        // dropped; listing or removal errors are ignored.
        if (entry.is_regular_file(typeError) && !entry.is_symlink(typeError)) {
            CResourceManager::Instance().Images().Forget(FromUtf8(entry.path().string()));
            fs::remove(entry.path(), ec);
        }
    }
}

std::wstring ImageStringForFile(const std::wstring& path)
{
    // A path without '=' is the image string itself. One with '=' is wrapped as file='...' or
    // file="..." using a quote it lacks, and one holding both quotes gives empty.
    if (path.find(L'=') == std::wstring::npos)
        return path;
    if (path.find(L'\'') == std::wstring::npos)
        return L"file='" + path + L"'";
    if (path.find(L'"') == std::wstring::npos)
        return L"file=\"" + path + L"\"";
    return {};
}

void ApplySkin(CPaintManagerUI& pm, CControlUI& root, const SkinChangedParam& param)
{
    if (param.colorFlag == 1) {
        root.SetBkColor(param.color);
        root.SetBkImage(L"");
        return;
    }
    const std::wstring image = ImageStringForFile(param.picture);
    // An empty image string or a picture the paint manager cannot load shows the default colour
    // and picture instead.
    if (image.empty() || !pm.GetImage(param.picture)) {
        DebugTraceF("skin: picture %s is missing or broken, default skin shown", ToUtf8(param.picture).c_str());
        root.SetBkColor(kDefaultColor);
        root.SetBkImage(kDefaultPicture);
        return;
    }
    // Colour 0 under the picture, replacing a colour chosen earlier.
    root.SetBkColor(0);
    root.SetBkImage(image);
}

}  // namespace SkinSettings
