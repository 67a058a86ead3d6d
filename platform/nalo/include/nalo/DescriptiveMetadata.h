// The descriptive-metadata classes of the header metadata: the DM framework, the AMWA AS-11 core,
// segmentation and UK DPP frameworks, and the text-based framework with its text-based sets
// (SMPTE RP 2057).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFRational.h>
#include <klvmxf/MXFTimestamp.h>
#include <nalo/MetadataAccessors.h>
#include <nalo/MetadataRoot.h>

// Models descriptive metadata as two families of classes: frameworks under DMFramework, and
// text-based sets under TextBasedObject. Each class with properties has a list macro whose entries
// give a type, a name and a property constant, and the class hands that list to
// NALO_DECLARE_ACCESSORS to declare its accessors. The families meet in TextBasedDMFramework,
// which refers to a TextBasedObject and through it to a UTF-8, UTF-16 or generic stream set. That
// reference names the class ahead of its definition, so it is declared here first.
class TextBasedObject;

// DM_FRAMEWORK
class DMFramework : public MetadataRoot {
};

// AS11_CORE_FRAMEWORK. The titles are kept as coded bytes (UTF-16): callers test them for emptiness.
#define NALO_AS11_CORE_FRAMEWORK_PROPERTIES(C, P, R, A)                                             \
    P(C, std::vector<unsigned char>, SeriesTitle, AS11_CORE_FRAMEWORK__SERIES_TITLE)                \
    P(C, std::vector<unsigned char>, ProgrammeTitle, AS11_CORE_FRAMEWORK__PROGRAMME_TITLE)          \
    P(C, std::vector<unsigned char>, EpisodeTitleNumber, AS11_CORE_FRAMEWORK__EPISODE_TITLE_NUMBER) \
    P(C, std::wstring, ShimName, AS11_CORE_FRAMEWORK__SHIM_NAME)                                    \
    P(C, std::uint16_t, ShimVersion, AS11_CORE_FRAMEWORK__SHIM_VERSION)                             \
    P(C, std::uint8_t, AudioTrackLayout, AS11_CORE_FRAMEWORK__AUDIO_TRACK_LAYOUT)                   \
    P(C, std::wstring, PrimaryAudioLanguage, AS11_CORE_FRAMEWORK__PRIMARY_AUDIO_LANGUAGE)           \
    P(C, bool, ClosedCaptionsPresent, AS11_CORE_FRAMEWORK__CLOSED_CAPTIONS_PRESENT)                 \
    P(C, std::uint8_t, ClosedCaptionsType, AS11_CORE_FRAMEWORK__CLOSED_CAPTIONS_TYPE)               \
    P(C, std::wstring, ClosedCaptionsLanguage, AS11_CORE_FRAMEWORK__CLOSED_CAPTIONS_LANGUAGE)

// Property types differ within this set: the three titles are raw coded bytes while the shim name
// and the languages are wide strings. Code that shows or compares a title has to decode it first,
// whereas a test for emptiness works on the bytes as they are.
class AS11CoreFramework : public DMFramework {
public:
    // The list macro is passed by name, without arguments, so that the accessor macro can apply it
    // with entry macros of its own. A new property therefore needs one more entry in the list and
    // no change in the class.
    NALO_DECLARE_ACCESSORS(NALO_AS11_CORE_FRAMEWORK_PROPERTIES)
};

// AS11_SEGMENTATION_FRAMEWORK
#define NALO_AS11_SEGMENTATION_FRAMEWORK_PROPERTIES(C, P, R, A)               \
    P(C, std::uint16_t, PartNumber, AS11_SEGMENTATION_FRAMEWORK__PART_NUMBER) \
    P(C, std::uint16_t, PartTotal, AS11_SEGMENTATION_FRAMEWORK__PART_TOTAL)

// Holds a part's number and the total as two independent 16-bit values, for example 2 and 3 for
// the second of three parts. Nothing in this class checks that the number lies within the total.
class AS11SegmentationFramework : public DMFramework {
public:
    NALO_DECLARE_ACCESSORS(NALO_AS11_SEGMENTATION_FRAMEWORK_PROPERTIES)
};

