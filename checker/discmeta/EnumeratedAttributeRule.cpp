// The enumerated-attribute rules of the non-real-time metadata.
#include <discmeta/EnumeratedAttributeRule.h>

#include <klvmxf/ErrorHandler.h>
#include <mxf/constants/ValidatorErrorCodes.h>
#include <util/assertion.h>

#include <discmeta/EnumTextMap.h>
#include <discmeta/MetadataEnumMaps.h>
#include <discmeta/MetadataNames.h>

namespace {

namespace attr = NonRealTimeMetaNames::attribute;

// The port rules carry the names of the schema's port types (literals: callers may build their
// rules while the library loads).
constexpr const char* videoPortTypeName = "videoPortType";
constexpr const char* audioPortTypeName = "audioPortType";

// Each table gets its own instantiation, a plain function that can be passed as the parse argument
// of checkedRule. The cast brings the values of differently typed tables to one return type, so
// one rule type serves them all.
template <const auto& map>
std::int32_t lookUp(const std::string& text)
{
    return static_cast<std::int32_t>(enumValueOfText(map, text));
}

// Rules made here report E_XMLVALIDATOR_NRT_INVALID and have rethrow off, so after unrecognised
// text applyEnumeratedAttributeRule returns normally instead of throwing.
EnumeratedAttributeRule checkedRule(EnumeratedAttributeParse parse, const std::string& attributeName)
{
    return EnumeratedAttributeRule{parse, attributeName, E_XMLVALIDATOR_NRT_INVALID, false};
}

} // namespace

const EnumeratedAttributeRule videoCodecRule = checkedRule(lookUp<nrtVideoCodecTable>, attr::videoCodec);
const EnumeratedAttributeRule audioCodecRule = checkedRule(lookUp<nrtAudioCodecTable>, attr::audioCodec);
const EnumeratedAttributeRule videoRecPortAngleRule = checkedRule(lookUp<videoRecPortAngleByText>, attr::angle);
const EnumeratedAttributeRule stereoscopicEyeRule = checkedRule(lookUp<stereoscopicEyeByText>, attr::eye);
const EnumeratedAttributeRule recordingModeTypeRule = checkedRule(lookUp<recordingModeKindByText>, attr::type);

// The caller brings the parse function, unlike the constant rules above, which are bound to a
// table. The type name only fills the attribute's place in the error text.
EnumeratedAttributeRule videoPortTypeRule(EnumeratedAttributeParse parseVideoPort)
{
    return checkedRule(parseVideoPort, videoPortTypeName);
}

EnumeratedAttributeRule audioPortTypeRule(EnumeratedAttributeParse parseAudioPort)
{
    return checkedRule(parseAudioPort, audioPortTypeName);
}

// Only util::assertion_failure counts as unrecognised text; another exception from the parse
// function passes through unreported.
std::int32_t applyEnumeratedAttributeRule(const EnumeratedAttributeRule& rule, const std::string& context,
                                          const std::string& text, ErrorHandler* handler)
{
    try {
        return rule.parse(text);
    } catch (const util::assertion_failure&) {
        // A null handler drops the message but changes nothing else: rethrow still decides between
        // throwing and returning 0.
        if (handler != nullptr)
            handler->error(rule.errorCode, context + " - unrecognised " + rule.attributeName + ": '" + text + "'");
        if (rule.rethrow)
            throw;
        // Zero stands in for the unrecognised text. The handler's error is the only sign of the
        // failure that the caller gets here.
        return 0;
    }
}
