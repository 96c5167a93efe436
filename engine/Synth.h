#pragma once

#include <limits>

#include <complex>
#include <cstdint>
#include <vector>

#include "AmpCabinet.h"
#include "Biquad.h"
#include "Chorus.h"
#include "CpuDispatch.h"
#include "Drive.h"
#include "Enhancer.h"
#include "Exciter.h"
#include "KeyTuning.h"
#include "Limits.h"
#include "OutputChain.h"
#include "Params.h"
#include "Plate.h"
#include "Preamp.h"
#include "Tables.h"
#include "Tremolo.h"
#include "VoiceLanes.h"

namespace ombrel
{

// One modal resonator: complex state rotated once per internal sample.
struct Mode
{
    double re = 0.0, im = 0.0;
    double freeCos = 1.0, freeSin = 0.0; // rotation with the damper lifted
    double dampCos = 1.0, dampSin = 0.0; // rotation with the damper fully down
    double dispGain = 0.0;  // displacement at the hammer per unit of im, 1/(2 pi f)
    double outIm = 0.0;     // weight in the pickup signal
    double forceGain = 0.0; // share of the hammer impulse entering re
    double outRe = 0.0;     // weight in the direct signal
};

// Mode indices.
enum ModeIndex
{
    kTine = 0,
    kClang = 1,
    kBell = 2,
    kToneBar = 3,
    kStrike = 4,
    kTink = 5,
    kBellCompanion = 6,
    kGlock0 = 7
};

using cplx = std::complex<double>;

class Synth
{
public:
    struct Voice
    {
        Mode modes[kNumModes];
        uint32_t modeMask = 0;
        bool active = false;
        bool keyDown = false;
        bool contact = false;
        bool contactSeen = false;
        double hammerPos = 0.0;
        double hammerVel = 0.0;
        double hammerK = 0.0;
        double hammerInvMass = 0.0;
        double hammerExponent = 2.5;
        int32_t contactLeft = 0;
        double velCurveS = 0.0;
        double velScale = 0.0;
        double velExp = 1.6;
        double prevPickup = 1.0;
        double pickupGain = 0.0;
        double level = 0.0;
        int32_t silentSamples = 0;
        bool fading = false;
        double symOffset = 0.0;
        double clangLevel = 0.0;
        double bellLevel = 0.0;
        double strikeWeight = 0.0;
        double damper = 0.0;
        double gain = 1.0;
        double gainTarget = 1.0;
        double gainCoef = 1.0;
        double clangExp = 3.0;
        double bellFreq = 0.0;
        double bellSoftFreq = 0.0;
        double bellT60 = 1.0;
        double bellDampT60 = 1.0;
        double bell6Level = 0.0;
        double bell6Exp = 1.4;
        double glockLevel = 0.0;
        double glockGain[kGlockModes] {};
        double glockExp = 2.4;
        bool glockOn = false;
        double tinkLevel = 0.0;
        double tinkFloor = 0.0;
        double bellVelExp[2] {};
        double directScale = 0.0;
        int32_t tickHold = 0;
        double tickLpCoef = 0.5;
        double tickDecay = 0.999;
        double tickExp = 3.4;
        double tickHpCoef = 0.7;
        cplx lines[kNumLines] {};
        cplx lineFree[kNumLines] {};
        cplx lineDamped[kNumLines] {};
        int32_t lineKey = -1;
        bool linesPending = false;
        double strikeVel = 0.0;
        double linesLevel = 0.0;
        double refAmp = 1.0;
        int32_t lineIdx[kNumLines] {};
        int32_t lineCount = 0;
        int32_t lineFade = 0;
        double airBase = 0.0;
        double airLevel = 0.0;
        double airRef = 1.0;
        double airCount = 0.0;
        double airDecay = 1.0;
        cplx airStep[3] {};
        cplx airRot[3] {};
        double tickLevel = 0.0;
        double tickSmooth = 0.0;
        double tickKeyLevel = 0.0;
        double tickPrevX = 0.0;
        double tickHp1 = 0.0, tickHp2 = 0.0;
        double tickLp1 = 0.0, tickLp2 = 0.0;
        double noiseLevel = 0.0;
        double noiseDecay = 0.0;
        double noiseKeyLevel = 0.0;
        double noiseLpCoef = 0.0;
        double noiseGain = 0.0;
        double noiseLp1 = 0.0, noiseLp2 = 0.0;
        double noiseEnv = 0.0;
        double velocity = 0.0;
        double relAmp[2] {};
        double relStep = 0.0;
        double relStep2 = 0.0;
        double relHpCoef = 0.0;
        double relHp1 = 0.0, relHp2 = 0.0;
        double relPrevX = 0.0, relPrevHp1 = 0.0;
        double relBq1State[2] {}, relBq2State[2] {};
        double relBq1[5] {}, relBq2[5] {};
        double relFreq = 0.0;
        double relTau = 0.0;
        double relTime = 0.0;
        int32_t relDelay1 = 0;
        int32_t relDelay2 = 0;
        int32_t relSamples = 0;
        int32_t relPartials = 0;
        double relPartIm[kRelMax] {};
        double relPartRe[kRelMax] {};
        double relPartCos[kRelMax] {}, relPartSin[kRelMax] {};
        double relPartKick[kRelMax] {};
        int32_t bankCount = 0;
        int32_t noiseSamples = 0;
        double noiseHpCoef = 0.0;
        double noisePrevX = 0.0;
        double noiseHp = 0.0;
        double noiseLp3 = 0.0, noiseLp4 = 0.0;
        double thudAmp = 0.0;
        double thudDecay = 0.0;
        double noiseDirect = 1.0;
        double bankA[kBankMax] {}, bankB[kBankMax] {}, bankIn[kBankMax] {};
        double bankY1[kBankMax] {}, bankY2[kBankMax] {};
    };

