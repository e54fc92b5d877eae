#pragma once
// The four named colour styles of audio-reactive lighting and their file,
// "AudioFile.json" (the user's copy in the user data folder, the shipped one
// in the default data folder). Only the file's Device object is held and
// rewritten; every other key of the user's document is kept.
#include <json/value.h>

#include <array>
#include <cstdint>
#include <string>

struct SAudioStyles {
    static constexpr int kCount = 4;
    static constexpr int kMaxStep = 9;  // colours are slider steps 0..9
    uint8_t index = 0;                  // the chosen style, 0..3
    std::array<std::wstring, kCount> names;
    std::array<std::array<uint8_t, 3>, kCount> colours{};  // red, green, blue

    bool operator==(const SAudioStyles&) const = default;
};

class CAudioStyleFile {
public:
    // Defaults: the user and default data folders.
    CAudioStyleFile();
    void SetPaths(std::wstring userFile, std::wstring shippedFile);
    const std::wstring& UserFile() const { return m_userFile; }

    // At start: the user's Device, else (no file, unusable file, no Device)
    // the shipped document written as the user's file. An unusable user file
    // is set aside first, never overwritten unseen.
    void Load();
    // The styles in the held Device (defaults when it has no AudioLightInfo);
    // they become the current styles.
    SAudioStyles LoadAudioStyles();
    // The current styles = styles; AudioLightInfo replaced with all 17 keys.
    void StoreAudioStyles(const SAudioStyles& styles);
    // The user's document with its Device replaced; false when not written.
    bool SaveAudioFile();
    // Back to the shipped document (profile reset).
    void ResetAudioFile();

    const SAudioStyles& Current() const { return m_current; }
    const Json::Value& Device() const { return m_device; }

private:
    // The shipped document becomes the user's file and its Device the held one.
    void TakeShipped();

    std::wstring m_userFile;
    std::wstring m_shippedFile;
    Json::Value m_device;
    SAudioStyles m_current;
};
