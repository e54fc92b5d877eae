/*
 * Keeps the Device object of AudioFile.json in memory and converts its AudioLightInfo keys to and
 * from SAudioStyles. Load takes the user's Device or, failing that, copies the whole shipped
 * document over the user's file. LoadAudioStyles and StoreAudioStyles only touch the held Device
 * and m_current. Nothing reaches disk until SaveAudioFile merges the Device back into a freshly
 * read user document.
 */
#include "app/AudioStyles.h"

#include "platform/DebugTrace.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonAccess.h"
#include "profiles/JsonFile.h"

#include <algorithm>

namespace {

const char* const kRgb[3] = {"R", "G", "B"};

// The Device object of a document; null when there is none usable.
Json::Value DeviceOf(const Json::Value& doc)
{
    const Json::Value& d = JsonMember(doc, "Device");
    return d.isObject() ? d : Json::Value();
}

}  // namespace

CAudioStyleFile::CAudioStyleFile()
    : m_userFile(GetUserDataPath() + L"AudioFile.json"), m_shippedFile(GetDefaultDataPath() + L"AudioFile.json")
{
}

void CAudioStyleFile::SetPaths(std::wstring userFile, std::wstring shippedFile)
{
    m_userFile = std::move(userFile);
    m_shippedFile = std::move(shippedFile);
}

void CAudioStyleFile::TakeShipped()
{
    const CJsonFile json;
    const Json::Value shipped = ReadObjectDocument(json, m_shippedFile);
    m_device = DeviceOf(shipped);
    // An unreadable shipped file leaves m_device null and the user's file untouched, so
    // LoadAudioStyles then yields the defaults.
    if (m_device.isNull()) {
        DebugTrace("AudioFile.json: the shipped file cannot be read");
        return;
    }
    // The whole shipped document is written, not only its Device; WriteJsonValue reports success
    // as 0.
    if (json.WriteJsonValue(m_userFile, shipped) != 0)
        DebugTrace("AudioFile.json: the user's copy cannot be written");
}

void CAudioStyleFile::Load()
{
    // A file that is there but not a JSON object would be overwritten below.
    m_device = DeviceOf(ReadDocumentForUpdate(CJsonFile(), m_userFile));
    if (m_device.isNull())
        TakeShipped();
    LoadAudioStyles();
}

SAudioStyles CAudioStyleFile::LoadAudioStyles()
{
    SAudioStyles s;
    const Json::Value& info = JsonMember(m_device, "AudioLightInfo");
    if (info.isObject()) {
        s.index = JsonToByte(JsonMember(info, "nAudioStyle"));
        // A stored index outside the four styles would select none and reach
        // past the colours: it reads as the first style.
        if (s.index >= SAudioStyles::kCount)
            s.index = 0;
        for (int i = 0; i < SAudioStyles::kCount; ++i) {
            // Names are numbered from 1 and colours from 0: style 2 reads nStyleName3 and
            // nStyleR2, nStyleG2, nStyleB2.
            s.names[static_cast<size_t>(i)] =
                JsonToWString(JsonMember(info, ("nStyleName" + std::to_string(i + 1)).c_str()));
            for (int c = 0; c < 3; ++c)
                s.colours[static_cast<size_t>(i)][static_cast<size_t>(c)] =
                    JsonToByte(JsonMember(info, (std::string("nStyle") + kRgb[c] + std::to_string(i)).c_str()));
        }
    }
    // Without an AudioLightInfo object the defaults (index 0, empty names, all colour steps 0)
    // still replace the current styles.
    m_current = s;
    return s;
}

void CAudioStyleFile::StoreAudioStyles(const SAudioStyles& styles)
{
    m_current = styles;
    // Built fresh, so any stored AudioLightInfo key other than these 17 is dropped.
    Json::Value info(Json::objectValue);
    info["nAudioStyle"] = styles.index;
    for (int i = 0; i < SAudioStyles::kCount; ++i) {
        info["nStyleName" + std::to_string(i + 1)] = ToUtf8(styles.names[static_cast<size_t>(i)]);
        for (int c = 0; c < 3; ++c)
            info[std::string("nStyle") + kRgb[c] + std::to_string(i)] =
                styles.colours[static_cast<size_t>(i)][static_cast<size_t>(c)];
    }
    if (!m_device.isObject())
        m_device = Json::Value(Json::objectValue);
    m_device["AudioLightInfo"] = info;
}

bool CAudioStyleFile::SaveAudioFile()
{
    const CJsonFile json;
    // The user document is re-read so keys outside Device survive; an unreadable one is replaced
    // by an object holding only Device.
    Json::Value doc = ReadDocumentForUpdate(json, m_userFile);
    if (!doc.isObject())
        doc = Json::Value(Json::objectValue);
    doc["Device"] = m_device;
    return json.WriteJsonValue(m_userFile, doc) == 0;
}

void CAudioStyleFile::ResetAudioFile()
{
    TakeShipped();
    LoadAudioStyles();
}
