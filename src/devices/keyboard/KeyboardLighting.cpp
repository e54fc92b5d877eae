/*
 * Computes the keyboard's lighting picture on a background thread and sends it to the keyboard
 * over a command channel. Setters such as SetLight, SetCustomEffects and SetEffectSequence store
 * live state and wake the thread. Loop waits about 2 ms, calls Turn, and in the two stream modes
 * sends the frame when it changed. Turn counts ticks, runs Step for the selected mode (or the
 * sequence player), overlays per-key effects, and bumps the frame version when any key's entry
 * changed. Every effect reads the key grid through one lazily built SLayout. m_effectMutex guards
 * the effect state and LED tables, m_streamMutex the last streamed image, m_groupMutex the custom
 * groups and m_keyEffectMutex the per-key effects.
 */
#include "devices/keyboard/KeyboardLighting.h"

#include "devices/LightingTables.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

using namespace LightingTables;

namespace {

// N marks an empty grid cell, using the same value as "no key" everywhere else in the class.
constexpr uint8_t N = CKeyboardLighting::kNoKey;

// The key grid: 23 columns x 6 rows of key ids, row 0 at the top.
constexpr uint8_t kGrid[6][23] = {
    {N, N, N, 1, 2, 3, 4, 101, 5, 6, 7, 8, 9, 10, 11, 12, 56, N, N, N, N, N, N},
    {N, N, 0, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 37, N, N, N, N, N},
    {N, N, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 58, N, N, N, N, N},
    {N, N, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 62, 75, N, N, N, N, N, N, N},
    {N, N, 84, 102, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 81, 96, N, N, N, N, N, N},
    {124, 104, 105, 106, 107, 20, 126, 108, 127, 128, 129, 109, 110, 112, 130, 113, 114, 115, N, N, N, N, N},
};

// Keys the grid leaves out, with the row and column whose place they take in
// the whole-keyboard effects (the waves and the breathing, where every key
// moves with the others): ` at the start of the number row, Print Screen,
// Scroll Lock and Pause, Home and End beside the grid's block of six, the
// menu key between Fn and right Ctrl, and the number pad in the columns right
// of the grid. The picture alone shows these modes: the keyboard runs them.
struct SOffGridKey {
    uint8_t key, row, column;
};
// Each entry is drawn only by the wave and breathing steps, which call their colour function with
// the listed row and column as if the key sat there.
constexpr SOffGridKey kOffGridKeys[] = {
    {21, 1, 2},   {13, 0, 18},  {14, 0, 19},  {15, 0, 20},  {36, 1, 17},  {57, 2, 17},  {111, 5, 12},
    {38, 1, 20},  {39, 1, 21},  {40, 1, 22},  {41, 1, 23},  {59, 2, 20},  {60, 2, 21},  {61, 2, 22},  {119, 2, 23},
    {76, 3, 20},  {77, 3, 21},  {78, 3, 22},  {97, 4, 20},  {98, 4, 21},  {99, 4, 22},  {118, 4, 23},
    {116, 5, 20}, {117, 5, 22},
};

// A 192-entry brightness curve. It rises to 255 at index 24, falls to 1 at index 87, and stays 0
// from 88 on, so a twinkle level in the upper part of the range is dark.
constexpr std::array<uint8_t, 192> MakeTwinkle()
{
    constexpr uint8_t head[] = {
        0, 4, 8, 14, 22, 33, 45, 61, 77, 84, 100, 110, 120, 130, 140, 150, 158, 166, 175, 182, 191, 204, 220, 234, 255,
        248, 241, 234, 227, 220, 213, 206, 200, 194, 188, 182, 176, 170, 164, 158, 152, 146, 140, 134, 129, 124,
        119, 114, 109, 104, 99, 94, 89, 85, 81, 77, 73, 69, 65, 61, 57, 53, 49, 45, 42, 39, 36, 33, 30, 27, 24,
        22, 20, 18, 16, 14, 12, 10, 9, 8, 7, 6, 5, 4, 3, 2, 2, 1};
    std::array<uint8_t, 192> t{};
    for (size_t i = 0; i < sizeof(head); ++i)
        t[i] = head[i];
    return t;
}
constexpr std::array<uint8_t, 192> kTwinkle = MakeTwinkle();
static_assert(kTwinkle[24] == 255 && kTwinkle[87] == 1 && kTwinkle[88] == 0, "twinkle curve");

// Per-key turn periods indexed by speed 0 to 4. SetCustomEffects caps the speed at 4 to stay
// inside this array.
constexpr uint8_t kTurnPeriods[5] = {28, 23, 18, 13, 7};

// Ticks between steps, by mode and speed; -1: the mode has no counted step.
int Threshold(int mode, int speed)
{
    speed = std::clamp(speed, 0, 4);
    if (mode == 16 || mode == 18)
        return 4;
    if (mode == 30)
        return speed == 0 ? 1 : 0;
    if ((mode >= 1 && mode <= 15) || mode == 17 || mode == 19 || (mode >= 21 && mode <= 28))
        return 5 - speed;
    return -1;
}

// Player modes are drawn by the effect-sequence player instead of Step.
bool IsPlayerMode(int mode) { return mode == 0 || mode == 20 || mode > 30; }

// Layout data, built once from the grid: the picture's orders follow the
// physical rows and columns, which is all the effects need of them.
struct SLayout {
    std::vector<uint8_t> snake, path, randomKeys;
    std::vector<std::vector<uint8_t>> bands, sweep, columns;
    std::array<int8_t, 256> rowOf{}, columnOf{};

