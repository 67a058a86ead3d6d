// General metadata of a 50i MPEG-2 HD clip with 24-bit channels: the header metadata that the
// header and footer library exports for it, as user metadata tests hand it to the writer.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <mehf/mehf_api.h>
#include <mehf/mxf_common.h>

namespace general_metadata {

// The header metadata of a clip with `umid`, `duration` frames and `channels` channels, made on
// the given day of January 2026; empty when the export fails.
inline std::vector<unsigned char> exported(const std::array<unsigned char, 32>& umid, std::int64_t duration,
                                           std::int32_t channels, unsigned char day = 1)
{
    // The product that the header names: class 1, "Opt " version "2.00".
    const std::int32_t productType = 1, productUid = 0x0305;
    const std::uint8_t productName[8] = {0, 'O', 0, 'p', 0, 't', 0, ' '};
    const std::uint8_t productVersion[8] = {0, '2', 0, '.', 0, '0', 0, '0'};
    EXPECT_EQ(mxfCommonPlatSetProduct(&productType, &productUid, productName, productVersion), 0);
    auto block = std::make_unique<_MehfInfo>();
    _MehfInfo& b = *block;
    std::memset(&b, 0, sizeof b);
    const unsigned char date[8] = {0x07, 0xEA, 1, day, 0, 0, 0, 0};
    std::memcpy(b.creation_date, date, sizeof date);
    std::memcpy(b.modified_date, date, sizeof date);
    b.fps = META_FPS_50_I;
    b.duration = b.tc12m_duration = duration;
    b.tc12m_count = 1;
    b.video_aspect_ratio = META_AR_16_9;
    b.video_codec = 20;
    b.video_gop_type = MXF_GOP_OPEN;
    b.audio_count = channels;
    for (auto& codec : b.audio_codec)
        codec = 3;
    std::memcpy(b.umid, umid.data(), 32);
    std::memcpy(b.video_umid, b.umid, 32);
    for (auto& audioUmid : b.audio_umid)
        std::memcpy(audioUmid, b.umid, 32);
    std::vector<unsigned char> video(MEHF_PARTITION_SIZE), audio(MEHF_PARTITION_SIZE);
    b.video_area = _MetaArea{video.data(), MEHF_PARTITION_SIZE};
    EXPECT_EQ(mehfAsCreateHeader(1, &b), 0);
    b.video_area = _MetaArea{nullptr, 0};
    b.audio_area[0] = _MetaArea{audio.data(), MEHF_PARTITION_SIZE};
    EXPECT_EQ(mehfAsCreateHeader(1, &b), 0);
    b.video_area = _MetaArea{video.data(), MEHF_PARTITION_SIZE};

    const std::int32_t headerSize = mehfAsGetHdrDataSizeCalc(0, 0, 20, channels, 2, 0, 0);
    if (headerSize <= 512)
        return {};
    std::vector<unsigned char> header(static_cast<std::size_t>(headerSize)), body(8192), footer(512);
    b.mehf_mode = MEHF_GET_ALL;
    b.rt_type = META_RMK_BASIC;
    b.interleave_hd_area = _MetaArea{header.data(), headerSize};
    b.interleave_ft_area = _MetaArea{footer.data(), 512};
    b.interleave_bp_it_area = _MetaArea{body.data(), 8192};
    b.interleave_body_length = 1 << 20;
    EXPECT_EQ(mehfAsExportHeaderFooter(2, &b), 0);
    // HeaderByteCount of the partition pack (key, four-byte length, then 32 bytes before it); the
    // header metadata follows the pack at the KAG of 512.
    std::size_t size = 0;
    for (int i = 0; i < 8; ++i)
        size = size << 8 | header[20 + 32 + i];
    if (size == 0 || size > header.size() - 512)
        return {};
    return std::vector<unsigned char>(header.begin() + 512, header.begin() + 512 + static_cast<long>(size));
}

} // namespace general_metadata
