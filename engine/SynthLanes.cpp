// The voices' lanes from chunk to chunk: which lane holds which voice, and
// the few moments a voice's lane is loaded from its record or written back.
//
// A voice out of hammer contact keeps its lane while it sounds: its mode state
// and rotations stay in the lanes, and only its per-lane settings are read
// from the record each chunk. The record gets the damper, gain and pickup
// back every chunk (the rest of the engine reads them), the tine and the tone
// bar too (the lines and the air read them), and every mode when the voice
// leaves its lane and at the end of each render call, so that between calls
// every record holds its voice's whole state. Anything that writes a record
// between calls goes through startSounding() (note on, note off), prepare()
// or renderVoice(), which let the lane go without writing it back.
//
// Any grouping gives the same output (each lane does exactly its voice's
// scalar steps, and each voice's rows are added in record order), so a voice
// stays where it is until it leaves, its damper starts or stops moving (its
// group then runs the other kernel, or it moves to a group of that kind), or
// a group can be emptied into the others.
#include <algorithm>
#include <cmath>

#include "Synth.h"

namespace ombrel
{
namespace
{

constexpr int kFree = -1;

// An empty lane: at rest, turning by identity with zero weight, no gain.
void clearLane(LaneGroup& g, int l) noexcept
{
    for (int m = 0; m < kNumModes; ++m)
    {
        g.re[m][l] = g.im[m][l] = 0.0;
        g.freeCos[m][l] = g.dampCos[m][l] = 1.0;
        g.freeSin[m][l] = g.dampSin[m][l] = 0.0;
        g.outIm[m][l] = g.outRe[m][l] = 0.0;
        g.energyWeight[m][l] = 0.0;
    }
    g.damper[l] = g.damperTarget[l] = 0.0;
    g.gain[l] = g.gainTarget[l] = g.gainCoef[l] = 0.0;
    g.prevPickup[l] = g.pickupGain[l] = g.symOffset[l] = g.directScale[l] = 0.0;
    g.glockOn[l] = 0;
    g.peak[l] = g.energy[l] = 0.0;
    g.quiet[l] = 0;
    g.owner[l] = kFree;
    g.mask[l] = 0;
}

// Mode m of lane l off: at rest with zero weight.
void clearMode(LaneGroup& g, int l, int m) noexcept
{
    g.re[m][l] = g.im[m][l] = 0.0;
    g.freeCos[m][l] = g.dampCos[m][l] = 1.0;
    g.freeSin[m][l] = g.dampSin[m][l] = 0.0;
    g.outIm[m][l] = g.outRe[m][l] = 0.0;
    g.energyWeight[m][l] = 0.0;
}

// Everything lane a of g keeps between chunks, into the free lane b of h.
void copyLane(const LaneGroup& g, int a, LaneGroup& h, int b) noexcept
{
    for (int m = 0; m < kNumModes; ++m)
    {
        h.re[m][b] = g.re[m][a];
        h.im[m][b] = g.im[m][a];
        h.freeCos[m][b] = g.freeCos[m][a];
        h.freeSin[m][b] = g.freeSin[m][a];
        h.dampCos[m][b] = g.dampCos[m][a];
        h.dampSin[m][b] = g.dampSin[m][a];
        h.outIm[m][b] = g.outIm[m][a];
        h.outRe[m][b] = g.outRe[m][a];
        h.energyWeight[m][b] = g.energyWeight[m][a];
    }
    h.damper[b] = g.damper[a];
    h.gain[b] = g.gain[a];
    h.prevPickup[b] = g.prevPickup[a];
    h.owner[b] = g.owner[a];
    h.mask[b] = g.mask[a];
}

// Lanes the runs over a group would cover with runs w lanes wide.
int coveredLanes(const LaneGroup& g, int w) noexcept
{
    int covered = 0;
    for (int first = 0; first < kMaxLanes; first += w)
        for (int l = first; l < first + w; ++l)
            if (g.owner[l] != kFree)
            {
                covered += w;
                break;
            }
    return covered;
}

} // namespace

void Synth::resetLanes() noexcept
{
    groupsInUse.clear();
    groupsFree.clear();
    for (int i = static_cast<int>(laneGroup.size()) - 1; i >= 0; --i)
    {
        LaneGroup& g = laneGroup[static_cast<size_t>(i)];
        for (int l = 0; l < kMaxLanes; ++l)
            clearLane(g, l);
        g.taken = 0;
        g.settled = false;
        groupsFree.push_back(static_cast<int16_t>(i));
    }
    std::fill(laneHome.begin(), laneHome.end(), static_cast<int16_t>(kFree));
}

// Loads the record's voice into the free lane l of group gi.
void Synth::loadLane(int gi, int l, int r) noexcept
{
    LaneGroup& g = laneGroup[static_cast<size_t>(gi)];
    const Voice& v = record(r);
    for (int m = 0; m < kNumModes; ++m)
    {
        const Mode& mode = v.modes[m];
        g.re[m][l] = mode.re;
        g.im[m][l] = mode.im;
        if (v.modeMask & (1u << m))
        {
            g.freeCos[m][l] = mode.freeCos;
            g.freeSin[m][l] = mode.freeSin;
            g.dampCos[m][l] = mode.dampCos;
            g.dampSin[m][l] = mode.dampSin;
            g.outIm[m][l] = mode.outIm;
            g.outRe[m][l] = mode.outRe;
            g.energyWeight[m][l] = mode.outRe > 0.0 ? 1.0 : mode.dispGain * mode.dispGain;
        }
        else
        {
            g.freeCos[m][l] = g.dampCos[m][l] = 1.0;
            g.freeSin[m][l] = g.dampSin[m][l] = 0.0;
            g.outIm[m][l] = g.outRe[m][l] = 0.0;
            g.energyWeight[m][l] = 0.0;
        }
    }
    g.damper[l] = v.damper;
    g.gain[l] = v.gain;
    g.prevPickup[l] = v.prevPickup;
    g.owner[l] = r;
    g.mask[l] = v.modeMask;
    ++g.taken;
    laneHome[static_cast<size_t>(r)] = static_cast<int16_t>(gi * kMaxLanes + l);
}

// The voice's state in lane l of g back into its record.
void Synth::storeLane(const LaneGroup& g, int l) noexcept
{
    Voice& v = record(g.owner[l]);
    for (uint32_t bits = g.mask[l]; bits != 0; bits &= bits - 1)
    {
        const int m = __builtin_ctz(bits);
        v.modes[m].re = g.re[m][l];
        v.modes[m].im = g.im[m][l];
    }
    v.damper = g.damper[l];
    v.gain = g.gain[l];
    v.prevPickup = g.prevPickup[l];
}

// The record's voice leaves its lane, its state written back (keep) or not
// (the record has been written since: the lane's copy is out of date).
void Synth::leaveLane(int r, bool keep) noexcept
{
    const int home = laneHome[static_cast<size_t>(r)];
    if (home == kFree)
        return;
    LaneGroup& g = laneGroup[static_cast<size_t>(home / kMaxLanes)];
    const int l = home % kMaxLanes;
    if (keep)
        storeLane(g, l);
    clearLane(g, l);
    --g.taken;
    laneHome[static_cast<size_t>(r)] = static_cast<int16_t>(kFree);
    lanesChanged = true;
}

// Every voice's state back into its record.
void Synth::storeLanes() noexcept
{
    for (const int16_t gi : groupsInUse)
    {
        const LaneGroup& g = laneGroup[static_cast<size_t>(gi)];
        for (int l = 0; l < kMaxLanes; ++l)
            if (g.owner[l] != kFree)
                storeLane(g, l);
    }
}

// Empty groups go back to the free ones.
void Synth::freeEmptyGroups() noexcept
{
    size_t kept = 0;
    for (const int16_t gi : groupsInUse)
    {
        if (laneGroup[static_cast<size_t>(gi)].taken > 0)
            groupsInUse[kept++] = gi;
        else
            groupsFree.push_back(gi);
    }
    groupsInUse.resize(kept);
}

// Moves the voice in lane a of group gi to the free lane `to`.
void Synth::moveLane(int gi, int a, int to) noexcept
{
    LaneGroup& g = laneGroup[static_cast<size_t>(gi)];
    LaneGroup& h = laneGroup[static_cast<size_t>(to / kMaxLanes)];
    const int b = to % kMaxLanes;
    copyLane(g, a, h, b);
    ++h.taken;
    laneHome[static_cast<size_t>(g.owner[a])] = static_cast<int16_t>(to);
    clearLane(g, a);
    --g.taken;
}

// Brings the lanes up to date for this chunk's voices (order, in record order).
void Synth::placeLanes(const int32_t* order, int count) noexcept
{
    // Voices that stopped sounding or were struck again leave.
    for (const int16_t gi : groupsInUse)
    {
        LaneGroup& g = laneGroup[static_cast<size_t>(gi)];
        for (int l = 0; l < kMaxLanes; ++l)
        {
            const int r = g.owner[l];
            if (r == kFree)
                continue;
            const Voice& v = record(r);
            if (!listed[static_cast<size_t>(r)] || !v.active || v.contact)
                leaveLane(r, !v.contact);
            else if ((v.damper == damperTarget(v)) != g.settled)
                lanesChanged = true;
        }
    }
    for (int j = 0; j < count && !lanesChanged; ++j)
        lanesChanged = !record(order[j]).contact && laneHome[static_cast<size_t>(order[j])] == kFree;
    if (lanesChanged)
        regroupLanes(order, count);
    lanesChanged = false;

    // A group's voices in its first lanes where that lets narrower runs cover them.
    for (const int16_t gi : groupsInUse)
    {
        LaneGroup& g = laneGroup[static_cast<size_t>(gi)];
        const int w = laneCount(setFor(g.taken));
        while (coveredLanes(g, w) > (g.taken + w - 1) / w * w)
        {
            int hole = 0, last = kMaxLanes - 1;
            while (g.owner[hole] != kFree)
                ++hole;
            while (g.owner[last] == kFree)
                --last;
            moveLane(gi, last, gi * kMaxLanes + hole);
        }
    }
}

// Groups the voices out of hammer contact anew: by kind (dampers resting,
// then moving), then by the modes they have on, most first, eight to a group,
// so that a group turns few modes its voices lack. Each new group takes the
// lane group that holds most of its voices already; only the others move.
void Synth::regroupLanes(const int32_t* order, int count) noexcept
{
    // Kind, then more modes on, then the modes on, then the record.
    int regrouped = 0;
    for (int j = 0; j < count; ++j)
    {
        const int r = order[j];
        const Voice& v = record(r);
        if (v.contact)
            continue;
        const uint64_t moving = v.damper == damperTarget(v) ? 0 : 1;
        const uint64_t fewer = static_cast<uint64_t>(kNumModes - __builtin_popcount(v.modeMask));
        const uint64_t lacking = 0xffffu & ~v.modeMask;
        laneOrder[static_cast<size_t>(regrouped++)] =
            (moving << 48) | (fewer << 40) | (lacking << 16) | static_cast<uint64_t>(r);
    }
    std::sort(laneOrder.begin(), laneOrder.begin() + regrouped);
    const auto recordAt = [this](int i) { return static_cast<int>(laneOrder[static_cast<size_t>(i)] & 0xffffu); };
    const auto movingAt = [this](int i) { return (laneOrder[static_cast<size_t>(i)] >> 48) != 0; };

    // The new groups: eight voices at a time of one kind, [start[k], start[k + 1]).
    int groups = 0;
    for (int i = 0; i < regrouped;)
    {
        int end = i + 1;
        while (end < regrouped && end - i < kMaxLanes && movingAt(end) == movingAt(i))
            ++end;
        groupStart[static_cast<size_t>(groups++)] = static_cast<int16_t>(i);
        i = end;
    }
    groupStart[static_cast<size_t>(groups)] = static_cast<int16_t>(regrouped);

    // Each takes the lane group holding most of its voices, if no earlier one took it.
    for (const int16_t gi : groupsInUse)
        groupClaim[static_cast<size_t>(gi)] = kFree;
    for (int k = 0; k < groups; ++k)
    {
        int best = kFree, bestCount = 0;
        for (int i = groupStart[static_cast<size_t>(k)]; i < groupStart[static_cast<size_t>(k + 1)]; ++i)
        {
            const int home = laneHome[static_cast<size_t>(recordAt(i))];
            if (home == kFree || groupClaim[static_cast<size_t>(home / kMaxLanes)] != kFree)
                continue;
            int together = 0;
            for (int i2 = groupStart[static_cast<size_t>(k)]; i2 < groupStart[static_cast<size_t>(k + 1)]; ++i2)
            {
                const int home2 = laneHome[static_cast<size_t>(recordAt(i2))];
                together += (home2 != kFree && home2 / kMaxLanes == home / kMaxLanes) ? 1 : 0;
            }
            if (together > bestCount)
            {
                best = home / kMaxLanes;
                bestCount = together;
            }
        }
        groupTaken[static_cast<size_t>(k)] = static_cast<int16_t>(best);
        if (best != kFree)
            groupClaim[static_cast<size_t>(best)] = static_cast<int16_t>(k);
    }

    // Voices elsewhere leave their lanes; then every lane group left holds
    // only voices of the new group that took it.
    for (int k = 0; k < groups; ++k)
        for (int i = groupStart[static_cast<size_t>(k)]; i < groupStart[static_cast<size_t>(k + 1)]; ++i)
        {
            const int r = recordAt(i);
            const int home = laneHome[static_cast<size_t>(r)];
            if (home != kFree && home / kMaxLanes != groupTaken[static_cast<size_t>(k)])
                leaveLane(r, true);
        }
    freeEmptyGroups();

    // The others come into their groups' free lanes; the groups in use in the new order.
    groupsInUse.clear();
    for (int k = 0; k < groups; ++k)
    {
        int gi = groupTaken[static_cast<size_t>(k)];
        if (gi == kFree)
        {
            if (groupsFree.empty())
                continue; // these voices run on their own this chunk
            gi = groupsFree.back();
            groupsFree.pop_back();
        }
        groupsInUse.push_back(static_cast<int16_t>(gi));
        LaneGroup& g = laneGroup[static_cast<size_t>(gi)];
        g.settled = !movingAt(groupStart[static_cast<size_t>(k)]);
        int l = 0;
        for (int i = groupStart[static_cast<size_t>(k)]; i < groupStart[static_cast<size_t>(k + 1)]; ++i)
        {
            const int r = recordAt(i);
            if (laneHome[static_cast<size_t>(r)] != kFree)
                continue;
            while (g.owner[l] != kFree)
                ++l;
            loadLane(gi, l, r);
        }
    }
}

// The cores of the voices out of hammer contact, in their lanes; the rows of
// each such voice point into its run's output. Voices in contact (and any the
// lanes could not take) are left to voiceCore().
void Synth::laneCores(int n, const int32_t* order, int count)
{
    placeLanes(order, count);

    // Each group's runs: the narrowest build that holds its voices, over the
    // aligned stretches of lanes that hold any. Runs of one kind and build go
    // two at a time.
    const double floor = 0.001 * silenceThr; // the silence check's floor for a mode
    LaneRun pending[2][3];
    bool waiting[2][3] = {};
    const auto go = [&](int set, const LaneRun* runs, int runCount) {
        runLanes(static_cast<InstructionSet>(set), runs, runCount, n, symSmoothed, damperCoef, floor);
    };
    for (const int16_t gi : groupsInUse)
    {
        LaneGroup& g = laneGroup[static_cast<size_t>(gi)];
        const InstructionSet set = setFor(g.taken);
        const int w = laneCount(set);
        g.out = takeLaneBlock(3 * kMaxLanes);
        for (int l = 0; l < kMaxLanes; ++l)
        {
            const int r = g.owner[l];
            if (r == kFree)
                continue;
            const Voice& v = record(r);
            g.damperTarget[l] = damperTarget(v);
            g.gainTarget[l] = v.gainTarget;
            g.gainCoef[l] = v.gainCoef;
            g.pickupGain[l] = v.pickupGain;
            g.symOffset[l] = v.symOffset;
            g.directScale[l] = v.directScale;
            g.glockOn[l] = v.glockOn ? -1 : 0;
        }
        const int kind = g.settled ? 1 : 0;
        const int s = static_cast<int>(set);
        for (int first = 0; first < kMaxLanes; first += w)
        {
            uint32_t live = 0;
            bool any = false;
            for (int l = first; l < first + w; ++l)
            {
                live |= g.mask[l];
                any = any || g.owner[l] != kFree;
            }
            if (!any)
                continue;
            LaneRun run;
            run.group = &g;
            run.first = first;
            run.live = live;
            run.outA = g.out + first * 2 * kChunk;
            run.outB = run.outA + kMaxLanes * 2 * kChunk;
            run.outGain = run.outB + kMaxLanes * 2 * kChunk;
            if (waiting[kind][s])
            {
                const LaneRun both[2] = { pending[kind][s], run };
                go(s, both, 2);
                waiting[kind][s] = false;
            }
            else
            {
                pending[kind][s] = run;
                waiting[kind][s] = true;
            }
        }
    }
    for (int kind = 0; kind < 2; ++kind)
        for (int s = 0; s < 3; ++s)
            if (waiting[kind][s])
                go(s, &pending[kind][s], 1);

    // What the rest of the engine reads back, per voice; modes fallen silent leave.
    for (int j = 0; j < count; ++j)
    {
        const int r = order[j];
        VoiceRows& row = rows[static_cast<size_t>(j)];
        const int home = laneHome[static_cast<size_t>(r)];
        if (home == kFree)
            continue;
        LaneGroup& g = laneGroup[static_cast<size_t>(home / kMaxLanes)];
        const int l = home % kMaxLanes;
        Voice& v = record(r);
        v.damper = g.damper[l];
        v.gain = g.gain[l];
        v.prevPickup = g.prevPickup[l];
        v.modes[kTine].re = g.re[kTine][l];
        v.modes[kTine].im = g.im[kTine][l];
        v.modes[kToneBar].re = g.re[kToneBar][l];
        v.modes[kToneBar].im = g.im[kToneBar][l];

        row.outA = g.out + l * 2 * kChunk;
        row.outB = row.outA + kMaxLanes * 2 * kChunk;
        row.outGain = row.outB + kMaxLanes * 2 * kChunk;
        row.strideA = row.strideB = 1;
        row.peak = g.peak[l];
        row.inLanes = true;
        row.energy = g.energy[l];

        // The single-voice check, for the modes the lanes flagged.
        const uint32_t flagged = static_cast<uint32_t>(g.quiet[l]) & g.mask[l];
        if (flagged == 0)
            continue;
        const double gain = std::max(v.gainTarget, v.gain);
        for (uint32_t bits = flagged; bits != 0; bits &= bits - 1)
        {
            const int m = __builtin_ctz(bits);
            Mode& mode = v.modes[m];
            const double re = g.re[m][l], im = g.im[m][l];
            const double weight = 4.0 * std::abs(mode.outRe) + 2.1 * v.pickupGain * std::abs(mode.outIm);
            if (weight * gain * std::sqrt(re * re + im * im) < floor)
            {
                mode.re = mode.im = 0.0;
                clearMode(g, l, m);
                g.mask[l] &= ~(1u << m);
                v.modeMask &= ~(1u << m);
                lanesChanged = true;
            }
        }
    }
}

} // namespace ombrel
