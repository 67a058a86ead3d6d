// Test helper: writes small H.264 byte streams (parameter sets, slice headers, delimiters) bit by bit.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace avc_test {

// Most-significant-bit-first writer of RBSP bits.
class BitWriter {
public:
    BitWriter& u(unsigned n, std::uint64_t value)
    {
        for (unsigned i = n; i > 0; --i)
            bit((value >> (i - 1)) & 1);
        return *this;
    }
    BitWriter& flag(bool value) { return bit(value); }
    BitWriter& ue(std::uint64_t value)
    {
        const std::uint64_t coded = value + 1;
        unsigned length = 0;
        while ((coded >> length) > 1)
            ++length;
        u(length, 0);
        return u(length + 1, coded);
    }
    BitWriter& se(std::int64_t value)
    {
        return ue(value > 0 ? std::uint64_t(2 * value - 1) : std::uint64_t(-2 * value));
    }
    // rbsp_stop_one_bit and alignment zero bits.
    BitWriter& trailing()
    {
        bit(true);
        while (used_ != 0)
            bit(false);
        return *this;
    }
    // The bytes written so far, a partial last byte padded with zero bits.
    std::vector<std::uint8_t> bytes() const
    {
        std::vector<std::uint8_t> out = bytes_;
        if (used_ != 0)
            out.push_back(std::uint8_t(current_ << (8 - used_)));
        return out;
    }

private:
    BitWriter& bit(bool value)
    {
        current_ = std::uint8_t((current_ << 1) | (value ? 1 : 0));
        if (++used_ == 8) {
            bytes_.push_back(current_);
            current_ = 0;
            used_ = 0;
        }
        return *this;
    }

    std::vector<std::uint8_t> bytes_;
    std::uint8_t current_ = 0;
    unsigned used_ = 0;
};