    // rowOf and columnOf record a key's first grid cell. A key that appears in two cells, such as
    // 56, keeps the earlier one and joins the list of all keys once.
    SLayout()
    {
        rowOf.fill(-1);
        columnOf.fill(-1);
        std::vector<uint8_t> all;
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 23; ++c)
                if (kGrid[r][c] != N && rowOf[kGrid[r][c]] < 0) {
                    rowOf[kGrid[r][c]] = static_cast<int8_t>(r);
                    columnOf[kGrid[r][c]] = static_cast<int8_t>(c);
                    all.push_back(kGrid[r][c]);
                }
        // Snake: rows left to right, then right to left; a key that spans
        // two cells comes once.
        std::array<bool, 256> taken{};
        for (int r = 0; r < 6; ++r)
            for (int i = 0; i < 23; ++i) {
                const int c = r % 2 ? 22 - i : i;
                if (kGrid[r][c] != N && !taken[kGrid[r][c]]) {
                    taken[kGrid[r][c]] = true;
                    snake.push_back(kGrid[r][c]);
                }
            }
        // Padded with N to 126 places. Readers skip the N entries.
        snake.resize(126, N);
        // Path: down and up the columns; the remaining places stay empty.
        for (int c = 0; c < 23; ++c)
            for (int i = 0; i < 6; ++i) {
                const int r = c % 2 ? 5 - i : i;
                if (kGrid[r][c] != N)
                    path.push_back(kGrid[r][c]);
            }
        // std::unique removes only repeats that sit next to each other in the walk.
        path.erase(std::unique(path.begin(), path.end()), path.end());
        path.resize(170, N);
        // Bands: twelve slices two columns wide.
        bands.resize(12);
        // Column c goes to band c / 2, so band 11 holds column 22 alone. Each band keeps at most
        // 12 keys.
        for (int c = 0; c < 23; ++c)
            for (int r = 0; r < 6; ++r)
                if (kGrid[r][c] != N && bands[static_cast<size_t>(c / 2)].size() < 12)
                    bands[static_cast<size_t>(c / 2)].push_back(kGrid[r][c]);
        // Columns: 23 columns of up to 7 keys.
        columns.resize(23);
        for (int c = 0; c < 23; ++c)
            for (int r = 0; r < 6; ++r)
                if (kGrid[r][c] != N)
                    columns[static_cast<size_t>(c)].push_back(kGrid[r][c]);
        // Sweep: across the columns and back, 26 steps each way.
        sweep.resize(52);
        for (int s = 0; s < 52; ++s) {
            // Steps 0, 24, 25, 26 and 27 map to columns outside 0 to 22 and stay empty, which
            // gives the sweep a short dark pause at each end. For example, step 1 is column 0 and
            // step 28 is column 22.
            const int c = s < 26 ? s - 1 : 50 - s;
            if (c >= 0 && c < 23)
                sweep[static_cast<size_t>(s)] = columns[static_cast<size_t>(c)];
        }
        // Random keys: a fixed shuffle of the grid's keys.
        randomKeys = all;
        // A fixed seed with xorshift and a Fisher-Yates swap. The shuffle therefore comes out the
        // same on every run.
        uint32_t x = 0x2545F491u;
        for (size_t i = randomKeys.size(); i > 1; --i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            std::swap(randomKeys[i - 1], randomKeys[x % i]);
        }
        // More places than keys: the shuffle repeats.
        for (size_t i = all.size(); i < 104; ++i)
            randomKeys.push_back(randomKeys[i % all.size()]);
        // Exactly 104 places. Mode 10 indexes this with Random() % 104.
        randomKeys.resize(104);
    }
};

// Built on first call by a function-local static, which the language initialises once even under
// concurrent first calls.
const SLayout& Layout()
{
    static const SLayout layout;
    return layout;
}

// Frame entry layout: red in the low byte, then green, then blue, with the intensity level in the
// top byte.
uint32_t Pack(uint8_t red, uint8_t green, uint8_t blue, uint8_t level)
{
    return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16 | uint32_t(level) << 24;
}

uint32_t NowMs()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}


}  // namespace

// Returns kNoKey outside the 6 x 23 grid instead of reading past it.
int CKeyboardLighting::GridKey(int row, int column)
{
    if (row < 0 || row >= kRows || column < 0 || column >= kColumns)
        return kNoKey;
    return kGrid[row][column];
}
const std::vector<uint8_t>& CKeyboardLighting::SnakeOrder() { return Layout().snake; }
const std::vector<uint8_t>& CKeyboardLighting::Path() { return Layout().path; }
const std::vector<std::vector<uint8_t>>& CKeyboardLighting::Bands() { return Layout().bands; }
const std::vector<std::vector<uint8_t>>& CKeyboardLighting::Sweep() { return Layout().sweep; }
const std::vector<uint8_t>& CKeyboardLighting::RandomKeys() { return Layout().randomKeys; }

CKeyboardLighting::CKeyboardLighting(CCommandChannel& channel) : m_channel(channel)
{
    m_ledIndex.fill(kNoKey);
    // Forces the layout to be built now rather than on the light thread's first step.
    Layout();
}

CKeyboardLighting::~CKeyboardLighting() { StopLightThread(); }

void CKeyboardLighting::SetLedIndexTable(const uint8_t* table, int count)
{
    std::lock_guard lock(m_effectMutex);
    m_ledIndex.fill(kNoKey);
    // At most kKeys entries are copied. Keys beyond count keep kNoKey, so they are never streamed.
    for (int i = 0; i < std::min(count, kKeys); ++i)
        m_ledIndex[static_cast<size_t>(i)] = table[i];
}

void CKeyboardLighting::SetLedCount(int count)
{
    // A connect again (resume, replug) sets it while the thread streams.
    std::lock_guard lock(m_effectMutex);
    m_ledCount = std::clamp(count, 0, kKeys);
}

// ---- live state ----

void CKeyboardLighting::SetLight(const LightRecord& light)
{
    // The fields are stored one by one and are not updated as a whole, so the thread can see a mix
    // of old and new values for one turn.
    m_brightness = light.Light;
    m_speed = light.Speed;
    m_fx = light.Fx;
    m_multi = light.MultiColor;
    m_red = light.Red;
    m_green = light.Green;
    m_blue = light.Blue;
    m_group = light.CustomGroup;
    // Effect state is reset only when the mode number changes. A new colour or speed in the same
    // mode keeps the running animation and just forces one step.
    if (m_mode.exchange(light.SelectItem) != light.SelectItem)
        StartEffect(light.SelectItem);
    m_restart = true;
    Wake();
}

LightRecord CKeyboardLighting::Light() const
{
    LightRecord r;
    r.SelectItem = static_cast<uint8_t>(m_mode.load());
    r.Light = m_brightness;
    r.Speed = m_speed;
    r.Fx = m_fx;
    r.MultiColor = m_multi;
    r.Red = m_red;
    r.Green = m_green;
    r.Blue = m_blue;
    r.CustomGroup = static_cast<uint8_t>(m_group.load());
    return r;
}

void CKeyboardLighting::SetAudioLight(const AudioLightRecord& audio)
{
    const auto words = audio.ToWords();
    m_audioWords[0] = words[0];
    m_audioWords[1] = words[1];
    m_audioFlags = audio.ColorTypeFlags;
    Wake();
}

void CKeyboardLighting::ResetEffectState()
{
    std::lock_guard lock(m_effectMutex);
    // Clears every counter and plane so that a newly chosen mode never inherits another mode's
    // levels or ripple. m_peakMark starts at 1, so each column may mark a peak at once.
    m_step = m_counter2 = m_counter3 = 0;
    m_tickCount = 0;
    for (auto& plane : m_ripple)
        plane.fill(0);
    m_level.fill(0);
    m_phase.fill(0);
    m_phase2.fill(0);
    m_state.fill(0);
    m_audio.fill(0);
    m_peakMark.fill(1);
    m_loudness = 0;
}

// Gives keys spread-out colours. Worked example: p runs 0, 33, 66, 99, 132, 165; 165 is above 158,
// so the next is (165 + 97) % 192 = 70, then 103, 136, 169, and then (169 + 97) % 192 = 74.
void CKeyboardLighting::SeedPhases()
{
    // Steps of 33 around the wheel; near the top of the range 97 instead.
    uint8_t p = 0;
    for (int k = 0; k < kKeys; ++k) {
        m_phase[static_cast<size_t>(k)] = p;
        p = static_cast<uint8_t>(p > 158 ? (p + 97) % 192 : p + 33);
    }
}

