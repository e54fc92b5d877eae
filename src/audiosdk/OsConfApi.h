#pragma once
// The call forms of the headset's audio configuration library, shared by the
// program (which loads a library at run time from its SDK/ folder) and the
// libraries built here: a simulated one and one on the ALSA mixer.
//
// Every entry point returns 0 on success. Property values travel through
// buffers the caller owns: a get writes NUL-terminated ASCII text (numbers in
// decimal) into the value buffer, never more than kOsValueBufferSize bytes
// (kOsFeatureBufferSize for "GetSupportFeature"); a set reads one raw 32-bit
// integer or float from the start of the value buffer. A parameter buffer,
// when given, starts with 32-bit integers (the channel, or three values for
// "VirtualSurroundEffectControl").
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// One endpoint of the audio driver, 16 bytes, passed by value.
typedef struct SOsEndpoint {
    int32_t handle;
    int32_t type;
    int32_t third;
    int32_t enabled;
} SOsEndpoint;

enum {
    kOsFlowPlayback = 0,
    kOsFlowRecording = 1,
    kOsDirectionGet = 0,
    kOsDirectionSet = 1,
    kOsValueBufferSize = 1024,
    kOsFeatureBufferSize = 2048,
};

// Endpoint types the program chooses from (first match wins, in this order
// for playback): 1 the headset's own output, 12, 7, 4; recording: 2.
enum {
    kOsTypeHeadsetPlayback = 1,
    kOsTypeRecording = 2,
};

// Bits of the first feature word of "GetSupportFeature". The text is
// comma-separated decimal fields; fields 0, 4 and 6 are the three words.
enum {
    kOsFeatureVolume = 0x1,
    kOsFeatureMute = 0x2,
    kOsFeatureMonitorVolume = 0x4,
    kOsFeatureMonitorMute = 0x8,
    kOsFeatureEqualiser = 0x10000,
    kOsFeatureVoiceChanger = 0x20000,
};

typedef int (*OsConfLibInitFn)(void);
typedef int (*OsCreateDeviceListFn)(void);
typedef int (*OsGetDeviceCountFn)(int32_t flow, int32_t* count);
typedef int (*OsGetDeviceByIdFn)(int32_t flow, int32_t index, SOsEndpoint* endpoint);
typedef int (*OsPropertyControlFn)(SOsEndpoint endpoint, const char16_t* name, void** value, void** parameter,
                                   int32_t direction);
// Resolved by the program, never called.
typedef int (*OsUnusedFn)(void);

#ifdef __cplusplus
}
#endif
