/*
 * Drives the mouse preview by writing LED entries into the shared engine through Put. On each
 * counted tick, Turn either runs the user's sequence player or, for modes below 10, bumps a
 * counter and steps the mode once the counter reaches the speed's period. Put packs colour and
 * level and flags a change only when an entry differs, so Turn and ApplyLedEffects bump the frame
 * version at most once per pass. Setters keep the parameters in atomics. SetLight clears the
 * effect state when the mode index changes, and SetLight, SetSequence and TriggerPress raise
 * m_needStep so that NeedsTurns keeps the thread turning until the new state has stepped once.
 */
#include "devices/mouse/MousePreview.h"

#include "devices/LightingTables.h"

#include <algorithm>

using namespace LightingTables;

namespace {

// Step periods in counted ticks for speed indexes 0 to 4, with 0 the slowest; at 2 ms a tick,
// speed 0 steps at most every 56 ms.
constexpr uint8_t kPeriods[5] = {28, 23, 18, 13, 7};

}  // namespace

// Columns 0 to 5 each light LEDs n and 13 - n (column 2 lights LEDs 2 and 11), and column 6 lights
// 6, 14 and 7; the -1 places are skipped by every loop over a column.
const std::array<std::array<int, 3>, CMousePreview::kColumns> CMousePreview::Columns = {{
    {0, -1, 13}, {1, -1, 12}, {2, -1, 11}, {3, -1, 10}, {4, -1, 9}, {5, -1, 8}, {6, 14, 7},
}};

// Any speed above 4 is clamped to the last period, so speed 9 steps every 7 ticks.
int CMousePreview::StepPeriod(uint8_t speed)
{
    return kPeriods[speed < 5 ? speed : 4];
}

// The parameters are stored relaxed and outside the lock; a turn reads each of them separately.
void CMousePreview::SetLight(const LightRecord& light)
{
    m_light.store(light.Light, std::memory_order_relaxed);
    m_speed.store(light.Speed, std::memory_order_relaxed);
    m_fx.store(light.Fx, std::memory_order_relaxed);
    m_multi.store(light.MultiColor, std::memory_order_relaxed);
    m_red.store(light.Red, std::memory_order_relaxed);
    m_green.store(light.Green, std::memory_order_relaxed);
    m_blue.store(light.Blue, std::memory_order_relaxed);
    // Under the turn's lock, so that a turn running with the old values
    // cannot take the new ones' first step for done.
    std::lock_guard lock(m_mutex);
    // exchange returns the previous index, so only a different mode resets the levels and ring;
    // m_mode starts at -1, so the first SetLight always resets.
    if (m_mode.exchange(light.SelectItem) != light.SelectItem)
        Reset();
    m_needStep.store(true);
}

// Runs with m_mutex held, from SetLight only. m_phase and m_hue are left as they were.
void CMousePreview::Reset()
{
    m_level.fill(0);
    m_state.fill(0);
    m_counter = 0;
    // Only trigger flag 0 ends up set, which is ring position 0 for StepFlow's rotation.
    for (int i = 0; i < CLightEngine::kTriggerFlags; ++i) {
        m_engine.SetTriggerFlag(i, i == 0);
        m_engine.SetReactiveValue(i, 0);
    }
    // Column reactive values are cleared separately, however many trigger flags the engine counts.
    for (int c = 0; c < kColumns; ++c)
        m_engine.SetReactiveValue(c, 0);
    m_player.Restart();
}

void CMousePreview::SetSequence(const std::vector<EffectStep>& steps)
{
    std::lock_guard lock(m_mutex);
    // A copy of the steps; the player then starts again from the first one.
    m_sequence = steps;
    m_player.Restart();
    m_needStep.store(true);
}

size_t CMousePreview::SequenceSize() const
{
    std::lock_guard lock(m_mutex);
    return m_sequence.size();
}

void CMousePreview::ApplyLedEffects(const std::vector<LightRecord>& list)
{
    std::lock_guard lock(m_mutex);
    m_changed = false;
    // Records past the fifteenth are ignored, and absent records leave their LED's entry as it
    // was.
    for (int i = 0; i < kLeds && static_cast<size_t>(i) < list.size(); ++i) {
        const LightRecord& r = list[static_cast<size_t>(i)];
        if (!r.IsPresent())
            continue;
        const int level = BrightnessLevel(r.Light);
        const SRgb own{r.Red, r.Green, r.Blue};
        // The first frame of each per-LED effect: breathing starts dark, the
        // colour cycle at the wheel's first colour, blinking on.
        switch (r.SelectItem) {
        case 0: Put(i, own.red, own.green, own.blue, BreathingCurve[0] * level / 256); break;
        case 1:
        case 2: Put(i, own.red, own.green, own.blue, level); break;
        case 3: Put(i, ColourWheel[0].red, ColourWheel[0].green, ColourWheel[0].blue, level); break;
        default: Put(i, 0, 0, 0, 0); break;
        }
    }
    // One version bump for the whole list, and none if every entry already matched.
    if (m_changed)
        m_version.fetch_add(1, std::memory_order_release);
}

