#pragma once
// The background the user chose, kept in "main.ini" of the user data folder
// so that it comes back at the next start, and the user's own pictures,
// copied into the user data folder ("skin/") so that the background never
// depends on where the user keeps the original.
//
// main.ini:
//   [SKINIMAGE]  FLAGS  "1" after a picture was chosen, "0" after a reset
//                IMAGE  the picture: a name below the skin folder, or with
//                       CUSTOM "1" the file name of an own picture in "skin/"
//                CUSTOM "1" for an own picture, "0" otherwise
//   [SKINCOLOR]  FLAGS  "1" while a plain colour is the background, else "0"
//                COLOR  that colour as "#AARRGGBB"
#include "app/SkinObserver.h"

#include <cstdint>
#include <string>

class CControlUI;
class CIniFile;
class CPaintManagerUI;
struct TImageData;

namespace SkinSettings {

// The default skin: its picture and the colour under it.
inline constexpr const wchar_t* kDefaultPicture = L"common/background.png";
inline constexpr uint32_t kDefaultColor = 0xFF14161C;
// Own pictures are cut to the window's shape and kept at most this wide.
inline constexpr int kWindowWidth = 800;
inline constexpr int kWindowHeight = 572;
inline constexpr int kMaxOwnPictureWidth = 1200;
// Larger files are not taken as a background.
inline constexpr size_t kMaxOwnPictureBytes = 64u << 20;

std::wstring MainIniPath();
std::wstring OwnPictureFolder();

// What each choice writes to main.ini (other keys of the file are kept).
// False when the file could not be written.
bool SaveSkinPicture(const std::wstring& name);
bool SaveReset();
bool SaveColor(uint32_t argb);
bool SaveOwnPicture(const std::wstring& fileName);

// The background an ini file asks for. False when it asks for none that can
// be used (nothing recorded, a reset, a broken value, or a picture name that
// leads outside the skin folder or the own-picture folder).
bool ReadSavedSkin(const CIniFile& ini, const std::wstring& ownFolder, SkinChangedParam& out);
// The same from main.ini.
bool LoadSavedSkin(SkinChangedParam& out);

// Results of ImportOwnPicture.
enum EImportResult { kImported = 1, kUnreadable = 0, kNotAPicture = -1, kNotWritten = -2 };
// Decodes the user's picture, cuts it to the window's shape, and writes it as
// a new file in the own-picture folder; copyPath receives its full path.
int ImportOwnPicture(const std::wstring& source, std::wstring& copyPath);
// Removes the own pictures other than keepPath (file names "custom-*").
void RemoveOtherOwnPictures(const std::wstring& keepPath);

// Cuts the middle of a picture to width:height and scales it down (never up)
// to at most maxWidth wide; transparent parts are laid over the default colour.
TImageData FitPicture(const TImageData& image, int width, int height, int maxWidth);
// A 24-bit BMP file of the picture.
std::string EncodeBmp(const TImageData& image);

// Shows the announced background on root. A picture that is missing or does
// not decode gives the default skin and a trace line.
void ApplySkin(CPaintManagerUI& pm, CControlUI& root, const SkinChangedParam& param);
// An image string for a file path ("file='...'" when the path holds '='); empty
// when the path cannot be written as one.
std::wstring ImageStringForFile(const std::wstring& path);

}  // namespace SkinSettings