// A NAL unit in byte-stream form: 00 00 01, the header, and the payload with emulation prevention
// bytes inserted wherever two zero bytes precede a byte of 03 or less.
inline std::vector<std::uint8_t> nal(unsigned refIdc, unsigned type, const std::vector<std::uint8_t>& rbsp)
{
    std::vector<std::uint8_t> out{0x00, 0x00, 0x01, std::uint8_t((refIdc << 5) | type)};
    unsigned zeros = 0;
    for (const std::uint8_t b : rbsp) {
        if (zeros == 2 && b <= 3) {
            out.push_back(0x03);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

inline void append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

inline std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> out;
    for (const auto& part : parts)
        append(out, part);
    return out;
}

using Writer = std::function<void(BitWriter&)>;

struct Sps {
    unsigned profile = 100;
    unsigned constraintFlags = 0;
    unsigned level = 40;
    std::uint64_t id = 0;
    std::uint64_t chromaFormat = 1;
    // Writes seq_scaling_matrix_present_flag and the lists; empty writes a 0 flag.
    Writer scalingMatrix;
    std::uint64_t log2MaxFrameNumMinus4 = 0;
    std::uint64_t pocType = 2;
    std::uint64_t log2MaxPocLsbMinus4 = 0;
    // Type 1: delta_pic_order_always_zero_flag, offsets and the cycle.
    bool deltaPocAlwaysZero = false;
    std::int64_t offsetForNonRefPic = 0;
    std::int64_t offsetForTopToBottomField = 0;
    std::vector<std::int64_t> offsetForRefFrame;
    std::uint64_t maxNumRefFrames = 1;
    std::uint64_t widthInMbsMinus1 = 119;
    std::uint64_t heightInMapUnitsMinus1 = 67;
    bool frameMbsOnly = true;
    // Writes vui_parameters_present_flag and the VUI; empty writes a 0 flag.
    Writer vui;
};

inline bool isHighProfile(unsigned profile)
{
    for (const unsigned p : {44u, 83u, 86u, 100u, 110u, 118u, 122u, 128u, 244u})
        if (p == profile)
            return true;
    return false;
}

// The RBSP up to and including the VUI, without trailing bits.
inline BitWriter spsBits(const Sps& s)
{
    BitWriter w;
    w.u(8, s.profile).u(8, s.constraintFlags).u(8, s.level).ue(s.id);
    if (isHighProfile(s.profile)) {
        w.ue(s.chromaFormat);
        if (s.chromaFormat == 3)
            w.flag(false);
        w.ue(0).ue(0).flag(false);
        if (s.scalingMatrix)
            s.scalingMatrix(w);
        else
            w.flag(false);
    }
    w.ue(s.log2MaxFrameNumMinus4).ue(s.pocType);
    if (s.pocType == 0)
        w.ue(s.log2MaxPocLsbMinus4);
    if (s.pocType == 1) {
        w.flag(s.deltaPocAlwaysZero).se(s.offsetForNonRefPic).se(s.offsetForTopToBottomField);
        w.ue(s.offsetForRefFrame.size());
        for (const std::int64_t offset : s.offsetForRefFrame)
            w.se(offset);
    }
    w.ue(s.maxNumRefFrames).flag(false).ue(s.widthInMbsMinus1).ue(s.heightInMapUnitsMinus1).flag(s.frameMbsOnly);
    if (!s.frameMbsOnly)
        w.flag(false);
    w.flag(true).flag(false);
    if (s.vui)
        s.vui(w);
    else
        w.flag(false);
    return w;
}

inline std::vector<std::uint8_t> sps(const Sps& s) { return nal(3, 7, spsBits(s).trailing().bytes()); }

struct Pps {
    std::uint64_t id = 0;
    std::uint64_t spsId = 0;
    bool cabac = false;
    bool picOrderPresent = false;
    // Writes num_slice_groups_minus1 and the slice-group syntax; empty writes ue 0.
    Writer sliceGroups;
    std::uint64_t numRefIdxL0ActiveMinus1 = 0;
    std::uint64_t numRefIdxL1ActiveMinus1 = 0;
    bool weightedPred = false;
    unsigned weightedBipredIdc = 0;
    bool deblockingFilterControlPresent = false;
    bool redundantPicCntPresent = false;
};

inline BitWriter ppsBits(const Pps& p)
{
    BitWriter w;
    w.ue(p.id).ue(p.spsId).flag(p.cabac).flag(p.picOrderPresent);
    if (p.sliceGroups)
        p.sliceGroups(w);
    else
        w.ue(0);
    w.ue(p.numRefIdxL0ActiveMinus1).ue(p.numRefIdxL1ActiveMinus1).flag(p.weightedPred).u(2, p.weightedBipredIdc);
    w.se(0).se(0).se(0).flag(p.deblockingFilterControlPresent).flag(false).flag(p.redundantPicCntPresent);
    return w;
}

inline std::vector<std::uint8_t> pps(const Pps& p) { return nal(3, 8, ppsBits(p).trailing().bytes()); }

// A slice header for the SPS and PPS given (no list override, no list modification).
struct Slice {
    bool idr = true;
    unsigned refIdc = 3;
    unsigned sliceType = 7;
    std::uint64_t ppsId = 0;
    std::uint64_t frameNum = 0;
    bool fieldPic = false;
    bool bottomField = false;
    std::uint64_t pocLsb = 0;
    std::int64_t deltaPocBottom = 0;
    std::int64_t deltaPoc[2] = {0, 0};
    // Written in place of the weight table when the slice has one.
    Writer weights;
    // memory_management_control_operation values before the closing 0 (non-IDR reference slices).
    std::vector<std::uint64_t> mmco;
};

inline BitWriter sliceBits(const Sps& s, const Pps& p, const Slice& sl)
{
    BitWriter w;
    w.ue(0).ue(sl.sliceType).ue(sl.ppsId);
    w.u(unsigned(s.log2MaxFrameNumMinus4 + 4), sl.frameNum);
    if (!s.frameMbsOnly) {
        w.flag(sl.fieldPic);
        if (sl.fieldPic)
            w.flag(sl.bottomField);
    }
    if (sl.idr)
        w.ue(0);
    if (s.pocType == 0) {
        w.u(unsigned(s.log2MaxPocLsbMinus4 + 4), sl.pocLsb);
        if (p.picOrderPresent && !sl.fieldPic)
            w.se(sl.deltaPocBottom);
    }
    if (s.pocType == 1 && !s.deltaPocAlwaysZero) {
        w.se(sl.deltaPoc[0]);
        if (p.picOrderPresent && !sl.fieldPic)
            w.se(sl.deltaPoc[1]);
    }
    if (p.redundantPicCntPresent)
        w.ue(0);
    const unsigned sliceClass = sl.sliceType % 5;
    const bool intra = sliceClass == 2 || sliceClass == 4;
    if (sliceClass == 1)
        w.flag(true);
    if (!intra) {
        w.flag(false); // num_ref_idx_active_override_flag
        w.flag(false); // list 0 modification
        if (sliceClass == 1)
            w.flag(false);
    }
    if (sl.weights)
        sl.weights(w);
    if (sl.refIdc != 0) {
        if (sl.idr) {
            w.flag(false).flag(false);
        } else {
            w.flag(!sl.mmco.empty());
            if (!sl.mmco.empty()) {
                for (const std::uint64_t op : sl.mmco) {
                    w.ue(op);
                    if (op == 1 || op == 3 || op == 2 || op == 6 || op == 4)
                        w.ue(0);
                    if (op == 3)
                        w.ue(0);
                }
                w.ue(0);
            }
        }
    }
    if (p.cabac && !intra)
        w.ue(0);
    w.se(0);
    if (p.deblockingFilterControlPresent)
        w.ue(1);
    return w;
}

// The slice NAL unit, with a few bytes of stand-in slice data.
inline std::vector<std::uint8_t> slice(const Sps& s, const Pps& p, const Slice& sl)
{
    BitWriter w = sliceBits(s, p, sl);
    w.u(8, 0xA5).u(8, 0x5A);
    return nal(sl.refIdc, sl.idr ? 5 : 1, w.trailing().bytes());
}

inline std::vector<std::uint8_t> delimiter(unsigned primaryPicType = 0)
{
    return nal(0, 9, BitWriter().u(3, primaryPicType).trailing().bytes());
}

// A complete frame: delimiter, SPS, PPS and one slice.
inline std::vector<std::uint8_t> frame(const Sps& s, const Pps& p, const Slice& sl)
{
    std::vector<std::uint8_t> out = delimiter();
    append(out, sps(s));
    append(out, pps(p));
    append(out, slice(s, p, sl));
    return out;
}

} // namespace avc_test
