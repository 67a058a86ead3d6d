// The master metadata a recording of a 50i MPEG-2 HD 4:2:2 clip leaves behind, shared by the tests
// of the clip's metadata files.
#pragma once

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include <NALOKQE/NALOKQEMasterMetadata.h>

namespace nrtfiletest {

// A UMID whose bytes count up from `first`.
inline std::vector<unsigned char> umid(unsigned char first)
{
    std::vector<unsigned char> bytes(32);
    for (int i = 0; i < 32; ++i)
        bytes[i] = static_cast<unsigned char>(first + i);
    return bytes;
}

// Clip C0001 of 250 frames with `channels` 24-bit channels, recorded and on the disc, and the LTC
// table the recording leaves: the first frame's LTC and the end point.
inline std::unique_ptr<MasterMetadata::NALOKQEMasterMetadataEx> recordedClip(unsigned channels = 8)
{
    auto mm = std::make_unique<MasterMetadata::NALOKQEMasterMetadataEx>();
    mm->setMaterialPackageUID(umid(0x10).data());
    mm->setVideoUmid(umid(0x20).data());
    mm->setSubStreamUmid(umid(0x30).data());
    mm->setType(VideoCodecType::MPEG2HD50CBR_1920_1080_422P_HL);
    mm->setFps(FpsType::FPS_50I);
    mm->setAspectRatio(MXFRational{16, 9});
    mm->setDuration(250);
    mm->setVideoClipBegin(0);
    MXFTimestamp created;
    created.year = 2020;
    created.month = 6;
    created.day = 1;
    created.hour = 12;
    mm->setCreationDate(created);
    mm->setChNum(channels);
    mm->setDiscChNum(channels);
    mm->setDiscQuantizationBits(24);
    for (unsigned ch = 0; ch < channels; ++ch) {
        std::vector<unsigned char> audio = umid(static_cast<unsigned char>(0x40 + 0x10 * ch));
        mm->setDiscAudioUmid(audio.data(), static_cast<int>(ch));
    }
    const wchar_t id[] = L"C0001";
    std::copy(std::begin(id), std::end(id), mm->clipId);
    mm->ltcChangeTable.push_back({0, {0x00, 0x00, 0x00, 0x10}, 1});
    mm->ltcChangeTable.push_back({249, {0x09, 0x10, 0x00, 0x10}, 3});
    return mm;
}

} // namespace nrtfiletest