// Lights all six rows of the column in both planes. Marking the seed as already lit in plane 1
// keeps the ripple from flowing back into it.
void CKeyboardLighting::SeedRippleColumn(int column)
{
    for (auto& plane : m_ripple)
        plane[static_cast<size_t>(column)] = 0x3F;
}

void CKeyboardLighting::StartEffect(int mode)
{
    // ResetEffectState takes m_effectMutex itself, so it runs before this function takes that lock
    // below.
    ResetEffectState();
    {
        std::lock_guard lock(m_streamMutex);
        m_lastStreamedLength = 0;  // a new effect streams its first frame afresh
    }
    if (mode == 19) {
        // Loads the selected group's colours before the effect lock is taken. LoadCustomColours
        // locks m_groupMutex and uploads to the keyboard.
        LoadCustomColours(m_group.load());
    }
    std::lock_guard lock(m_effectMutex);
    switch (mode) {
    case 13:
        SeedRippleColumn(9);
        break;
    case 16:
        SeedRippleColumn(1);
        break;
    case 15:
        for (int c = 0; c < kColumns; ++c)
            for (uint8_t k : Layout().columns[static_cast<size_t>(c)]) {
                // Spreads the twinkle start point by column. Column 3 starts at level 24 with
                // phase 21, so the columns twinkle out of step.
                m_level[k] = static_cast<uint8_t>((c * 8) % 192);
                m_phase[k] = static_cast<uint8_t>((c * 7) % 192);
            }
        break;
    case 22:
        for (int c = 0; c < kColumns; ++c) {
            // In each column the secondary phase starts at 192 - 8 * c and drops by 35 per row.
            // Wheel192 is applied to each value, so the rows get well-separated colours.
            int second = 192 - 8 * c;
            for (int r = 0; r < kRows; ++r) {
                const uint8_t k = kGrid[r][c];
                if (k != N) {
                    m_phase2[k] = Wheel192(second);
                    m_level[k] = Wheel192(second);
                    m_phase[k] = Wheel192(7 * c);
                }
                second -= 35;
            }
        }
        break;
    default:
        SeedPhases();
        break;
    }
    m_player.Restart();
    m_restart = true;
    Wake();
}

// ---- the thread ----

bool CKeyboardLighting::NeedsTurns() const
{
    // Per-key animated effects need turns in every mode. The static modes listed below need none,
    // so the thread can sleep until woken.
    const int mode = m_mode.load();
    if (m_animatedKeyEffect)
        return true;
    if (IsPlayerMode(mode))
        return m_sequenceSize.load() != 0;
    switch (mode) {
    case 6: case 17: case 19: case 28: case 30:
        return false;
    default:
        return true;
    }
}

bool CKeyboardLighting::StartLightThread()
{
    // The thread runs Loop until its stop event is set.
    return m_thread.Start("KB灯光线程", [this](const CEvent& stop) { Loop(stop); });
}

void CKeyboardLighting::StopLightThread()
{
    if (m_thread.IsRunning())
        m_thread.Stop(1000);
}

void CKeyboardLighting::Loop(const CEvent& stop)
{
    for (;;) {
        // While synchronised lighting owns the keyboard nothing is counted:
        // the thread sleeps until the channel's state changes.
        const bool synchronised = m_channel.IsSynchronised();
        // This edge is the moment synchronised lighting gives the keyboard back. Clearing the
        // stream cache forces the next frame out even if it equals the last one sent before.
        if (m_wasSynchronised && !synchronised) {
            // Back to its own picture: drawn, painted and (in the host-driven
            // modes) streamed afresh, even where it did not change.
            {
                std::lock_guard lock(m_streamMutex);
                m_lastStreamedLength = 0;
            }
            m_restart = true;
            m_frameVersion.fetch_add(1, std::memory_order_release);
            if (m_frameChanged)
                m_frameChanged();
        }
        m_wasSynchronised = synchronised;
        uint32_t wait = kInfinite;
        // A closed channel is polled every 100 ms. An open one that is idle and static waits
        // without a timeout for a wake or a state change.
        if (!m_channel.IsOpen())
            wait = 100;
        else if (!synchronised && (NeedsTurns() || m_restart.load()))
            wait = 2;  // a tick is counted 2 ms after the last: waking sooner only costs
        // WaitAny returns the index of the signalled object, so 0 means the stop event.
        if (WaitAny({&stop, &m_wake, &m_channel.StateChanged()}, wait) == 0)
            return;
        if (!m_channel.IsOpen() || m_channel.IsBusy() || m_channel.IsSynchronised())
            continue;
        Turn(NowMs());
        // Host-driven modes: the keyboard shows what the thread computes. A
        // frame goes out only when it changed; a keyboard that stops
        // answering is not flooded.
        if (IsStreamMode()) {
            const int r = StreamIfChanged();
            // Results other than 0 (nothing sent) and 1 (sent) back off for 200 ms. The wait still
            // returns at once when stop is set.
            if (r != 0 && r != 1 && stop.Wait(200) == EWaitResult::Signalled)
                return;
        }
    }
}

bool CKeyboardLighting::Turn(uint32_t nowMs)
{
    std::lock_guard lock(m_effectMutex);
    m_turnChanged = false;
    // A tick is counted at most once per 2 ms of wall time, however often Turn is called. The
    // first call always counts one.
    if (!m_tickStarted || nowMs - m_lastTick >= 2) {
        m_tickStarted = true;
        m_lastTick = nowMs;
        ++m_tickCount;
        m_ticks.fetch_add(1, std::memory_order_relaxed);
    }
    const int mode = m_mode.load();
    // The flag is read and cleared in one operation, so a restart set during this turn is not lost
    // and forces the next step.
    const bool restart = m_restart.exchange(false);
    bool stepped = false;
    if (IsPlayerMode(mode)) {
        RunPlayer(nowMs);
        stepped = true;
    } else {
        const int t = Threshold(mode, m_speed.load());
        bool due = false;
        // The audio stream mode steps once more than one tick has passed, whatever its speed.
        if (mode == kStreamModeAudio)
            due = m_tickCount > 1;
        else if (t >= 0)
            due = m_tickCount >= static_cast<uint32_t>(t);
        if (due || restart) {
            Step(mode, nowMs);
            // The tick count restarts only after a step, so a restart-forced step also delays the
            // next counted step.
            m_tickCount = 0;
            stepped = true;
        }
    }
    if (stepped)
        m_steps.fetch_add(1, std::memory_order_relaxed);
    {
        std::lock_guard effects(m_keyEffectMutex);
        // Per-key effects are painted after the mode's step, so they overwrite those keys' entries
        // every turn.
        if (m_anyKeyEffect)
            ApplyKeyEffects(nowMs);
    }
    // Observers are told only when some key's entry actually changed, because Put sets
    // m_turnChanged only on a difference.
    if (m_turnChanged) {
        m_frameVersion.fetch_add(1, std::memory_order_release);
        if (m_frameChanged)
            m_frameChanged();
    }
    return stepped;
}