bool CMousePreview::TriggerPress()
{
    // The mode is checked before taking the lock, so a press outside mode 6, the reactive step,
    // returns at once.
    if (m_mode.load(std::memory_order_relaxed) != 6)
        return false;
    std::lock_guard lock(m_mutex);
    for (int i = 0; i < kLeds; ++i) {
        m_state[static_cast<size_t>(i)] = 1;
        m_level[static_cast<size_t>(i)] = 255;
        // Hues fall in 0 to 191, the size of the colour wheel StepReactive indexes.
        m_hue[static_cast<size_t>(i)] = static_cast<uint8_t>(Random() % 192);
    }
    m_needStep.store(true);
    return true;
}

uint8_t CMousePreview::LedLevel(int led) const
{
    std::lock_guard lock(m_mutex);
    return led >= 0 && led < kLeds ? m_level[static_cast<size_t>(led)] : 0;
}

uint8_t CMousePreview::LedState(int led) const
{
    std::lock_guard lock(m_mutex);
    return led >= 0 && led < kLeds ? m_state[static_cast<size_t>(led)] : 0;
}

// Returns the top byte of the 32-bit xorshift state.
uint8_t CMousePreview::Random()
{
    // xorshift: enough for picture colours, and the same on every run.
    m_random ^= m_random << 13;
    m_random ^= m_random >> 17;
    m_random ^= m_random << 5;
    return static_cast<uint8_t>(m_random >> 24);
}

bool CMousePreview::NeedsTurns() const
{
    // A pending first step wins over every mode, including mode -1 before any light is set.
    if (m_needStep.load())
        return true;
    const int mode = m_mode.load(std::memory_order_relaxed);
    // Static (3) and off (9) draw the same frame on every step, so after their first step nothing
    // needs to turn.
    if (mode == 3 || mode == 9)
        return false;
    std::lock_guard lock(m_mutex);
    if (mode == 6)
        return std::any_of(m_state.begin(), m_state.end(), [](uint8_t s) { return s != 0; });
    if (mode >= kFirstUserMode)
        return !m_sequence.empty();
    return true;
}

// Ticks are counted at most one per call, and m_lastTick takes nowMs, so a late call does not
// catch up on missed ticks.
bool CMousePreview::Turn(uint32_t nowMs)
{
    std::lock_guard lock(m_mutex);
    // The first call only sets the time base and never steps.
    if (!m_tickStarted) {
        m_tickStarted = true;
        m_lastTick = nowMs;
        return false;
    }
    // Unsigned subtraction keeps the test right when the millisecond counter wraps.
    if (nowMs - m_lastTick < kTickMs)
        return false;
    m_lastTick = nowMs;
    m_ticks.fetch_add(1, std::memory_order_relaxed);
    m_changed = false;
    const int mode = m_mode.load(std::memory_order_relaxed);
    bool stepped = false;
    if (mode >= kFirstUserMode) {
        RunPlayer(nowMs);
        stepped = true;
    } else if (++m_counter >= StepPeriod(m_speed.load(std::memory_order_relaxed))) {
        m_counter = 0;
        Step(mode);
        stepped = true;
    }
    if (stepped) {
        m_steps.fetch_add(1, std::memory_order_relaxed);
        // Cleared only after a step has really run, so NeedsTurns stays true until the change is
        // drawn.
        m_needStep.store(false);
    }
    if (m_changed)
        m_version.fetch_add(1, std::memory_order_release);
    return stepped;
}

void CMousePreview::Put(int led, uint8_t red, uint8_t green, uint8_t blue, int level)
{
    // Levels outside 0 to 255 are clamped, so callers may pass raw products.
    const uint32_t packed = CLightEngine::Pack(red, green, blue, static_cast<uint8_t>(std::clamp(level, 0, 255)));
    if (m_engine.GetLedEntry(led) == packed)
        return;
    m_engine.SetLedEntry(led, packed);
    m_changed = true;
}

void CMousePreview::Step(int mode)
{
    // The base steps write every entry; the version moves only on a change.
    std::array<uint32_t, kLeds> before{};
    for (int i = 0; i < kLeds; ++i)
        before[static_cast<size_t>(i)] = m_engine.GetLedEntry(i);
    switch (mode) {
    case 0: StepWave(); break;
    case 1: m_engine.StepSpectrum(); break;
    case 2: m_engine.StepBreathing(); break;
    case 3: m_engine.StepStatic(); break;
    case 4: m_engine.StepFlash(m_lastTick); break;
    case 5: StepFlow(); break;
    case 6: StepReactive(); break;
    case 7: m_engine.StepBreathingFourColours(); break;
    case 8: m_engine.StepFlashFourColours(m_lastTick); break;
    default: m_engine.StepOff(); break;
    }
    for (int i = 0; i < kLeds && !m_changed; ++i)
        m_changed = before[static_cast<size_t>(i)] != m_engine.GetLedEntry(i);
}

