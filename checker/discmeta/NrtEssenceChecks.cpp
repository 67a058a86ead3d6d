// Stage 2 of the NRT check: the document against the clip's essence, or against its edit list and
// the volume's media profile.
#include <discmeta/NrtEssenceChecks.h>

#include <algorithm>
#include <string>

#include <discmeta/ClipStructure.h>
#include <discmeta/EssenceCrossCheckTexts.h>
#include <discmeta/MetadataEnumMaps.h>
#include <discmeta/NonRealTimeMetaValidator.h>
#include <discmeta/NrtChangeTableChecks.h>
#include <discmeta/NrtCodecTexts.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <nalo/NALOMasterMetadata.h>
#include <util/assertion.h>

namespace merid {

// Returns the first material with this UMID, or null if none matches. The result is a fresh copy:
// it outlives the profile, and changes to it do not reach the profile.
std::shared_ptr<MediaProfile::Material> findMaterialByUmid(const MediaProfile& mediaProfile, const UMID& umid)
{
    for (const auto& material : mediaProfile.materials) {
        // The umid is optional. Testing it first keeps the dereference valid and makes a material
        // without one never match.
        if (material.value.umid && sameUmid(*material.value.umid, umid))
            return std::make_shared<MediaProfile::Material>(material.value);
    }
    return nullptr;
}

// Turns the two 32-bit numbers into decimal text and hands them to the common reporter. It does
// not compare them, so callers test for a difference first.
void reportNumberInconsistency(const std::string& subject, const std::string& attribute, const std::string& source,
                               std::uint32_t nrtValue, std::uint32_t sourceValue, ErrorHandler* handler,
                               const util::uuid& code)
{
    reportInconsistency(subject, attribute, source, std::to_string(nrtValue), std::to_string(sourceValue), handler,
                        code);
}

// The signed 64-bit twin of reportNumberInconsistency. Source durations that exceed 32 bits, or
// are negative, are printed in full: -1 appears as "-1" and not as a large positive number.
void reportDurationInconsistency(const std::string& subject, const std::string& attribute,
                                 const std::string& source, std::int64_t nrtValue, std::int64_t sourceValue,
                                 ErrorHandler* handler, const util::uuid& code)
{
    reportInconsistency(subject, attribute, source, std::to_string(nrtValue), std::to_string(sourceValue), handler,
                        code);
}

void reportDateInconsistency(const std::string& subject, const std::string& attribute, const std::string& source,
                             const MXFTimestamp& nrtValue, const MXFTimestamp& sourceValue, ErrorHandler* handler,
                             const util::uuid& code)
{
    reportInconsistency(subject, attribute, source, formatTimestamp(nrtValue), formatTimestamp(sourceValue), handler,
                        code);
}

// Takes the same arguments as reportDateInconsistency but passes through reportRateInconsistency.
// checkAgainstFile picks it for MXF files with a version below 259.
void warnDateInconsistency(const std::string& subject, const std::string& attribute, const std::string& source,
                           const MXFTimestamp& nrtValue, const MXFTimestamp& sourceValue, ErrorHandler* handler,
                           const util::uuid& code)
{
    reportRateInconsistency(subject, attribute, source, formatTimestamp(nrtValue), formatTimestamp(sourceValue),
                            handler, code);
}

namespace {

using Meta = NonRealTimeMeta;

// master and shared name the same object: plain reads use the reference, and videoCodecText needs
// the shared pointer. A record without VideoFormat is passed over here without a message.
void checkVideoFormat(const Meta& meta, const NALOMasterMetadata& master,
                      const std::shared_ptr<NALOMasterMetadata>& shared, bool cbg, const std::string& source,
                      InputLocator& locator, ErrorHandler* handler)
{
    if (!meta.videoFormat)
        return;
    // The reporting calls take no position, so the locator has to be moved to the element in
    // question before each group of comparisons. It steps from VideoFormat down to VideoFrame or
    // VideoLayout as those exist.
    locator = meta.videoFormat->position;
    const Meta::VideoFormat& format = meta.videoFormat->value;
    const bool progressive = master.isProgressive();
    if (format.videoFrame) {
        locator = format.videoFrame->position;
        const Meta::VideoFrame& frame = format.videoFrame->value;
        // A name outside the codec table was reported by the record rules; neither it nor an unknown
        // essence is compared.
        try {
            // A failed check throws into the empty catch below, so the codec comparison alone is
            // dropped. The frame rate and bit rate comparisons stand after the try block and still
            // run.
            util::assertion_check(nrtVideoCodecTable.count(frame.videoCodec) != 0, "valid enum value");
            // Whether a proxy codec is expected is taken from the record's own codec name, because
            // the expected text is built to match that form.
            const bool proxy = frame.videoCodec.find("Proxy") != std::string::npos;
            compareSubStreamText("VideoFrame videoCodec", "NRT", source, frame.videoCodec,
                                 videoCodecText(shared, cbg, proxy, source == "MP4"), handler);
        } catch (const util::assertion_failure&) {
        }
        compareSubStreamText("VideoFrame formatFps", "NRT", source, frame.formatFps, formatFpsText(master), handler);
        if (frame.avgRate)
            compareBitRate(*frame.avgRate, master, "VideoFrame avgRate", source, handler);
    }
    if (format.videoLayout) {
        locator = format.videoLayout->position;
        const Meta::VideoLayout& layout = format.videoLayout->value;
        const PictureSize display = master.getDisplaySize();
        try {
            // The text may be missing, or working it out may throw; either way the aspect ratio is
            // not compared. It is also skipped when the layout gives no ratio. The pixel and line
            // checks below do not depend on it.
            const boost::optional<std::string> text = masterAspectRatioText(master);
            if (text && layout.aspectRatio && *layout.aspectRatio != *text)
                reportInconsistency("VideoLayout aspectRatio", "NRT", source, *layout.aspectRatio, *text, handler,
                                    E_XMLVALIDATOR_NRT_INCONSISTENT);
        } catch (const util::assertion_failure&) {
        }
        if (layout.pixel != display.width)
            reportCountInconsistency("VideoLayout pixel", "NRT", source + " displaySize - Width", layout.pixel,
                                     display.width, handler, E_XMLVALIDATOR_NRT_INCONSISTENT);
        // The display height counts the lines of one scan, so interlaced essence needs it doubled.
        // A height of 540 that is not progressive gives 540 * 2 = 1080 lines, and a progressive
        // height of 1080 gives 1080 * 1 = 1080.
        const std::uint64_t scan = progressive ? 1 : 2;
        std::uint64_t lines = std::uint64_t(display.height) * scan;
        // For this essence format the line count is not derived from the display height but
        // replaced by a fixed number per scan. Height 288 gives 304, another height gives 256;
        // interlaced, that makes 608 or 512 lines.
        if (std::uint16_t(master.getEssenceFormat()) == 0x0101)
            lines = (display.height == 288 ? 304 : 256) * scan;
        if (layout.numOfVerticalLine != lines)
            reportCountInconsistency("VideoLayout numOfVerticalLine", "NRT", source, layout.numOfVerticalLine, lines,
                                     handler, E_XMLVALIDATOR_NRT_INCONSISTENT);
    }
}

void checkAudioFormat(const Meta& meta, const NALOMasterMetadata& master, const std::string& source,
                      InputLocator& locator, ErrorHandler* handler)
{
    const std::uint32_t channels = master.getChannelCount();
    if (!meta.audioFormat) {
        // A missing AudioFormat is fine for essence without audio. With channels present it is a
        // warning, and the locator is set to the start because there is no element to point at.
        if (channels != 0) {
            locator = std::streampos(std::streamoff(0));
            if (handler != nullptr)
                handler->warning(E_XMLVALIDATOR_NRT_INCONSISTENT,
                                 "AudioFormat missing when number of audio channels is " + std::to_string(channels));
        }
        return;
    }
    locator = meta.audioFormat->position;
    const Meta::AudioFormat& format = meta.audioFormat->value;
    if (format.numOfChannel != channels)
        reportCountInconsistency("AudioFormat numOfChannel", "NRT", source, format.numOfChannel, channels, handler,
                                 E_XMLVALIDATOR_NRT_INCONSISTENT);
    // Bounds the loop by both sides, so that i is a valid index into recPorts and a valid track of
    // the essence. With 4 channels and 2 ports, tracks 0 and 1 are compared. The port count itself
    // is checked against numOfChannel in checkAudioFormatRecord.
    const std::size_t ports = std::min<std::size_t>(channels, format.recPorts.size());
    for (std::size_t i = 0; i < ports; ++i) {
        const unsigned track = unsigned(i);
        locator = format.recPorts[i].position;
        const Meta::AudioRecPort& port = format.recPorts[i].value;
        // Port i is matched with track i by position. The essence format and bit depth are those
        // of the whole file, while the status byte is taken from this track.
        const std::string expected = audioCodecNameFromCode(std::uint16_t(master.getEssenceFormat()),
                                                            master.getQuantizationBits(),
                                                            master.getFixedChannelStatusData(track)[0]);
        compareSubStreamText("AudioRecPort audioCodec", "NRT", source, port.audioCodec, expected, handler);
        // A rate declared unknown has 0 in second, which would otherwise be reported as a
        // mismatch.
        if (!port.samplingRate.first) {
            // The rate is a fraction and the division below drops the remainder: 48000/1 gives
            // 48000, and 48000000/1001 gives 47952. With a zero denominator the result is 0, so a
            // port that states a nonzero rate is reported.
            const MXFRational rate = master.getAudioSamplingRate(track);
            // The essence's rate in whole samples a second; a zero denominator is no rate.
            const std::uint32_t essenceRate =
                rate.denominator != 0 ? std::uint32_t(std::int64_t(rate.numerator) / rate.denominator) : 0;
            if (port.samplingRate.second != essenceRate)
                reportNumberInconsistency("AudioRecPort samplingRate", "NRT", source, port.samplingRate.second,
                                          essenceRate, handler, E_XMLVALIDATOR_NRT_INCONSISTENT);
        }
        if (port.avgRate)
            compareAudioBitRate(*port.avgRate, master, track, "AudioRecPort avgRate", source, 0, handler);
    }
}

// The MXF, MP4 and MOV comparisons; mxf selects the MXF forms (Duration in 64 bits, the date by
// the file's version, the locator at CreationDate, the cbg flag).
void checkAgainstFile(const Meta& meta, const ClipEssenceData& essence, const std::string& source, bool mxf,
                      InputLocator& locator, ErrorHandler* handler)
{
    // The master metadata may be null. In that case the two change table checks still run, and the
    // UMID, duration, date and format comparisons are left out.
    const std::shared_ptr<NALOMasterMetadata>& master = essence.masterMetadata;
    if (master) {
        locator = meta.targetMaterial.position;
        compareUmids("TargetMaterial umidRef", "NRT", source, meta.targetMaterial.value.umidRef.value,
                     master->getMaterialPackageUID(), handler);
        locator = meta.duration.position;
        const std::int64_t duration = master->getDuration();
        // The record's value is widened to signed 64 bits before the test. A source duration above
        // the 32-bit range therefore counts as different and is not cut down to a number that
        // might match by chance.
        if (std::int64_t(meta.duration.value) != duration) {
            if (mxf)
                reportDurationInconsistency("Duration", "NRT", source, meta.duration.value, duration,
                                            handler, E_XMLVALIDATOR_NRT_INCONSISTENT);
            else
                reportCountInconsistency("Duration", "NRT", source, meta.duration.value, std::uint64_t(duration),
                                         handler, E_XMLVALIDATOR_NRT_INCONSISTENT);
        }
    }
    // These two take the whole essence data and not the master metadata, which is why they stand
    // outside the null test above and before the early return below.
    checkLtcChangeTable(meta, essence, locator, handler, source);
    checkBodyUmidChangeTables(meta, essence, locator, handler, source);
    if (!master)
        return;
    const MXFTimestamp& nrtDate = meta.creationDate.value;
    const MXFTimestamp fileDate = master->getCreationDate();
    if (mxf) {
        locator = meta.creationDate.position;
        // From version 259 on, the dates are compared with rounding and a difference goes to
        // reportDateInconsistency. Below that, timestampsDiffer decides and the difference goes to
        // warnDateInconsistency. MP4 and MOV always take the rounded form.
        if (master->getVersion() >= 259) {
            if (timestampsDifferRounded(nrtDate, fileDate))
                reportDateInconsistency("CreationDate", "NRT", source, nrtDate, fileDate, handler,
                                        E_XMLVALIDATOR_NRT_INCONSISTENT);
        } else if (timestampsDiffer(nrtDate, fileDate)) {
            warnDateInconsistency("CreationDate", "NRT", source, nrtDate, fileDate, handler,
                                  E_XMLVALIDATOR_NRT_INCONSISTENT);
        }
    } else if (timestampsDifferRounded(nrtDate, fileDate)) {
        reportDateInconsistency("CreationDate", "NRT", source, nrtDate, fileDate, handler,
                                E_XMLVALIDATOR_NRT_INCONSISTENT);
    }
    // The cbg flag needs both an MXF file and a constant edit unit size; for MP4 and MOV it is
    // false whatever the essence says.
    checkVideoFormat(meta, *master, master, mxf && essence.constantEditUnitSize, source, locator, handler);
    checkAudioFormat(meta, *master, source, locator, handler);
}

void checkAgainstEditList(const ClipStructure& clip, InputLocator& locator, ErrorHandler* handler)
{
    const Meta& meta = clip.nrtMeta;
    // The edit list is checked before it is dereferenced, and its optional umid before it is read.
    // A failure of either leaves this method before a comparison has been made, so callers must
    // supply a clip with both.
    util::assertion_check(clip.editList != nullptr, "SMI data to validate against");
    locator = meta.targetMaterial.position;
    const boost::optional<UMID>& edlUmid = clip.editList->smil.value.umid;
    util::assertion_check(bool(edlUmid), "SMI umid");
    const UMID& umidRef = meta.targetMaterial.value.umidRef.value;
    compareUmids("TargetMaterial umidRef", "NRT", "SMI", umidRef, *edlUmid, handler);
    if (clip.mediaProfile) {
        // The copy that the lookup returns is not used beyond the null test. Knowing the material
        // is the condition for comparing the duration at all.
        if (findMaterialByUmid(*clip.mediaProfile, umidRef)) {
            locator = meta.duration.position;
            // The edit list's output length serves twice: it must equal the record's Duration, and
            // it is the bound for the LTC change frame counts. A change table can thus pass the
            // record rules against Duration and still fail here when the two lengths differ.
            const std::uint32_t duration = clip.mediaObjects.outputDuration();
            if (meta.duration.value != duration)
                reportNumberInconsistency("Duration", "NRT", "edl", meta.duration.value, duration, handler,
                                          E_XMLVALIDATOR_NRT_INCONSISTENT);
            checkChangeFrameCounts("LtcChange", "edl", meta.ltcChangeTable.value.entries, duration, locator, handler,
                                   E_XMLVALIDATOR_NRT_INCONSISTENT);
        } else if (handler != nullptr) {
            // A profile that lacks the material is an error, while a missing profile, handled
            // below, is just a warning. In both cases the duration and LTC checks are skipped.
            handler->error(E_XMLVALIDATOR_NRT_MISSING, "Can't check Duration missing MediaProfile Material for UMID: '" +
                                                           basicUmidHex(umidRef) + "'");
        }
    } else if (handler != nullptr) {
        handler->warning(E_XMLVALIDATOR_NRT_MISSING, "Can't fully check NRT. Missing MediaProfile");
    }
    // Video and audio formats are not compared with an edit list. A format that is present yields
    // a warning, so that the user does not take silence for a passed check.
    if (meta.videoFormat) {
        locator = meta.videoFormat->position;
        if (handler != nullptr)
            handler->warning(E_XMLVALIDATOR_UNSUPPORTED,
                             "NonRealTimeMeta VideoFormat SMI validation not currently supported");
    }
    if (meta.audioFormat) {
        locator = meta.audioFormat->position;
        if (handler != nullptr)
            handler->warning(E_XMLVALIDATOR_UNSUPPORTED,
                             "NonRealTimeMeta AudioFormat SMI validation not currently supported");
    }
}

} // namespace

// Chooses the source to compare with by how the clip is stored. The locator and handler are
// members, handed on by reference and pointer, so the helpers move this validator's own locator.
void NonRealTimeMetaValidator::checkEssence(const ClipStructure& clip)
{
    switch (clip.storageKind) {
    case ClipStorageKind::MxfFile:
        // Has to come before the dereference in the next statement. A null essence is a caller
        // error here, unlike the storage kinds in the default branch, which end in a warning.
        util::assertion_check(clip.essence != nullptr, "MXF data to validate against");
        checkAgainstFile(clip.nrtMeta, *clip.essence, "MXF", true, locator_, handler_);
        return;
    case ClipStorageKind::Mp4File:
    case ClipStorageKind::MovFile: {
        const std::string source = clip.storageKind == ClipStorageKind::Mp4File ? "MP4" : "MOV";
        // The joined message is a temporary string that lives until the end of this statement,
        // which is long enough for the pointer from c_str to be used in the call.
        util::assertion_check(clip.essence != nullptr, (source + " data to validate against").c_str());
        checkAgainstFile(clip.nrtMeta, *clip.essence, source, false, locator_, handler_);
        // Puts the locator back to the start after an MP4 or MOV check. The MXF and edit list
        // branches leave it wherever the last check moved it.
        locator_ = std::streampos(std::streamoff(0));
        return;
    }
    case ClipStorageKind::EditList:
        checkAgainstEditList(clip, locator_, handler_);
        return;
    // A storage kind without essence to compare is a warning and not a failure. It belongs to the
    // clip and not to one element, hence the position at the start.
    default:
        locator_ = std::streampos(std::streamoff(0));
        if (handler_ != nullptr)
            handler_->warning(E_XMLVALIDATOR_NRT_MISSING, "Missing essence to validate against");
    }
}

} // namespace merid