// ---- painting helpers ----

int CKeyboardLighting::Scaled(int intensity) const
{
    // Intensity is clamped to 0..255 and then scaled by the brightness level. For example, at a
    // level of 128, an intensity of 255 becomes 255 * 128 / 256 = 127.
    return std::clamp(intensity, 0, 255) * BrightnessLevel(m_brightness.load()) / 256;
}

void CKeyboardLighting::Put(int keyId, uint8_t red, uint8_t green, uint8_t blue, int intensity)
{
    if (keyId < 0 || keyId >= kKeys)
        return;
    const uint32_t e = Pack(red, green, blue, static_cast<uint8_t>(std::clamp(intensity, 0, 255)));
    // The old value comes back from the same operation, so a change is detected without a separate
    // read.
    if (m_frame[static_cast<size_t>(keyId)].exchange(e, std::memory_order_relaxed) != e)
        m_turnChanged = true;
}

// In single-colour mode the wheel argument is ignored and the live colour is used.
void CKeyboardLighting::PutColour(int keyId, uint8_t wheel, int intensity)
{
    if (m_multi.load()) {
        const SRgb c = ColourWheel[wheel % 192];
        Put(keyId, c.red, c.green, c.blue, Scaled(intensity));
    } else {
        Put(keyId, m_red, m_green, m_blue, Scaled(intensity));
    }
}

// Xorshift step. It returns bits 8 to 15 of the state, not the low byte.
uint8_t CKeyboardLighting::Random()
{
    m_random ^= m_random << 13;
    m_random ^= m_random >> 17;
    m_random ^= m_random << 5;
    return static_cast<uint8_t>(m_random >> 8);
}

void CKeyboardLighting::FadeAll(int amount)
{
    for (auto& l : m_level)
        l = static_cast<uint8_t>(std::max(0, l - amount));
}

// Every key at its level in its phase colour (or the live colour).
void CKeyboardLighting::PaintLevels(bool usePhase)
{
    for (int k = 0; k < kKeys; ++k)
        PutColour(k, usePhase ? m_phase[static_cast<size_t>(k)] : m_step, m_level[static_cast<size_t>(k)]);
}

bool CKeyboardLighting::RippleEmpty() const
{
    for (uint8_t b : m_ripple[0])
        if (b)
            return false;
    return true;
}

// The ripple front (plane 0) lights its cells; with spread it moves one cell
// outward per step, never back over a cell it lit (plane 1).
void CKeyboardLighting::StepRipple(bool spread)
{
    // Plane 0 is the live front and plane 1 the cells already lit. Each byte is one column with
    // rows as bits 0 to 5, which is why everything is masked with 0x3F.
    auto& front = m_ripple[0];
    auto& seen = m_ripple[1];
    m_counter2 = Wheel192(m_counter2 + 7);
    for (int c = 0; c < kColumns; ++c)
        for (int r = 0; r < kRows; ++r)
            if (front[static_cast<size_t>(c)] >> r & 1) {
                const uint8_t k = kGrid[r][c];
                if (k != N) {
                    m_level[k] = 255;
                    m_phase[k] = m_counter2;
                }
            }
    FadeAll(12);
    if (spread) {
        std::array<uint8_t, kColumns> next{};
        for (int c = 0; c < kColumns; ++c) {
            const uint8_t f = front[static_cast<size_t>(c)];
            seen[static_cast<size_t>(c)] |= f;
            // A front cell spreads up and down in its own column and to the same rows in the
            // neighbouring columns. Worked example: a seeded full column 9 (0x3F) gives 0x3F to
            // columns 8 and 10 next step, while column 9 itself is removed as seen.
            uint8_t n = static_cast<uint8_t>((f << 1 | f >> 1 | f) & 0x3F);
            if (c > 0)
                next[static_cast<size_t>(c - 1)] |= f;
            if (c + 1 < kColumns)
                next[static_cast<size_t>(c + 1)] |= f;
            next[static_cast<size_t>(c)] |= n;
        }
        for (int c = 0; c < kColumns; ++c)
            front[static_cast<size_t>(c)] = next[static_cast<size_t>(c)] & ~seen[static_cast<size_t>(c)] & 0x3F;
        // Once the front dies out, the seen plane is cleared, so a later seed or trigger can
        // ripple over the same cells again.
        if (RippleEmpty())
            seen.fill(0);
    } else {
        // Without spread, each triggered cell lights once and the front is dropped.
        front.fill(0);
    }
    for (int k = 0; k < kKeys; ++k)
        PutColour(k, m_phase[static_cast<size_t>(k)], m_level[static_cast<size_t>(k)]);
}

void CKeyboardLighting::StepShow()
{
    // 20 steps of six-key groups, 31 of alternating key pairs, a ripple from
    // key 69, then a wait until key 115 has faded.
    const auto& keys = Layout().randomKeys;
    FadeAll(10);
    if (m_counter3 < 20) {
        for (int i = 0; i < 6; ++i) {
            const uint8_t k = keys[static_cast<size_t>((m_counter3 * 6 + i) % keys.size())];
            m_level[k] = 255;
            m_phase[k] = Wheel192(m_counter3 * 9);
        }
        ++m_counter3;
    } else if (m_counter3 < 51) {
        const auto& path = Layout().path;
        // Pairs of path places 0 to 61. This phase never reaches the 170-place end of the path.
        const size_t i = static_cast<size_t>((m_counter3 - 20) * 2) % 120;
        for (size_t j : {i, i + 1})
            if (path[j] != N) {
                m_level[path[j]] = 255;
                m_phase[path[j]] = Wheel192(m_counter3 * 5);
            }
        ++m_counter3;
    } else if (m_counter3 == 51) {
        RippleAt(69);
        ++m_counter3;
    } else if (m_counter3 == 52) {
        if (!RippleEmpty()) {
            StepRipple(true);
            return;
        }
        // The show restarts only once the ripple is gone and key 115 has faded below 10.
        if (m_level[115] < 10)
            m_counter3 = 0;
    }
    PaintLevels(true);
}