// AS11_UKDPP_FRAMEWORK. ProductionNumber, Originator, ContactEmail and ContactTelephoneNumber are
// kept as coded bytes; LineUpStart and IdentClockStart are positions in edit units.
#define NALO_AS11_UKDPP_FRAMEWORK_PROPERTIES(C, P, R, A)                                        \
    P(C, std::vector<unsigned char>, ProductionNumber, AS11_UKDPP_FRAMEWORK__PRODUCTION_NUMBER) \
    P(C, std::wstring, Synopsis, AS11_UKDPP_FRAMEWORK__SYNOPSIS)                                \
    P(C, std::vector<unsigned char>, Originator, AS11_UKDPP_FRAMEWORK__ORIGINATOR)              \
    P(C, std::uint16_t, CopyrightYear, AS11_UKDPP_FRAMEWORK__COPYRIGHT_YEAR)                    \
    P(C, std::wstring, OtherIdentifier, AS11_UKDPP_FRAMEWORK__OTHER_IDENTIFIER)                 \
    P(C, std::wstring, OtherIdentifierType, AS11_UKDPP_FRAMEWORK__OTHER_IDENTIFIER_TYPE)        \
    P(C, std::wstring, Genre, AS11_UKDPP_FRAMEWORK__GENRE)                                      \
    P(C, std::wstring, Distributor, AS11_UKDPP_FRAMEWORK__DISTRIBUTOR)                          \
    P(C, MXFRational, PictureRatio, AS11_UKDPP_FRAMEWORK__PICTURE_RATIO)                        \
    P(C, bool, Is3D, AS11_UKDPP_FRAMEWORK__IS_3D)                                               \
    P(C, std::uint8_t, TypeOf3D, AS11_UKDPP_FRAMEWORK__TYPE_OF_3D)                              \
    P(C, bool, ProductPlacement, AS11_UKDPP_FRAMEWORK__PRODUCT_PLACEMENT)                       \
    P(C, std::uint8_t, PSEPass, AS11_UKDPP_FRAMEWORK__PSE_PASS)                                 \
    P(C, std::wstring, PSEManufacturer, AS11_UKDPP_FRAMEWORK__PSE_MANUFACTURER)                 \
    P(C, std::wstring, PSEVersion, AS11_UKDPP_FRAMEWORK__PSE_VERSION)                           \
    P(C, std::wstring, VideoComments, AS11_UKDPP_FRAMEWORK__VIDEO_COMMENTS)                     \
    P(C, std::wstring, SecondaryAudioLanguage, AS11_UKDPP_FRAMEWORK__SECONDARY_AUDIO_LANGUAGE)  \
    P(C, std::wstring, TertiaryAudioLanguage, AS11_UKDPP_FRAMEWORK__TERTIARY_AUDIO_LANGUAGE)    \
    P(C, std::uint8_t, AudioLoudnessStandard, AS11_UKDPP_FRAMEWORK__AUDIO_LOUDNESS_STANDARD)    \
    P(C, std::wstring, AudioComments, AS11_UKDPP_FRAMEWORK__AUDIO_COMMENTS)                     \
    P(C, std::int64_t, LineUpStart, AS11_UKDPP_FRAMEWORK__LINE_UP_START)                        \
    P(C, std::int64_t, IdentClockStart, AS11_UKDPP_FRAMEWORK__IDENT_CLOCK_START)                \
    P(C, std::uint16_t, TotalNumberOfParts, AS11_UKDPP_FRAMEWORK__TOTAL_NUMBER_OF_PARTS)        \
    P(C, std::int64_t, TotalProgrammeDuration, AS11_UKDPP_FRAMEWORK__TOTAL_PROGRAMME_DURATION)  \
    P(C, bool, AudioDescriptionPresent, AS11_UKDPP_FRAMEWORK__AUDIO_DESCRIPTION_PRESENT)        \
    P(C, std::uint8_t, AudioDescriptionType, AS11_UKDPP_FRAMEWORK__AUDIO_DESCRIPTION_TYPE)      \
    P(C, bool, OpenCaptionsPresent, AS11_UKDPP_FRAMEWORK__OPEN_CAPTIONS_PRESENT)                \
    P(C, std::uint8_t, OpenCaptionsType, AS11_UKDPP_FRAMEWORK__OPEN_CAPTIONS_TYPE)              \
    P(C, std::wstring, OpenCaptionsLanguage, AS11_UKDPP_FRAMEWORK__OPEN_CAPTIONS_LANGUAGE)      \
    P(C, std::uint8_t, SigningPresent, AS11_UKDPP_FRAMEWORK__SIGNING_PRESENT)                   \
    P(C, std::uint8_t, SignLanguage, AS11_UKDPP_FRAMEWORK__SIGN_LANGUAGE)                       \
    P(C, MXFTimestamp, CompletionDate, AS11_UKDPP_FRAMEWORK__COMPLETION_DATE)                   \
    P(C, bool, TextlessElementsExist, AS11_UKDPP_FRAMEWORK__TEXTLESS_ELEMENTS_EXIST)            \
    P(C, bool, ProgrammeHasText, AS11_UKDPP_FRAMEWORK__PROGRAMME_HAS_TEXT)                      \
    P(C, std::wstring, ProgrammeTextLanguage, AS11_UKDPP_FRAMEWORK__PROGRAMME_TEXT_LANGUAGE)    \
    P(C, std::vector<unsigned char>, ContactEmail, AS11_UKDPP_FRAMEWORK__CONTACT_EMAIL)         \
    P(C, std::vector<unsigned char>, ContactTelephoneNumber, AS11_UKDPP_FRAMEWORK__CONTACT_TELEPHONE_NUMBER)

