// The rules of a non-real-time metadata record alone, and the reporting helpers the stages share.
#include <discmeta/NonRealTimeMetaValidator.h>

#include <discmeta/EnumeratedAttributeRule.h>
#include <discmeta/NrtCodecTexts.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <util/assertion.h>

namespace merid {
namespace {

// Compares in table order; throws with failure text for an unknown text.
std::int32_t indexIn(const std::string& text, const char* const* table, std::size_t size, const char* failure)
{
    // The match is exact, including case, and the returned index is the value callers work with.
    // The order of a table is therefore part of its meaning, and the first of two equal texts
    // would win.
    for (std::size_t i = 0; i < size; ++i)
        if (text == table[i])
            return std::int32_t(i);
    throw util::assertion_failure(failure);
}

// Gives the position in the table, for example 4 for "DIRECT" and 9 for "OTHERS". Inserting a name
// in the middle shifts the numbers of all that follow. The size is computed from the array, so no
// count has to be kept in step.
std::int32_t parseVideoPort(const std::string& text)
{
    static const char* const ports[] = {"ANALOG-COMPONENT", "ANALOG-COMPOSITE", "DIGITAL-COMPONENT",
                                        "DIGITAL-COMPOSITE", "DIRECT", "TORVEX", "MXF", "SDTI", "SDTI-CP",
                                        "OTHERS"};
    return indexIn(text, ports, sizeof ports / sizeof *ports, "valid VideoPort");
}

// The numbering is separate from that of parseVideoPort: "DIRECT" is 2 here but 4 there, so the
// two results must not be mixed.
std::int32_t parseAudioPort(const std::string& text)
{
    static const char* const ports[] = {"ANALOG", "AES-EBU", "DIRECT", "TORVEX", "MXF",
                                        "SDI", "SDTI", "SDTI-CP", "DIGITAL-VIZ", "OTHERS"};
    return indexIn(text, ports, sizeof ports / sizeof *ports, "valid AudioPort");
}

// A null handler is allowed and means that the finding is dropped. This spares the rule code below
// a test at each report.
void report(ErrorHandler* handler, const util::uuid& code, const std::string& text)
{
    if (handler != nullptr)
        handler->error(code, text);
}

void warn(ErrorHandler* handler, const util::uuid& code, const std::string& text)
{
    if (handler != nullptr)
        handler->warning(code, text);
}

// The limit is inclusive: with a limit of 31, a text of 31 passes and one of 32 is reported.
// size() counts bytes, so a character stored in several bytes uses up several of them.
void lengthLimit(const std::string& path, const std::string& attribute, const std::string& value, std::size_t limit,
                 ErrorHandler* handler)
{
    if (value.size() > limit)
        reportLengthLimit(path, attribute, value, limit, handler, E_XMLVALIDATOR_NRT_INVALID);
}

// Shared by Device, Camera and Lens, with name as the start of each message. It measures texts
// that are present and does not ask for missing ones; checkNrtRecordRules does that afterwards,
// for Device alone.
void checkDeviceRecord(const std::string& name, const Located<NonRealTimeMeta::Device>& device,
                       InputLocator& locator, ErrorHandler* handler)
{
    locator = device.position;
    const NonRealTimeMeta::Device& d = device.value;
    if (d.manufacturer)
        lengthLimit(name, "manufacturer", *d.manufacturer, 31, handler);
    lengthLimit(name, "modelName", d.modelName, 31, handler);
    if (d.serialNo)
        lengthLimit(name, "serialNo", *d.serialNo, 31, handler);
    // The locator moves on to each nested element, so after this loop it no longer points at the
    // device. Later code that reports on the device must set it again.
    for (const auto& element : d.elements) {
        locator = element.position;
        lengthLimit(name + " Element", "hardware", element.value.hardware, 31, handler);
        lengthLimit(name + " Element", "software", element.value.software, 31, handler);
    }
}

void checkVideoFormatRecord(const Located<NonRealTimeMeta::VideoFormat>& format, InputLocator& locator,
                            ErrorHandler* handler)
{
    const NonRealTimeMeta::VideoFormat& f = format.value;
    locator = format.position;
    // An absent numOfChannel counts as one channel, whereas an explicit 0 stays 0 and lifts the
    // demand for VideoFrame and VideoLayout below.
    const std::uint32_t n = f.numOfChannel ? *f.numOfChannel : 1;
    if (n >= 2)
        warn(handler, E_XMLVALIDATOR_UNSUPPORTED,
             "VideoFormat numOfChannel unsupported number of video channels: '" + std::to_string(n) + "'");
    if (n != 0 && !f.videoFrame)
        report(handler, E_XMLVALIDATOR_NRT_REFERRAL_INTEGRITY,
               "VideoFormat VideoFrame missing when number of video channels is " + std::to_string(n));
    // Compares with the effective count, so a VideoFormat with neither numOfChannel nor a
    // VideoRecPort is reported as 1 against 0.
    if (n != f.recPorts.size())
        reportCountInconsistency("VideoFormat numOfChannel", "numOfChannel", "VideoRecPort instances", n,
                                 f.recPorts.size(), handler, E_XMLVALIDATOR_NRT_INCONSISTENT);
    // Built at first use, so that it depends on no other source's load-time objects.
    static const EnumeratedAttributeRule videoPortRule = videoPortTypeRule(parseVideoPort);
    for (const auto& port : f.recPorts) {
        locator = port.position;
        applyEnumeratedAttributeRule(videoPortRule, "VideoRecPort port", port.value.port, handler);
        // trackDst and angle tell several video channels apart, so with exactly one channel their
        // mere presence is reported. For other counts the angle's text is held against its table.
        if (n == 1 && port.value.trackDst)
            report(handler, E_XMLVALIDATOR_NRT_REFERRAL_INTEGRITY,
                   "VideoRecPort trackDst infilled when number of video channels is " + std::to_string(n));
        if (port.value.angle) {
            if (n == 1)
                report(handler, E_XMLVALIDATOR_NRT_REFERRAL_INTEGRITY,
                       "VideoRecPort angle infilled when number of video channels is " + std::to_string(n));
            else
                applyEnumeratedAttributeRule(videoRecPortAngleRule, "VideoRecPort angle", *port.value.angle, handler);
        }
    }
    if (f.videoFrame) {
        locator = f.videoFrame->position;
        const NonRealTimeMeta::VideoFrame& frame = f.videoFrame->value;
        // Length and name are separate rules, so a text that is both too long and unknown goes
        // through both.
        lengthLimit("VideoFrame", "videoCodec", frame.videoCodec, 64, handler);
        applyEnumeratedAttributeRule(videoCodecRule, "VideoFrame videoCodec", frame.videoCodec, handler);
        if (frame.clipBegin != 0)
            warn(handler, E_XMLVALIDATOR_NRT_DEPRECATED, "VideoFrame clipBegin is deprecated");
    }
    // The loops and the frame rules have moved the locator. A missing VideoLayout has no position
    // of its own, so the report has to point at the enclosing VideoFormat.
    locator = format.position;
    if (n != 0 && !f.videoLayout)
        report(handler, E_XMLVALIDATOR_NRT_REFERRAL_INTEGRITY,
               "VideoFormat VideoLayout missing when number of video channels is " + std::to_string(n));
}

// numOfChannel has no default here, unlike in the video rules, and is compared as it stands with
// the number of ports. A mismatch does not stop the port rules.
void checkAudioFormatRecord(const Located<NonRealTimeMeta::AudioFormat>& format, InputLocator& locator,
                            ErrorHandler* handler)
{
    const NonRealTimeMeta::AudioFormat& f = format.value;
    locator = format.position;
    if (f.numOfChannel != f.recPorts.size())
        reportCountInconsistency("AudioFormat numOfChannel", "numOfChannel", "AudioRecPort instances", f.numOfChannel,
                                 f.recPorts.size(), handler, E_XMLVALIDATOR_NRT_REFERRAL_INTEGRITY);
    // Built at the first call, like videoPortRule, and then kept for later calls.
    static const EnumeratedAttributeRule audioPortRule = audioPortTypeRule(parseAudioPort);
    for (const auto& port : f.recPorts) {
        locator = port.position;
        applyEnumeratedAttributeRule(audioPortRule, "AudioRecPort port", port.value.port, handler);
        applyEnumeratedAttributeRule(audioCodecRule, "AudioRecPort audioCodec", port.value.audioCodec, handler);
        const auto& rate = port.value.samplingRate;
        // second has meaning only when first is false. A stated 48000 or 96000 passes, 44100 is
        // reported, and a rate declared unknown is accepted without looking at the number.
        if (!rate.first && rate.second != 48000 && rate.second != 96000)
            report(handler, E_XMLVALIDATOR_NRT_INVALID,
                   "AudioRecPort samplingRate invalid value: '" + std::to_string(rate.second) + "'");
    }
}

// Requires meta.recordingMode to be set, since it is dereferenced at once; checkNrtRecordRules
// tests it before the call.
void checkRecordingMode(const NonRealTimeMeta& meta, InputLocator& locator, ErrorHandler* handler)
{
    locator = meta.recordingMode->position;
    // If resolving the type throws an assertion_failure, the empty catch ends the check, because
    // without a known type it cannot be said whether captureFps is needed.
    try {
        const std::int32_t type =
            applyEnumeratedAttributeRule(recordingModeTypeRule, "RecordingMode", meta.recordingMode->value.type, handler);
        // 3 and 4 are the two types named in the message below, 'slowAndQuickMotion' and
        // 'speedRamp'. Other types carry no demand for captureFps.
        if (type != 3 && type != 4)
            return;
        // Moves the locator as deep as the record goes: to the VideoFrame, else the VideoFormat,
        // else the start. Finding captureFps is the one way out; each other path falls through to
        // the report.
        if (meta.videoFormat) {
            locator = meta.videoFormat->position;
            if (meta.videoFormat->value.videoFrame) {
                locator = meta.videoFormat->value.videoFrame->position;
                if (meta.videoFormat->value.videoFrame->value.captureFps)
                    return;
            }
        } else {
            locator = std::streampos(std::streamoff(0));
        }
        report(handler, E_XMLVALIDATOR_NRT_REFERRAL_INTEGRITY,
               "VideoFormat VideoFrame captureFps missing when RecordingMode type is 'slowAndQuickMotion' or "
               "'speedRamp'");
    } catch (const util::assertion_failure&) {
    }
}

// Takes the whole record and not just the list, because some rel kinds are valid only together
// with Stereoscopic3D.
void checkRelatedTo(const NonRealTimeMeta& meta, InputLocator& locator, ErrorHandler* handler)
{
    for (const auto& entry : meta.relevantFiles) {
        locator = entry.position;
        const NonRealTimeMeta::RelatedTo& related = entry.value;
        // One of the two is enough to identify the related file. An entry without both is reported
        // but still goes on to the rel rules.
        if (!related.umid && !related.file)
            report(handler, E_XMLVALIDATOR_NRT_REFERRAL_INTEGRITY,
                   "RelevantFiles RelatedTo file missing when umid is missing");
        if (!related.rel)
            continue;
        const std::string& rel = *related.rel;
        try {
            // Three outcomes are possible besides silence. Kind 0 is an unknown type and yields a
            // warning, kinds 7 to 9 without Stereoscopic3D are an error, and a text that cannot be
            // classified throws into the catch below.
            const RelatedToRel kind = classifyRelatedToRel(rel);
            if (kind.kind == 0)
                warn(handler, E_XMLVALIDATOR_NRT_UNDOCUMENTED, "RelevantFiles RelatedTo rel: '" + rel + "' - unknown type");
            else if (kind.kind >= 7 && kind.kind <= 9 && !meta.stereoscopic3D)
                report(handler, E_XMLVALIDATOR_NRT_REFERRAL_INTEGRITY,
                       "RelevantFiles RelatedTo rel: '" + rel + "' - when Stereoscopic3D not described");
        } catch (const util::assertion_failure& failure) {
            // Caught inside the loop, so one bad rel does not keep the remaining entries from
            // being checked. The reason from the exception becomes part of the message.
            report(handler, E_XMLVALIDATOR_NRT_REFERRAL_INTEGRITY,
                   "RelevantFiles RelatedTo rel: '" + rel + "' - invalid (" + failure.what() + ")");
        }
    }
}

} // namespace

// Frame counts start at 0, so the last valid one is limit - 1. With a duration of 100, frame 99
// passes and 100 is reported; with a duration of 0 even frame 0 is reported. The label and limit
// name let callers use it for other limits too.
void checkFrameCountBelowDuration(const std::string& label, const std::string& limitName, std::uint32_t frameCount,
                                  std::uint32_t limit, ErrorHandler* handler, const util::uuid& code)
{
    if (frameCount < limit)
        return;
    report(handler, code,
           label + ": '" + std::to_string(frameCount) + "' not less than " + limitName + " value: '" +
               std::to_string(limit) + "'");
}

// The high byte of the code selects the codec and the low byte is ignored, so 0x0300 and 0x0301
// both give "A-Law". bitsPerSample and flags matter for the linear PCM codes 1, 2 and 4 alone. A
// high byte outside 1 to 5 ends in an assertion_failure that the caller has to expect.
std::string audioCodecNameFromCode(std::uint16_t code, std::uint32_t bitsPerSample, std::uint8_t flags)
{
    switch (code >> 8) {
    case 1:
    case 2:
    // Passes the address of this function's own parameter, which is valid during the call but must
    // not be kept beyond it.
    case 4: return linearPcmCodecText(bitsPerSample, &flags);
    case 3: return "A-Law";
    case 5: return "AAC-LC";
    }
    throw util::assertion_failure("valid audioCodec");
}

// Runs through the record without an early return, so one finding does not hide the next and a
// single pass lists them together. Optional parts are tested for presence before they are read.
// The order of the blocks sets the order of the messages.
void checkNrtRecordRules(const NonRealTimeMeta& meta, InputLocator& locator, ErrorHandler* handler)
{
    // The record's own Duration is the upper bound for the frame counts in this method. Whether it
    // agrees with the essence is a separate question, answered by checkEssence.
    const std::uint32_t duration = meta.duration.value;
    if (meta.title) {
        locator = meta.title->position;
        lengthLimit("Title", "usAscii", meta.title->value.usAscii, 63, handler);
        // The alias is optional within the title and has a larger limit, 127 against 63, and its
        // own position.
        if (meta.title->value.alias) {
            locator = meta.title->value.alias->position;
            lengthLimit("Title", "alias", meta.title->value.alias->value.text, 127, handler);
        }
    }
    if (meta.creator) {
        locator = meta.creator->position;
        lengthLimit("Creator", "name", meta.creator->value.name, 127, handler);
    }
    if (meta.description) {
        locator = meta.description->position;
        // The description is element text and not an attribute, so the attribute name is left
        // empty.
        lengthLimit("Description", "", meta.description->value, 2047, handler);
    }
    if (meta.planningMetadataRef) {
        locator = meta.planningMetadataRef->position;
        lengthLimit("PlanningMetadataRef", "file", meta.planningMetadataRef->value.file, 63, handler);
        lengthLimit("PlanningMetadataRef", "assignId", meta.planningMetadataRef->value.assignId, 128, handler);
    }
    if (meta.device)
        checkDeviceRecord("Device", *meta.device, locator, handler);
    if (meta.camera)
        checkDeviceRecord("Camera", *meta.camera, locator, handler);
    if (meta.lens)
        checkDeviceRecord("Lens", *meta.lens, locator, handler);
    if (meta.acquisitionRecord) {
        for (const auto& package : meta.acquisitionRecord->value.packages) {
            locator = package.position;
            lengthLimit("AcquisitionRecord Package", "type", package.value.type, 63, handler);
            // An absent file is not a fault of the package, so the length is measured only when
            // there is a value to dereference.
            if (package.value.file)
                lengthLimit("AcquisitionRecord Package", "file", *package.value.file, 63, handler);
            lengthLimit("AcquisitionRecord Package", "name", package.value.name, 63, handler);
        }
        for (const auto& group : meta.acquisitionRecord->value.groups) {
            locator = group.position;
            lengthLimit("AcquisitionRecord Group", "name", group.value.name, 63, handler);
            // Items are nested in groups, and each gets its own position, so a message about a
            // long name or value leads to the item and not just to its group.
            for (const auto& item : group.value.items) {
                locator = item.position;
                lengthLimit("AcquisitionRecord Group Item", "name", item.value.name, 63, handler);
                lengthLimit("AcquisitionRecord Group Item", "value", item.value.value, 127, handler);
            }
            checkFrameCountBelowDuration("AcquisitionRecord Group frameCount", "Duration", group.value.frameCount,
                                         duration, handler, E_XMLVALIDATOR_NRT_REFERRAL_INTEGRITY);
        }
    }
    for (const auto& related : meta.relevantFiles) {
        locator = related.position;
        // Just the length of file is handled here. How umid, file and rel fit together is left to
        // checkRelatedTo at the end.
        if (related.value.file)
            lengthLimit("RelevantFiles RelatedTo", "file", *related.value.file, 63, handler);
    }
    for (const auto& entry : meta.userDescriptiveMetadata) {
        locator = entry.position;
        lengthLimit("UserDescriptiveMetadata Meta", "name", entry.value.name, 64, handler);
        lengthLimit("UserDescriptiveMetadata Meta", "content", entry.value.content, 128, handler);
    }
    const NonRealTimeMeta::LtcChangeTable& ltc = meta.ltcChangeTable.value;
    // Gets the locator so that it can point at single entries. The same table is checked a second
    // time against the edit list's length in checkAgainstEditList, under another code.
    checkChangeFrameCounts("LtcChange", "Duration", ltc.entries, duration, locator, handler,
                           E_XMLVALIDATOR_NRT_REFERRAL_INTEGRITY);
    // A subFrames value of 1 means no subdivision and does not clash with halfStep. halfStep
    // together with 2, for instance, is reported.
    if (ltc.halfStep && ltc.subFrames != 1)
        report(handler, E_XMLVALIDATOR_NRT_REFERRAL_INTEGRITY, "LtcChangeTable should not contain both halfStep and subFrames");
    if (meta.keyFrame) {
        locator = meta.keyFrame->position;
        checkFrameCountBelowDuration("KeyFrame frameCount", "Duration", meta.keyFrame->value, duration, handler,
                                     E_XMLVALIDATOR_NRT_REFERRAL_INTEGRITY);
    }
    // The four body UMID tables and the KLV packets follow the same rule as the LTC changes, with
    // the label telling them apart in the messages.
    checkChangeFrameCounts("BodyUmidBasicChange", "Duration", meta.bodyUmidBasicChangeTable, duration, locator,
                           handler, E_XMLVALIDATOR_NRT_REFERRAL_INTEGRITY);
    checkChangeFrameCounts("BodyUmidWhenChange", "Duration", meta.bodyUmidWhenChangeTable, duration, locator, handler,
                           E_XMLVALIDATOR_NRT_REFERRAL_INTEGRITY);
    checkChangeFrameCounts("BodyUmidWhereChange", "Duration", meta.bodyUmidWhereChangeTable, duration, locator,
                           handler, E_XMLVALIDATOR_NRT_REFERRAL_INTEGRITY);
    checkChangeFrameCounts("BodyUmidWhoChange", "Duration", meta.bodyUmidWhoChangeTable, duration, locator, handler,
                           E_XMLVALIDATOR_NRT_REFERRAL_INTEGRITY);
    checkChangeFrameCounts("KlvPacket", "Duration", meta.klvPacketTable, duration, locator, handler,
                           E_XMLVALIDATOR_NRT_REFERRAL_INTEGRITY);
    if (meta.videoFormat)
        checkVideoFormatRecord(*meta.videoFormat, locator, handler);
    if (meta.audioFormat)
        checkAudioFormatRecord(*meta.audioFormat, locator, handler);
    // A second visit to the device, now for presence and not for length. The locator has moved on
    // since the first visit and is set again. Camera and Lens are not subject to this demand.
    if (meta.device) {
        locator = meta.device->position;
        if (!meta.device->value.manufacturer)
            report(handler, E_XMLVALIDATOR_NRT_REFERRAL_INTEGRITY, "Device manufacturer missing");
        if (!meta.device->value.serialNo)
            report(handler, E_XMLVALIDATOR_NRT_REFERRAL_INTEGRITY, "Device serialNo missing");
    }
    // The whole record is passed, since the rule reaches from the recording mode into the video
    // format.
    if (meta.recordingMode)
        checkRecordingMode(meta, locator, handler);
    if (meta.stereoscopic3D) {
        locator = meta.stereoscopic3D->position;
        applyEnumeratedAttributeRule(stereoscopicEyeRule, "Stereoscopic3D eye", meta.stereoscopic3D->value.eye, handler);
    }
    checkRelatedTo(meta, locator, handler);
}

} // namespace merid