void CKeyboardLighting::Step(int mode, uint32_t nowMs)
{
    // Fx 0 runs the animation forward. Any other value runs it backward.
    const bool forward = m_fx.load() == 0;
    const bool multi = m_multi.load() != 0;
    auto advance = [&](int amount) { m_step = Wheel192(m_step + (forward ? amount : -amount)); };
    switch (mode) {
    case 1: case 2: case 12: {
        advance(1);
        auto wave = [&](uint8_t k, int r, int c) {
            // Mode 12 varies the colour by row, modes 1 and 2 by column. For example, in mode 1
            // with several colours, column 3 sits 21 wheel places ahead of column 0.
            const int along = mode == 12 ? r : c;
            const int perMulti = mode == 1 ? 7 : mode == 2 ? 2 : 24;
            const int perSingle = mode == 1 ? 7 : mode == 2 ? 1 : 11;
            if (multi)
                PutColour(k, Wheel192(m_step + perMulti * along), 255);
            else
                PutColour(k, 0, WaveTable[static_cast<size_t>((m_step + perSingle * along) % 96)]);
        };
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c)
                if (kGrid[r][c] != N)
                    wave(kGrid[r][c], r, c);
        for (const SOffGridKey& o : kOffGridKeys)
            wave(o.key, o.row, o.column);
        break;
    }
    case 3: {
        advance(1);
        const auto& snake = Layout().snake;
        for (size_t i = 0; i < snake.size(); ++i)
            if (snake[i] != N) {
                if (multi)
                    PutColour(snake[i], Wheel192(m_step + 5 * static_cast<int>(i)), 255);
                else
                    PutColour(snake[i], 0, WaveTable[(m_step + 5 * i) % 96]);
            }
        break;
    }
    case 4: {
        advance(1);
        const SRgb c = ColourWheel[m_step];
        for (int k = 0; k < kKeys; ++k)
            Put(k, c.red, c.green, c.blue, Scaled(255));
        break;
    }
    case 5: case 26: {
        const uint8_t before = m_step;
        // The breathing curve is indexed 0 to 127. In mode 26 each wrap from 127 back to 0 moves
        // on to the next of the four colours.
        m_step = static_cast<uint8_t>((m_step + 1) % 128);
        if (mode == 26 && m_step < before)
            m_counter2 = static_cast<uint8_t>((m_counter2 + 1) % 4);
        const int level = BreathingCurve[m_step];
        auto breathe = [&](uint8_t k, int c) {
            if (mode == 26) {
                const SRgb p = FourColours[m_counter2];
                Put(k, p.red, p.green, p.blue, Scaled(level));
            } else {
                PutColour(k, Wheel192(7 * c), level);
            }
        };
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c)
                if (kGrid[r][c] != N)
                    breathe(kGrid[r][c], c);
        for (const SOffGridKey& o : kOffGridKeys)
            breathe(o.key, o.column);
        break;
    }
    case 6: {
        const auto& bands = Layout().bands;
        for (int k = 0; k < kKeys; ++k)
            PutColour(k, 0, 255);
        if (multi)
            for (size_t b = 0; b < bands.size(); ++b)
                for (uint8_t k : bands[b])
                    PutColour(k, Wheel192(138 - 12 * static_cast<int>(b)), 255);
        break;
    }
    case 7: case 25:
        for (int k = 0; k < kKeys; ++k) {
            auto& l = m_level[static_cast<size_t>(k)];
            auto& s = m_state[static_cast<size_t>(k)];
            // Reactive keys rise: state 1 (set by RippleAt) climbs by 15 to 255 in 17 steps, state
            // 2 falls by 5 to 0 in 51 steps, and state 0 rests.
            if (s == 1) {
                l = static_cast<uint8_t>(std::min(255, l + 15));
                if (l == 255)
                    s = 2;
            } else if (s == 2) {
                l = static_cast<uint8_t>(std::max(0, l - 5));
                if (l == 0)
                    s = 0;
            }
        }
        PaintLevels(true);
        break;
    case 8: case 13: case 16:
        // Modes 13 and 16 reseed their start column whenever the ripple has died. Mode 8 ripples
        // only from triggered keys.
        if (mode != 8 && RippleEmpty())
            SeedRippleColumn(mode == 13 ? 9 : 1);
        StepRipple(true);
        break;
    case 9:
        StepRipple(false);
        break;
    case 10:
        FadeAll(8);
        for (int i = 0; i < 6; ++i) {
            const uint8_t k = Layout().randomKeys[Random() % 104];
            m_level[k] = 255;
            m_phase[k] = static_cast<uint8_t>(Random() % 192);
        }
        PaintLevels(true);
        break;
    case 11:
        for (auto& p : m_phase)
            p = Wheel192(p + (forward ? 1 : -1));
        for (int k = 0; k < kKeys; ++k)
            PutColour(k, m_phase[static_cast<size_t>(k)], 255);
        break;
    case 14:
        StepShow();
        break;
    case 15: case 22:
        for (int k = 0; k < kKeys; ++k) {
            auto& l = m_level[static_cast<size_t>(k)];
            // Each level counts through the twinkle curve and wraps at 192 to a new random colour.
            // Mode 15 counts by 2, so it twinkles twice as fast as mode 22.
            l = static_cast<uint8_t>(l + (mode == 15 ? 2 : 1));
            if (l >= 192) {
                l = 0;
                m_phase[static_cast<size_t>(k)] = static_cast<uint8_t>(Random() % 192);
            }
            const SRgb c = ColourWheel[m_phase[static_cast<size_t>(k)]];
            Put(k, c.red, c.green, c.blue, Scaled(kTwinkle[l]));
        }
        break;
    case 17: {
        const uint8_t fx = m_fx.load();
        // Fx picks one fixed wheel colour. Values 1 to 3 give their own colour and any other value
        // gives 174.
        const uint8_t wheel = fx == 1 ? 25 : fx == 2 ? 70 : fx == 3 ? 95 : 174;
        const SRgb c = ColourWheel[wheel];
        for (int k = 0; k < kKeys; ++k)
            Put(k, c.red, c.green, c.blue, Scaled(255));
        break;
    }
    case 18: {
        advance(1);
        const auto& bands = Layout().bands;
        for (size_t b = 0; b < bands.size(); ++b)
            for (uint8_t k : bands[b]) {
                const SRgb c = ColourWheel[Wheel192(m_step + 7 * static_cast<int>(b))];
                Put(k, c.red, c.green, c.blue, Scaled(255));
            }
        break;
    }
    case 19:
        for (int k = 0; k < kKeys; ++k) {
            const uint32_t c = m_custom[static_cast<size_t>(k)].load(std::memory_order_relaxed);
            Put(k, static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16), Scaled(255));
        }
        break;
    case 21: {
        FadeAll(6);
        // A trail walks the 170-place path one place per step. Empty places just let the trail
        // fade.
        const uint8_t k = Layout().path[m_counter2 % 170];
        m_counter2 = static_cast<uint8_t>((m_counter2 + 1) % 170);
        if (k != N) {
            m_level[k] = 254;
            m_phase[k] = m_step;
        }
        advance(3);
        PaintLevels(true);
        break;
    }
    case 23: case 27:
        // Blinks by wall time, not by tick count. Each switch to on moves the colour on, by 16
        // wheel places or to the next of the four colours.
        if (nowMs - m_lastBlink >= FlashPeriodMs(m_speed.load())) {
            m_lastBlink = nowMs;
            m_blinkOn = !m_blinkOn;
            if (m_blinkOn) {
                m_step = Wheel192(m_step + 16);
                m_counter2 = static_cast<uint8_t>((m_counter2 + 1) % 4);
            }
        }
        for (int k = 0; k < kKeys; ++k) {
            if (!m_blinkOn)
                Put(k, 0, 0, 0, 0);
            else if (mode == 27)
                Put(k, FourColours[m_counter2].red, FourColours[m_counter2].green, FourColours[m_counter2].blue, Scaled(255));
            else
                PutColour(k, m_step, 255);
        }
        break;
    case 24: {
        FadeAll(5);
        // One sweep column is lit per step. The empty steps at each end let the keyboard fade
        // fully.
        for (uint8_t k : Layout().sweep[m_counter2 % 52])
            m_level[k] = 255;
        m_counter2 = static_cast<uint8_t>((m_counter2 + 1) % 52);
        PaintLevels(false);
        break;
    }
    case 28:
        for (int k = 0; k < kKeys; ++k)
            Put(k, 0, 0, 0, 0);
        break;
    case 29:
        StepAudio();
        break;
    case 30: {
        // Only the first three sync values are used here, each clamped to 0 to 255.
        const uint8_t r = static_cast<uint8_t>(std::clamp(m_sync[0].load(), 0, 255));
        const uint8_t g = static_cast<uint8_t>(std::clamp(m_sync[1].load(), 0, 255));
        const uint8_t b = static_cast<uint8_t>(std::clamp(m_sync[2].load(), 0, 255));
        for (int k = 0; k < kKeys; ++k)
            Put(k, r, g, b, Scaled(255));
        break;
    }
    default:
        break;
    }
}

