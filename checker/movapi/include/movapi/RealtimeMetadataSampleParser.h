// Reading one sample of an MP4 clip's real-time metadata track into the frame's real-time metadata.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <vector>

#include <mxf/EssenceFileMetadata.h>

class ErrorHandler;

// Report state of one clip's real-time metadata samples, made by the clip reader's caller.
struct RealtimeMetadataReportContext {
    // Receiver of findings; null for none (then only the exceptions remain).
    ErrorHandler* handler = nullptr;
    // Set once the clip has had its set-length-form finding (with or without a handler).
    bool lengthFormReported = false;
};

// The sets area of a sample: its place in the file and its bytes.
struct RealtimeMetadataSampleSets {
    RealtimeMetadataSetsArea area;
    std::vector<char> bytes;
};

// Reads the sample of `sampleSize` bytes at `sampleOffset`: the header items (LTC tag 0xF001, UMID
// tag 0xF002) and the sets area of KLV acquisition-metadata sets, which libNALO's parser turns into
// the frame's camera unit, lens unit and user-defined sets. `ltcSeen` and `umidSeen` are only ever
// set to true, by an LTC or UMID item, valid or not.
//
// The handler, when present, gets setLocator and startStream on entry and endStream on every exit.
// Fatal layout faults report fatalError(E_MP4_INVALID_REALTIME_DATA, text) and then throw
// std::runtime_error with the text: "invalid realtime metadata sample data size", "invalid header
// size" (also for a header size below 8), "invalid length", "unsuccessful LTC or UMID read",
// "read Sets Area failed", "realtime metadata sets don't start with a KLVKey", "invalid realtime
// metadata set length". A short field read throws util::assertion_failure "successful get()"; a UMID
// of another size than 32 or 64 bytes "valid size"; a time-code digit out of range "valid tens"; a
// frame number above 255 boost::numeric::positive_overflow; a reduced frame rate other than 24, 25
// or 30 "valid rounded timecode base"; a bad BER length klvutil::parse_error. No frame is returned
// then. Non-fatal: error "invalid timecode value" (an LTC of fewer than 16 bytes, ignored), warning
// E_MP4_UNSUPPORTED_REALTIME_TAG "unsupported realtime tag", and once per clip error "invalid
// realtime metadata set length form" for a set length not in the three-byte long form.
//
// `sets`, when given, receives the place of the sets area and its bytes as the parser took them
// (size 0 and no bytes for a sample without sets).
[[nodiscard]] RealtimeMetadataFrame readRealtimeMetadataSample(RealtimeMetadataReportContext& context,
                                                               std::shared_ptr<std::istream>& stream,
                                                               std::uint64_t sampleOffset,
                                                               std::uint64_t sampleSize, bool& ltcSeen,
                                                               bool& umidSeen,
                                                               RealtimeMetadataSampleSets* sets = nullptr);

// The sets-area step of readRealtimeMetadataSample on the bytes of a sets area: the same checks,
// findings and exceptions; the sets go into `frame`. A set length written as a four-byte integer is
// rewritten in `sets`.
void readRealtimeMetadataSets(RealtimeMetadataReportContext& context, std::vector<char>& sets,
                              RealtimeMetadataFrame& frame);