void CMousePreview::StepWave()
{
    const bool forward = m_fx.load(std::memory_order_relaxed) != 0;
    const int brightness = BrightnessLevel(m_light.load(std::memory_order_relaxed));
    // Multicolour: each column takes the hue 7 wheel places past the previous one; with m_phase
    // 10, the columns get hues 11, 18, 25 and so on up to 53.
    if (m_multi.load(std::memory_order_relaxed)) {
        m_phase = CLightEngine::Step(forward, 192, m_phase, 1);
        int h = (m_phase + 1) % 192;
        for (const auto& column : Columns) {
            const SRgb c = ColourWheel[static_cast<size_t>(h)];
            for (int led : column)
                if (led >= 0)
                    Put(led, c.red, c.green, c.blue, brightness);
            h = (h + 7) % 192;
        }
        return;
    }
    // Single colour: the record's colour, with each column's level read from the 96-entry
    // WaveTable 7 places further on and scaled by brightness / 256.
    m_phase = CLightEngine::Step(forward, 96, m_phase, 1);
    int w = (m_phase + 1) % 96;
    const uint8_t r = m_red.load(std::memory_order_relaxed), g = m_green.load(std::memory_order_relaxed),
                  b = m_blue.load(std::memory_order_relaxed);
    for (const auto& column : Columns) {
        const int level = brightness * WaveTable[static_cast<size_t>(w)] / 256;
        for (int led : column)
            if (led >= 0)
                Put(led, r, g, b, level);
        w = (w + 7) % 96;
    }
}

void CMousePreview::StepFlow()
{
    const bool forward = m_fx.load(std::memory_order_relaxed) != 0;
    const int brightness = BrightnessLevel(m_light.load(std::memory_order_relaxed));
    m_phase = CLightEngine::Step(forward, 192, m_phase, 1);
    // The base's column operations: re-arm, rotate the ring, decay.
    m_engine.TriggerReactiveLights(9);
    m_engine.RotateTriggerMask(forward);
    for (int c = 0; c < kColumns; ++c)
        m_engine.DecayReactiveLight(c, 0);
    // The column the flow enters from, 0 forward and 6 backward; while it is lit, multicolour
    // columns copy the colour already in their top LED.
    const int lead = forward ? 0 : kColumns - 1;
    const bool leadLit = m_engine.ReactiveValue(lead) != 0;
    const bool multi = m_multi.load(std::memory_order_relaxed) != 0;
    for (int c = 0; c < kColumns; ++c) {
        const auto& column = Columns[static_cast<size_t>(c)];
        SRgb colour{m_red.load(std::memory_order_relaxed), m_green.load(std::memory_order_relaxed),
                    m_blue.load(std::memory_order_relaxed)};
        if (multi) {
            // m_phase moves 12 wheel places per column inside the loop, so one step advances it by
            // 1 plus 84 in all.
            m_phase = Wheel192(m_phase + 12);
            colour = ColourWheel[m_phase];
            if (leadLit) {
                const uint32_t e = m_engine.GetLedEntry(column[0]);
                // The entry is unpacked as red in the low byte, then green, then blue.
                colour = {static_cast<uint8_t>(e), static_cast<uint8_t>(e >> 8), static_cast<uint8_t>(e >> 16)};
            }
        }
        const int level = brightness * m_engine.ReactiveValue(c) / 256;
        for (int led : column)
            if (led >= 0)
                Put(led, colour.red, colour.green, colour.blue, level);
    }
}

void CMousePreview::StepReactive()
{
    const int brightness = BrightnessLevel(m_light.load(std::memory_order_relaxed));
    const bool multi = m_multi.load(std::memory_order_relaxed) != 0;
    for (int i = 0; i < kLeds; ++i) {
        uint8_t& level = m_level[static_cast<size_t>(i)];
        uint8_t& state = m_state[static_cast<size_t>(i)];
        // State 1 rises by 15 a step and turns to 2 at 255; state 2 falls by 15 and turns to 0 at
        // 0. After TriggerPress sets 255, one step flips the state to 2 and 17 more bring the
        // level to 0.
        if (state == 1) {
            level = static_cast<uint8_t>(std::min(255, level + 15));
            if (level == 255)
                state = 2;
        } else if (state == 2) {
            level = static_cast<uint8_t>(std::max(0, level - 15));
            if (level == 0)
                state = 0;
        }
        // Multicolour uses each LED's own hue from the last press, and otherwise the record's
        // colour.
        const SRgb c = multi ? ColourWheel[m_hue[static_cast<size_t>(i)] % 192]
                             : SRgb{m_red.load(std::memory_order_relaxed), m_green.load(std::memory_order_relaxed),
                                    m_blue.load(std::memory_order_relaxed)};
        Put(i, c.red, c.green, c.blue, brightness * level / 256);
    }
}

void CMousePreview::RunPlayer(uint32_t nowMs)
{
    auto put = [this](int i, uint8_t r, uint8_t g, uint8_t b, int level) { Put(i, r, g, b, level); };
    const EffectStep* s = m_player.Advance(nowMs, m_sequence);
    // With no step from Advance, every LED is drawn off through Put.
    if (!s) {
        CSequencePlayer::DrawOff(kLeds, put);
        return;
    }
    // Blinking goes at the mouse's own speed.
    m_player.Draw(nowMs, *s, kLeds, m_speed.load(std::memory_order_relaxed), nullptr, put);
}