// ---- audio-reactive sub-modes ----

void CKeyboardLighting::StepAudio()
{
    const AudioLightRecord a = AudioLightRecord::FromWords(m_audioWords[0], m_audioWords[1], m_audioFlags);
    std::array<int, kAudioLevels> h{};
    for (int i = 0; i < kAudioLevels; ++i) {
        // Converts a level to a height where 600 is silent. For example, a level of 1000 gives 600
        // - 300 = 300. A level above 2000 gives a negative value, which is replaced by 500. The
        // levels are cleared after reading, so the next step sees zeros until new audio is fed.
        h[static_cast<size_t>(i)] = 600 - m_audio[static_cast<size_t>(i)] * 600 / 2000;
        if (h[static_cast<size_t>(i)] < 0)
            h[static_cast<size_t>(i)] = 500;
    }
    m_audio.fill(0);
    const bool seven = a.SevenColorFlags != 0;
    m_step = Wheel192(m_step + 3);
    // lit[r][c]: the key is inside a bar this step.
    bool lit[kRows][kColumns] = {};
    auto bars = [&](const std::array<int, 6>& groups, bool vertical) {
        std::array<int, 6> sums{};
        size_t i = 0;
        for (int g = 0; g < 6; ++g) {
            int s = 0;
            for (int j = 0; j < groups[static_cast<size_t>(g)] && i < h.size(); ++j)
                s += h[i++];
            sums[static_cast<size_t>(g)] = s / 3;
        }
        for (int r = 0; r < kRows; ++r) {
            const int len = std::clamp((600 - std::clamp(sums[static_cast<size_t>(r)], 0, 600)) * kColumns / 600, 0, kColumns);
            for (int c = 0; c < len; ++c)
                lit[r][vertical && r % 2 ? kColumns - 1 - c : c] = true;
        }
    };
    switch (a.AudioMode) {
    case 0: case 4:
        for (int c = 0; c < kColumns; ++c) {
            const int v = h[static_cast<size_t>(c % kAudioLevels)];
            // Bars rise from the bottom row. For example, v = 300 gives (400 * 6) / 600 = 4 lit
            // rows, and a silent 600 gives 1.
            const int cells = std::clamp((600 - v + 100) * 6 / 600, 0, 6);
            for (int r = kRows - cells; r < kRows; ++r)
                lit[r][c] = true;
            // Mode 4 flashes the bar's top key once per peak. The column can mark again only after
            // its top-row key has faded below 10.
            if (a.AudioMode == 4 && cells > 0 && m_peakMark[static_cast<size_t>(c)]) {
                const uint8_t top = kGrid[kRows - cells][c];
                if (top != N) {
                    m_level[top] = 255;
                    m_peakMark[static_cast<size_t>(c)] = 0;
                }
            }
            if (a.AudioMode == 4 && kGrid[0][c] != N && m_level[kGrid[0][c]] < 10)
                m_peakMark[static_cast<size_t>(c)] = 1;
        }
        break;
    case 1: {
        m_counter2 = static_cast<uint8_t>((m_counter2 + 1) % kAudioLevels);
        for (int r = 0; r < kRows; ++r) {
            const int h1 = h[static_cast<size_t>((m_counter2 + 3 * r) % kAudioLevels)];
            const int h2 = h[static_cast<size_t>(11 + r)];
            // h1 = 0 lights 9 - 2 = 7 columns from the left. h1 = 600 gives a negative count,
            // clamped to none. The right bar works the same way from the right edge, up to 14
            // columns.
            const int left = std::clamp(9 - (h1 * 12 + 1200) / 600, 0, 9);
            const int right = std::clamp(14 - (h2 * 12 + 1200) / 600, 0, 14);
            for (int c = 0; c < left; ++c)
                lit[r][c] = true;
            for (int c = 0; c < right; ++c)
                lit[r][kColumns - 1 - c] = true;
        }
        break;
    }
    case 2: {
        int sum = 0;
        for (int v : h)
            sum += v;
        const int avg = sum / kAudioLevels;
        // Louder sound adds more per step. An average of 300 adds 25 - 12 = 13, so a ripple from
        // key 51 starts on the sixth step.
        m_loudness += 25 - avg * 25 / 600;
        if (m_loudness >= 71) {
            m_loudness = 0;
            RippleAt(51);
        }
        StepRipple(true);
        break;
    }
    case 3: {
        int sum = 0;
        for (int v : h)
            sum += v;
        const int s = (sum / kAudioLevels) * 20 / 600;
        m_counter2 = Wheel192(m_counter2 + s);
        const auto& bands = Layout().bands;
        for (size_t b = 0; b < bands.size(); ++b)
            for (uint8_t k : bands[b]) {
                if (static_cast<int>(b) < 20 - s) {
                    m_level[k] = 255;
                    m_phase[k] = Wheel192(m_counter2 + 9 * static_cast<int>(b));
                } else {
                    m_level[k] = static_cast<uint8_t>(std::max(0, m_level[k] - 10));
                }
            }
        for (int k = 0; k < kKeys; ++k) {
            const SRgb c = ColourWheel[m_phase[static_cast<size_t>(k)]];
            Put(k, c.red, c.green, c.blue, Scaled(m_level[static_cast<size_t>(k)]));
        }
        // Mode 3 paints its own bands and returns before the shared painting below.
        return;
    }
    case 5:
        // The group sizes say how many levels each row sums. Each sum is divided by 3, and the bar
        // length is (600 - sum) * 23 / 600 columns.
        bars({2, 3, 3, 4, 5, 7}, false);
        break;
    case 6:
        bars({2, 2, 3, 4, 5, 5}, true);
        break;
    default:
        break;
    }
    // The ripple mode paints from levels alone. Keys below 10 show the background colour, the rest
    // the foreground or rotating colour.
    if (a.AudioMode == 2) {
        for (int k = 0; k < kKeys; ++k) {
            const uint8_t l = m_level[static_cast<size_t>(k)];
            if (l < 10)
                Put(k, a.BkColorR, a.BkColorG, a.BkColorB, Scaled(255));
            else if (seven)
                Put(k, ColourWheel[Wheel192(m_step * 3)].red, ColourWheel[Wheel192(m_step * 3)].green,
                    ColourWheel[Wheel192(m_step * 3)].blue, Scaled(l));
            else
                Put(k, a.FgColorR, a.FgColorG, a.FgColorB, Scaled(l));
        }
        return;
    }
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const uint8_t k = kGrid[r][c];
            if (k == N)
                continue;
            if (lit[r][c]) {
                m_level[k] = 255;
                m_phase[k] = Wheel192(m_step + 7 * c);
            } else {
                m_level[k] = static_cast<uint8_t>(std::max(0, m_level[k] - 25));
            }
            const uint8_t l = m_level[k];
            if (l < 10) {
                Put(k, a.BkColorR, a.BkColorG, a.BkColorB, Scaled(255));
            } else if (seven) {
                const SRgb w = ColourWheel[m_phase[k]];
                Put(k, w.red, w.green, w.blue, Scaled(l));
            } else {
                Put(k, a.FgColorR, a.FgColorG, a.FgColorB, Scaled(l));
            }
        }
}