    // Default glock partials for keys without their own.
    static const double kGlockHz[kGlockModes];
    static const double kGlockT60[kGlockModes];
    static const double kGlockGain[kGlockModes];

    // Constructed in the state for 44100 Hz; prepare() before rendering.
    Synth();

    // Derives every rate-dependent value, silences everything and applies
    // the stored snapshot again. The only call besides construction that allocates.
    void prepare(double sampleRate);

    // Takes the block's snapshot.
    void setParams(const Params& p);

    // Writes n samples of each channel.
    void render(float* left, float* right, int n);

    // Note operations; velocity is the curved velocity 0..1.
    void noteOn(int note, float velocity);
    void noteOff(int note);
    void allNotesOff();

    // One key's calibration for the current model, key tuning and snapshot.
    void calibrate(int note, Voice& v) const;

    // One internal sample of hammer and modes; returns the pickup displacement.
    double step(Voice& v, bool damperOn, double& directOut) const;

    // Adds one voice for n internal samples (n <= 2 * kChunk) into mixA and mixB.
    void renderVoice(Voice& v, int n);

    // Sets the voice active and lists it for rendering; every voice that
    // starts sounding goes through here (render() only visits listed voices).
    void startSounding(Voice& v);
    int recordOf(const Voice& v) const noexcept;

    // Record index r: the key voices, then the ghosts.
    Voice& record(int r) noexcept { return r < kNumVoices ? voices[r] : ghosts[static_cast<size_t>(r - kNumVoices)]; }
    const Voice& record(int r) const noexcept
    {
        return r < kNumVoices ? voices[r] : ghosts[static_cast<size_t>(r - kNumVoices)];
    }

