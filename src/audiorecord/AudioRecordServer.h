#pragma once
// The helper's side of the link: one main program at a time (a new
// connection replaces the old one), the control codes, the style colour,
// and the packets made from captured blocks.
#include "audiorecord/AudioLink.h"
#include "audiorecord/LevelAnalyzer.h"

#include <array>
#include <atomic>
#include <mutex>

class CAudioRecordServer {
public:
    explicit CAudioRecordServer(int listenFd, int sampleRate = 44100);
    ~CAudioRecordServer();
    CAudioRecordServer(const CAudioRecordServer&) = delete;
    CAudioRecordServer& operator=(const CAudioRecordServer&) = delete;

    // Waits up to timeoutMs for a connection or frames and handles them.
    void Poll(int timeoutMs);
    // From the capture thread: kBlock samples; sends the packets that are on.
    void OnBlock(const float* samples);
    // From the capture thread: the capture's state (kCapture*); a change
    // goes to the main program, and a main program that connects hears it.
    void SetCaptureState(int64_t state);
    // Set by control code 5.
    bool QuitRequested() const { return m_quit.load(); }
    bool HasClient() const;

private:
    void Accept();
    void ReadClient();
    void Handle(const AudioLink::SFrame& f);
    void DropClient();
    void SendCaptureState(int client);  // under m_sendMutex

    int m_listen;
    // The socket is opened, read and closed by the polling thread only; the
    // capture thread sends under m_sendMutex, which the closing side also
    // takes. Reading never waits for a send, so a goodbye always gets through.
    std::mutex m_sendMutex;
    std::atomic<int> m_client{-1};
    std::atomic<bool> m_sendFailed{false};
    AudioLink::CFrameReader m_reader;
    std::mutex m_mutex;  // the switches and the analyser
    bool m_levels = false;
    bool m_colours = false;
    CLevelAnalyzer m_analyzer;
    // The style colour in slider steps 0..9 (white until told).
    std::array<int, 3> m_styleSteps{9, 9, 9};
    void ApplyStyle();  // under m_mutex
    std::atomic<bool> m_quit{false};
    std::atomic<int64_t> m_captureState{AudioLink::kCaptureUnknown};
};