void CKeyboardLighting::FeedAudioLevels(const int* levels, int count)
{
    // Levels beyond count are stored as zero, so a short feed reads as silence for the missing
    // levels.
    count = std::clamp(count, 0, 500);
    std::lock_guard lock(m_effectMutex);
    for (int i = 0; i < kAudioLevels; ++i)
        m_audio[static_cast<size_t>(i)] = i < count ? levels[i] : 0;
}

void CKeyboardLighting::SetSyncColour(const int* values, int count)
{
    count = std::clamp(count, 0, 6);
    // At most six values are taken. The rest of m_sync keeps its old values.
    for (int i = 0; i < count; ++i)
        m_sync[static_cast<size_t>(i)] = values[i];
    m_restart = true;
    Wake();
}

void CKeyboardLighting::TriggerRipple(int keyId)
{
    std::lock_guard lock(m_effectMutex);
    RippleAt(keyId);
    Wake();
}

void CKeyboardLighting::RippleAt(int keyId)
{
    // Only the first grid cell holding the key is used. A key outside the grid starts no ripple
    // and no reactive rise.
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            if (kGrid[r][c] == keyId) {
                for (auto& plane : m_ripple)
                    plane[static_cast<size_t>(c)] |= static_cast<uint8_t>(1 << r);
                if (keyId >= 0 && keyId < kKeys)
                    m_state[static_cast<size_t>(keyId)] = 1;
                return;
            }
}

// ---- per-key effects ----

void CKeyboardLighting::SetCustomEffects(const std::vector<std::optional<LightRecord>>& effects, bool restart)
{
    std::lock_guard lock(m_keyEffectMutex);
    bool any = false, animated = false;
    for (int k = 0; k < kKeys; ++k) {
        SKeyEffect& e = m_keyEffects[static_cast<size_t>(k)];
        // Keys past the end of effects count as having no effect.
        const auto& r = static_cast<size_t>(k) < effects.size() ? effects[static_cast<size_t>(k)] : std::nullopt;
        e.present = r.has_value();
        if (!r)
            continue;
        any = true;
        e.type = r->SelectItem;
        e.brightness = r->Light;
        e.speed = std::min<uint8_t>(r->Speed, 4);
        e.direction = r->Fx;
        e.multi = r->MultiColor;
        e.red = r->Red;
        e.green = r->Green;
        e.blue = r->Blue;
        // Types 0, 2 and 3 change over time, so NeedsTurns keeps the thread turning while any of
        // them is present.
        animated = animated || e.type == 0 || e.type == 2 || e.type == 3;
        // Without restart, counters carry on, so changing an effect's colour does not restart its
        // animation.
        if (restart) {
            e.counter = e.wheel = e.turns = 0;
            e.on = true;
            e.lastToggle = 0;
        }
    }
    m_anyKeyEffect = any;
    m_animatedKeyEffect = animated;
    m_restart = true;
    Wake();
}

void CKeyboardLighting::ApplyKeyEffects(uint32_t nowMs)
{
    for (int k = 0; k < kKeys; ++k) {
        SKeyEffect& e = m_keyEffects[static_cast<size_t>(k)];
        if (!e.present)
            continue;
        const int level = BrightnessLevel(e.brightness);
        switch (e.type) {
        case 0: {
            // Breathing advances by speed + 4 per turn and wraps after 127. At each wrap the
            // colour moves one wheel place, stopping at 191.
            e.counter = static_cast<uint8_t>(e.counter + e.speed + 4);
            if (e.counter > 127) {
                e.counter = 0;
                if (e.wheel < 191)
                    ++e.wheel;
            }
            const SRgb c = ColourWheel[e.wheel];
            Put(k, c.red, c.green, c.blue, BreathingCurve[e.counter] * level / 256);
            break;
        }
        case 1:
            Put(k, e.red, e.green, e.blue, level);
            break;
        case 2: {
            if (e.lastToggle == 0)
                e.lastToggle = nowMs;
            // The blink period is kTurnPeriods[speed] * 200 ms, for example 28 * 200 = 5600 ms at
            // speed 0 and 1400 ms at speed 4. The first turn only records the start time.
            if (nowMs - e.lastToggle >= kTurnPeriods[e.speed] * 200u) {
                e.lastToggle = nowMs;
                e.on = !e.on;
                e.wheel = static_cast<uint8_t>(e.wheel + 14 > 191 ? 0 : e.wheel + 14);
            }
            const SRgb c = e.multi ? ColourWheel[e.wheel] : SRgb{e.red, e.green, e.blue};
            if (e.on)
                Put(k, c.red, c.green, c.blue, level);
            else
                Put(k, 0, 0, 0, 0);
            break;
        }
        case 3: {
            // The colour moves one wheel place every kTurnPeriods[speed] turns and wraps from 191
            // to 0.
            if (++e.turns >= kTurnPeriods[e.speed]) {
                e.turns = 0;
                e.wheel = static_cast<uint8_t>(e.wheel >= 191 ? 0 : e.wheel + 1);
            }
            const SRgb c = ColourWheel[e.wheel];
            Put(k, c.red, c.green, c.blue, level);
            break;
        }
        default:
            Put(k, 0, 0, 0, 0);
            break;
        }
    }
}

// ---- effect sequence ----

void CKeyboardLighting::SetEffectSequence(const std::vector<EffectStep>& steps)
{
    {
        std::lock_guard lock(m_sequenceMutex);
        m_sequence = steps;
        // The size is kept apart from the vector so NeedsTurns can read it without the sequence
        // lock.
        m_sequenceSize = steps.size();
    }
    m_restart = true;
    Wake();
}