// Not every property whose name ends in Present is a flag: AudioDescriptionPresent and
// OpenCaptionsPresent are bool, but SigningPresent is an 8-bit code, so testing it for non-zero is
// not the same as asking yes or no. PSEPass is an 8-bit code as well.
class AS11UKDPPFramework : public DMFramework {
public:
    // TotalNumberOfParts here and PartTotal in AS11SegmentationFramework are separate properties
    // of separate sets. Nothing in these classes keeps them equal, so code that changes one has to
    // consider the other.
    NALO_DECLARE_ACCESSORS(NALO_AS11_UKDPP_FRAMEWORK_PROPERTIES)
};

// TEXT_BASED_DM_FRAMEWORK
#define NALO_TEXT_BASED_DM_FRAMEWORK_PROPERTIES(C, P, R, A) \
    R(C, TextBasedObject, TextBasedObject, TEXT_BASED_DM_FRAMEWORK__TEXT_BASED_OBJECT)

// The framework carries no text of its own. It points to one object, and a caller that wants the
// text must find out which of the derived sets that object is.
class TextBasedDMFramework : public DMFramework {
public:
    // The list's only entry uses R rather than P, because the property refers to another metadata
    // object instead of holding a value. The first TextBasedObject in the entry is the class
    // referred to and the second is the property's name.
    NALO_DECLARE_ACCESSORS(NALO_TEXT_BASED_DM_FRAMEWORK_PROPERTIES)
};

// The common properties of the three text-based sets (no set key of its own). Byte 11 of the
// payload scheme ID is the scheme's version.
#define NALO_TEXT_BASED_OBJECT_PROPERTIES(C, P, R, A)                                                        \
    P(C, KLVKey, TextBasedMetadataPayloadSchemeID, TEXT_BASED_OBJECT__TEXT_BASED_METADATA_PAYLOAD_SCHEME_ID) \
    P(C, std::wstring, TextMIMEMediaType, TEXT_BASED_OBJECT__TEXT_MIME_MEDIA_TYPE)                           \
    P(C, std::string, RFC5646TextLanguageCode, TEXT_BASED_OBJECT__RFC5646_TEXT_LANGUAGE_CODE)                \
    P(C, std::wstring, TextDataDescription, TEXT_BASED_OBJECT__TEXT_DATA_DESCRIPTION)

// Derives from MetadataRoot and not from DMFramework, so code that looks for frameworks by type
// does not pick up a text set. The three sets below inherit these properties, which lets a caller
// read the scheme, media type, language and description without knowing how the text is stored.
class TextBasedObject : public MetadataRoot {
public:
    // The language code is a narrow string while the media type and the description are wide, so
    // comparing or joining them needs a conversion.
    NALO_DECLARE_ACCESSORS(NALO_TEXT_BASED_OBJECT_PROPERTIES)
};

// UTF8_TEXT_BASED_SET; the text as coded (UTF-8).
#define NALO_UTF8_TEXT_BASED_SET_PROPERTIES(C, P, R, A) \
    P(C, std::string, UTF8TextData, UTF8_TEXT_BASED_SET__UTF8_TEXT_DATA)

// The length of the text is a number of bytes, not of characters: a single "é" takes two. Cutting
// the string at an arbitrary index can split a character.
class UTF8TextBasedSet : public TextBasedObject {
public:
    NALO_DECLARE_ACCESSORS(NALO_UTF8_TEXT_BASED_SET_PROPERTIES)
};

// UTF16_TEXT_BASED_SET; the text as code points (see the value types of StructuralMetadata.h).
#define NALO_UTF16_TEXT_BASED_SET_PROPERTIES(C, P, R, A) \
    P(C, std::wstring, UTF16TextData, UTF16_TEXT_BASED_SET__UTF16_TEXT_DATA)

// Unlike the UTF-8 set, this one does not hold the text in its coded form. A character beyond
// U+FFFF is one code point here but two 16-bit units in UTF-16, so the string's length cannot be
// used to work out the coded size.
class UTF16TextBasedSet : public TextBasedObject {
public:
    NALO_DECLARE_ACCESSORS(NALO_UTF16_TEXT_BASED_SET_PROPERTIES)
};

// GENERIC_STREAM_TEXT_BASED_SET
#define NALO_GENERIC_STREAM_TEXT_BASED_SET_PROPERTIES(C, P, R, A) \
    P(C, std::uint32_t, GenericStreamID, GENERIC_STREAM_TEXT_BASED_SET__GENERIC_STREAM_ID)

// Holds a 32-bit stream number in place of the text, so a caller that handles the other two sets
// by reading a string needs a separate path here: it has to fetch the text from the generic stream
// with this number.
class GenericStreamTextBasedSet : public TextBasedObject {
public:
    // Only the stream number is declared here; what describes the text, such as its media type and
    // language, still comes from TextBasedObject.
    NALO_DECLARE_ACCESSORS(NALO_GENERIC_STREAM_TEXT_BASED_SET_PROPERTIES)
};
