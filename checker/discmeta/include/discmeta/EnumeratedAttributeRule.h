// Rules that check an enumerated attribute of the non-real-time metadata: the attribute's text is
// read by the rule's parse function, and a text it does not know is reported, not thrown.
#pragma once

#include <cstdint>
#include <string>

#include <util/uuid.h>

class ErrorHandler;

// Reads an attribute text as its enumerated value; throws util::assertion_failure for a text
// that is not one of its values.
using EnumeratedAttributeParse = std::int32_t (*)(const std::string& text);

struct EnumeratedAttributeRule {
    EnumeratedAttributeParse parse;
    std::string attributeName;
    util::uuid errorCode;
    bool rethrow;   // whether the failure is passed on after it has been reported
};

// The rules of the codec, angle, eye and recording mode attributes, built on the text maps.
extern const EnumeratedAttributeRule videoCodecRule;
extern const EnumeratedAttributeRule audioCodecRule;
extern const EnumeratedAttributeRule videoRecPortAngleRule;
extern const EnumeratedAttributeRule stereoscopicEyeRule;
extern const EnumeratedAttributeRule recordingModeTypeRule;

// The rules of the video and audio port types ("videoPortType", "audioPortType"), whose readings
// the caller gives.
EnumeratedAttributeRule videoPortTypeRule(EnumeratedAttributeParse parseVideoPort);
EnumeratedAttributeRule audioPortTypeRule(EnumeratedAttributeParse parseAudioPort);

// The value of the text by the rule. A text that parse refuses is reported to the handler (when
// set) as an error with the rule's code and "<context> - unrecognised <attributeName>: '<text>'",
// then rethrown when the rule says so, and otherwise gives 0.
std::int32_t applyEnumeratedAttributeRule(const EnumeratedAttributeRule& rule, const std::string& context,
                                          const std::string& text, ErrorHandler* handler);