void CKeyboardLighting::RunPlayer(uint32_t nowMs)
{
    // The step is copied under the sequence lock and drawn after it is released. A later
    // SetEffectSequence therefore never changes the step while it is being drawn.
    auto put = [this](int k, uint8_t r, uint8_t g, uint8_t b, int level) { Put(k, r, g, b, level); };
    EffectStep s;
    {
        std::lock_guard lock(m_sequenceMutex);
        const EffectStep* step = m_player.Advance(nowMs, m_sequence);
        if (!step) {
            CSequencePlayer::DrawOff(kKeys, put);
            return;
        }
        s = *step;
    }
    // The turn counts the ticks (one each 2 ms); blinking goes at the keyboard's speed.
    m_player.Draw(nowMs, s, kKeys, m_speed.load(), &m_tickCount, put);
}

// ---- the picture ----

uint32_t CKeyboardLighting::Entry(int keyId) const
{
    if (keyId < 0 || keyId >= kKeys)
        return 0;
    return m_frame[static_cast<size_t>(keyId)].load(std::memory_order_relaxed);
}

bool CKeyboardLighting::IsStreamMode() const
{
    const int mode = m_mode.load();
    return mode == kStreamModeAudio || mode == kStreamModeExternal;
}

size_t CKeyboardLighting::BuildStreamImage(uint8_t* image, size_t capacity) const
{
    // The image is 3 bytes per LED, placed by the LED index table and not by key id. LEDs no key
    // maps to stay black.
    const size_t length = static_cast<size_t>(3 * m_ledCount);
    if (capacity < length)
        return 0;
    std::memset(image, 0, length);
    for (int k = 0; k < kKeys; ++k) {
        const uint8_t led = m_ledIndex[static_cast<size_t>(k)];
        if (led == kNoKey || led >= m_ledCount)
            continue;
        const uint32_t e = Entry(k);
        const uint32_t level = e >> 24;
        for (int c = 0; c < 3; ++c)
            image[3 * led + c] = static_cast<uint8_t>(((e >> (8 * c)) & 0xFF) * level >> 8);
    }
    return length;
}

int CKeyboardLighting::StreamIfChanged()
{
    if (!IsStreamMode()) {
        std::lock_guard lock(m_streamMutex);
        m_lastStreamedLength = 0;  // the next stream starts afresh
        return 0;
    }
    std::array<uint8_t, 3 * kKeys> image{};
    size_t length = 0;
    {
        // The light index table and count change when the keyboard connects again.
        std::lock_guard lock(m_effectMutex);
        length = BuildStreamImage(image.data(), image.size());
    }
    if (length == 0)
        return 0;
    std::lock_guard lock(m_streamMutex);
    // An identical image is not sent again. Only a send that returns 1 updates the cache, so a
    // failed frame is retried on the next turn.
    if (length == m_lastStreamedLength && std::equal(image.begin(), image.begin() + length, m_lastStreamed.begin()))
        return 0;
    const int r = m_channel.StreamLighting(image.data(), static_cast<uint32_t>(length));
    if (r == 1) {
        m_lastStreamed = image;
        m_lastStreamedLength = length;
        ++m_streamed;
    }
    return r;
}

// ---- custom colours ----

void CKeyboardLighting::SetCustomGroups(const std::vector<ColourGroup>& groups)
{
    std::lock_guard lock(m_groupMutex);
    m_groups = groups;
}

std::vector<CKeyboardLighting::ColourGroup> CKeyboardLighting::CustomGroups() const
{
    std::lock_guard lock(m_groupMutex);
    return m_groups;
}

void CKeyboardLighting::SelectCustomGroup(int group)
{
    // Only the selection is stored. The group's colours are loaded when mode 19 starts or
    // LoadCustomColours is called.
    m_group = std::max(0, group);
    Wake();
}

int CKeyboardLighting::LoadCustomColours(int group)
{
    {
        std::lock_guard lock(m_groupMutex);
        const bool known = group >= 0 && static_cast<size_t>(group) < m_groups.size();
        for (int k = 0; k < kKeys; ++k) {
            // An unknown group loads default-constructed colours instead of reading past the list.
            const CustomColour c = known ? m_groups[static_cast<size_t>(group)][static_cast<size_t>(k)] : CustomColour{};
            m_custom[static_cast<size_t>(k)] = Pack(c.Red, c.Green, c.Blue, 0);
        }
    }
    m_group = std::max(0, group);
    m_restart = true;
    Wake();
    return UploadCustomColours();
}

int CKeyboardLighting::SetCustomKeyColour(int keyId)
{
    // Acts only in the custom mode. The key takes the live colour, both in the running picture and
    // in the stored group.
    if (m_mode.load() != 19 || keyId < 0 || keyId >= kKeys)
        return 0;
    const CustomColour c{m_red, m_green, m_blue, 255};
    m_custom[static_cast<size_t>(keyId)] = Pack(c.Red, c.Green, c.Blue, 0);
    {
        std::lock_guard lock(m_groupMutex);
        const size_t group = static_cast<size_t>(m_group.load());
        // The group list grows to reach the selected group, so setting a key in a new group never
        // indexes past the end.
        if (m_groups.size() <= group)
            m_groups.resize(group + 1);
        m_groups[group][static_cast<size_t>(keyId)] = c;
    }
    m_restart = true;
    Wake();
    return UploadCustomColours();
}

int CKeyboardLighting::SetAllCustomColours(bool on)
{
    const CustomColour c = on ? CustomColour{m_red, m_green, m_blue, 255} : CustomColour{0, 0, 0, 255};
    {
        std::lock_guard lock(m_groupMutex);
        const size_t group = static_cast<size_t>(m_group.load());
        if (m_groups.size() <= group)
            m_groups.resize(group + 1);
        m_groups[group].fill(c);
    }
    for (auto& e : m_custom)
        e = Pack(c.Red, c.Green, c.Blue, 0);
    m_restart = true;
    Wake();
    return UploadCustomColours();
}

int CKeyboardLighting::UploadCustomColours()
{
    // Returns 0 without writing outside the custom mode or before the LED count is known.
    if (m_mode.load() != 19 || m_ledCount == 0)
        return 0;
    std::array<uint8_t, 3 * kKeys> image{};
    for (int k = 0; k < kKeys; ++k) {
        const uint8_t led = m_ledIndex[static_cast<size_t>(k)];
        if (led > 170 || led >= m_ledCount)
            continue;
        const uint32_t c = m_custom[static_cast<size_t>(k)].load();
        image[3 * led] = static_cast<uint8_t>(c);
        image[3 * led + 1] = static_cast<uint8_t>(c >> 8);
        image[3 * led + 2] = static_cast<uint8_t>(c >> 16);
    }
    if (m_channel.IsOpen())
        m_channel.BeginConfig();
    // Writes 3 bytes per LED, the same layout as the stream image but without brightness scaling.
    const int r = m_channel.WriteCustomLighting(image.data(), static_cast<uint32_t>(3 * m_ledCount), 0, 512);
    m_channel.EndConfig();
    if (r != 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return r;
}