    Params params;
    Voice voices[kNumVoices];
    std::vector<Voice> ghosts;
    std::vector<Voice*> scratch;
    // Record indices of the listed voices in record order; a listed voice
    // that is no longer active leaves the list at the end of a chunk.
    std::vector<int32_t> sounding;
    std::vector<uint8_t> listed; // per record
    // Which build runs the voices side by side: the widest this machine has
    // (a narrower one gives the same output, more slowly).
    InstructionSet laneSet = instructionSet();
    // Off: every voice's core, lines and air run on their own, one voice at a
    // time: the reference the lanes match bit for bit.
    bool sideBySide = true;
    int32_t calibratedVersion[kNumVoices] {};
    int32_t tuningVersion = 0;
    KeyTuning liveTuning[3];
    bool pedalDown = false;
    uint32_t rngA = 22222;
    uint32_t rngB = 33333;
    double rate2 = 88200.0;
    double dt = 1.0 / 88200.0;
    double damperCoef = 0.0;
    double fadeCoef = 0.0;
    double silenceThr = 0.0;
    int32_t rampLen = 88;
    double ampIn = 0.0;
    double ampOut = 0.0;
    double ampPrev = 0.0;
    std::vector<double> cabIR;
    std::vector<double> cabHist;
    int32_t cabPos = 0;
    CabinetConvolver cabTail; // the cabinet response after its first taps
    double symSmoothed = -1e9;
    double symTarget = 0.0;
    double mixA[2 * kChunk] {};
    double mixB[2 * kChunk] {};
    double fir[kFirTaps] {};
    double firRing[2 * kFirTaps] {};
    int32_t firPos = 0;
    Biquad voicingLP;
    Biquad peak450;
    Biquad shelf2k5;
    Biquad lp8k5;
    Biquad bassShelf;
    Biquad trebleTilt;
    Biquad chorusLP[3];
    Biquad exciterHP[2];
    // What the filters above were last designed from: a filter is redesigned
    // only when its inputs differ. NaN (never equal) until the first design.
    struct FilterInputs
    {
        static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
        double rate = kNone;
        double voicingHz = kNone, voicingQ = kNone;
        double bassGain = kNone;
        double exciterHz = kNone;
        double treble = kNone;
    } designedFor;
    double svfG = 0.0;
    double svfS1 = 0.0, svfS2 = 0.0;
    double normalGain = 0.0;
    double overtoneGain = 0.0;
    std::vector<float> chorusBuf;
    int32_t chorusPos = 0;
    double chorusPhase[2] {};
    double tremGain[2] { 1.0, 1.0 };
    double tremNorm = 1.0;
    Plate plate;
    bool plateOn = false;
    double tremPhase = 0.0;
    // The chain's settings for the current snapshot and rate.
    ChainSettings chainSettings;
    // Which stages of the chain rest (see ChainRest).
    ChainRest chainRest;
    // Silence passes resting stages without per-sample work. Tests turn it off
    // to compare with the full per-sample path.
    bool idleShortcut = true;
    // While the chain's input is silent, states too small to reach the output
    // are set to +0 (see flushIdleChain). Tests turn it off to compare.
    bool idleFlush = true;
    // Tests only: the cabinet as one direct sum over its whole response, the
    // exact reference for the partitioned convolution. Set before prepare.
    bool exactCabinet = false;

private:
    // One chunk's working rows for each sounding voice: its pickup output,
    // its direct output before lines and air, and its gain, per internal sample.
    struct VoiceRows
    {
        double a[2 * kChunk];
        double b[2 * kChunk];
        double gain[2 * kChunk];
        // Where the rows are: the arrays above (stride 1) or a lane block
        // (stride = lanes); the gain row shares the pickup row's stride.
        const double* outA;
        const double* outB;
        const double* outGain;
        int strideA;
        int strideB;
        double peak;
        double air;
        bool extrasDone; // lines and air already in outB (side by side)
        bool inLanes;    // the core ran in the voice's lane, which found...
        double energy;   // ...its modes' energy for the silence check
        // The hammer noise and release noise, run ahead in record order (their
        // draws follow one another in that order) and added in the voice's turn.
        const double* noiseOut; // what the noise adds per sample (o + the resonators, or o)
        int noiseStride;
        bool noiseDone;
        bool noiseBank;
        double rel[2 * kChunk];
        int relCount; // samples of rel written
        bool relDone;
        const double* relOut; // the release noise: rel (stride 1) or a lane block
        int relStride;
        bool relLanes; // the release runs side by side (it sounds through the chunk)
        const double* noiseX; // the values drawn for the hammer noise
        const double* relX;   // for the release side by side
        const double* tickX;  // for the tick
        const double* tickOut; // the tick, when it ran ahead
        int tickStride;
        bool tickDone; // never set in the row of renderVoice(), whose voice runs its own noise
    };
    std::vector<BankGroup> bankGroup; // one
    // The noise generators (SynthNoise.cpp). Per chunk: every listed voice's
    // hammer and release noise ahead, in record order; then each voice's noise
    // and tick into the mixes in its turn (a lone voice's run there).
    void noiseAhead(int n, const int32_t* order, int count);
    void addNoise(Voice& v, int n, const VoiceRows& in);
    void noiseLanes(int n, const int32_t* order, int count);
    void tickLanes(int n, const int32_t* order, int count);
    void releaseLanes(int n, const int32_t* order, int count);
    double releaseFastDecay() const noexcept;
    double startReleaseChunk(Voice& v, int n) const;
    std::vector<ReleaseGroup> releaseGroup = std::vector<ReleaseGroup>(1);
    void endQuietNoise(Voice& v) const;
    void endQuietNoise(Voice& v, double energy) const;
    template <bool kAdd>
    int renderReleaseInto(Voice& v, int n, double* out, const double* drawn);
    // The chunk's drawn values kept for the lanes: per voice at most n each
    // for the hammer noise, the release and the tick.
    std::vector<double> noiseDraws = std::vector<double>(static_cast<size_t>(3 * 2 * kChunk) * kNumRecords);
    std::vector<TickGroup> tickGroup = std::vector<TickGroup>(1);
    // The noise lane groups' output blocks of one chunk: one row per voice for
    // its hammer noise, its release and its tick, and the lanes left over in
    // the last group of each number of resonators, of the releases and of the ticks.
    std::vector<double> noiseLaneOut =
        std::vector<double>(static_cast<size_t>(2 * kChunk) * (3 * kNumRecords + (kBankMax + 3) * kMaxLanes));
    size_t noiseLaneUsed = 0;
    double* takeNoiseBlock(int lanes) noexcept;
    std::vector<double> laneOut; // the lane groups' output blocks of one chunk
    size_t laneOutUsed = 0;
    double* takeLaneBlock(int lanes) noexcept;
    std::vector<VoiceRows> rows;      // one per record, plus one for renderVoice()
    std::vector<int32_t> chunkOrder;  // the chunk's sounding records
    // The voices' lanes, kept from chunk to chunk (SynthLanes.cpp).
    std::vector<LaneGroup> laneGroup; // kLaneGroups
    std::vector<int16_t> laneHome;    // per record: group * kMaxLanes + lane, or -1
    std::vector<int16_t> groupsInUse; // groups holding voices
    std::vector<int16_t> groupsFree;
    bool lanesChanged = false;         // a voice came, left, changed kind or dropped a mode
    std::vector<uint64_t> laneOrder;   // regrouping: the voices by kind and modes on
    std::vector<int16_t> groupStart;   // regrouping: each new group's first voice in laneOrder
    std::vector<int16_t> groupTaken;   // regrouping: the lane group each new group takes
    std::vector<int16_t> groupClaim;   // regrouping: per lane group, the new group taking it
    // Where the voice's damper is heading: down (1) once neither key nor pedal holds it.
    double damperTarget(const Voice& v) const noexcept { return (!v.keyDown && !pedalDown) ? 1.0 : 0.0; }
    void resetLanes() noexcept;
    void loadLane(int group, int lane, int r) noexcept;
    void storeLane(const LaneGroup& g, int lane) noexcept;
    void leaveLane(int r, bool keep) noexcept;
    void storeLanes() noexcept;
    void freeEmptyGroups() noexcept;
    void moveLane(int group, int lane, int to) noexcept;
    void placeLanes(const int32_t* order, int count) noexcept;
    void regroupLanes(const int32_t* order, int count) noexcept;
    InstructionSet setFor(int count) const noexcept;
    std::vector<ExtraGroup> extraGroup; // one
    void laneExtras(int n, const int32_t* order, int count);
    void renderSounding(int n);
    double beginVoice(Voice& v);
    void voiceCore(Voice& v, int n, VoiceRows& out) const;
    void laneCores(int n, const int32_t* order, int count);
    void finishVoice(Voice& v, int n, const VoiceRows& in);
    void sizeForRate(double fs);
    // Steps the voice until the hammer leaves, as calibration needs: only the
    // tine and tone bar rotate (the mask) and take the hammer's impulse.
    void referenceStrike(Voice& v) const;
    void applyGhostCap();
    void startLines(Voice& v);
    OMBREL_AVX2_CLONES void renderNoise(Voice& v, int n);
    void renderRelease(Voice& v, int n);
    void renderTick(Voice& v, int n);
    // laneEnergy: the modes' energy the lanes found (they have dropped the
    // inaudible modes already), or null to look at the modes here.
    void endIfSilent(Voice& v, int n, double peak, const double* laneEnergy = nullptr);
    // The output chain over one chunk; silent: mixA and mixB are +0 throughout
    // (they need not hold it).
    void renderChain(float* left, float* right, int count, bool silent);
    // Sets the chain's filter states that are too small to be heard to +0.
    void flushIdleChain() noexcept;
    // The chain's stages as views of the records above.
    Drive driveView() noexcept;
    Preamp preampView() noexcept;
    Enhancer enhancerView() noexcept;
    AmpCabinet ampView() noexcept;
    Chorus chorusView() noexcept;
    Tremolo tremoloView() noexcept;
};

// Noise generators: 32-bit LCG; a draw is the new state as a signed 32-bit
// integer divided by 2^31, in [-1, 1).
inline double drawNoise(uint32_t& state) noexcept
{
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(static_cast<int32_t>(state)) * (1.0 / 2147483648.0);
}

// count draws in a row into out, as many drawNoise calls would give them.
void drawNoiseInto(uint32_t& state, double* out, int count) noexcept;

} // namespace ombrel
