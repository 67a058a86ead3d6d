// The structural header-metadata classes (SMPTE ST 377-1): Preface, Identification, ContentStorage,
// EssenceContainerData, packages, tracks, components and locators.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFRational.h>
#include <klvmxf/MXFTimestamp.h>
#include <klvmxf/MXFUID.h>
#include <klvmxf/UMID.h>
#include <nalo/MetadataAccessors.h>
#include <nalo/MetadataRoot.h>

// Models header metadata as a tree of typed objects, each class getting its accessors from a
// property list macro that pairs a value type and a name with an item constant. The lists tell
// plain values, single references and lists of references apart. References lead from Preface
// through ContentStorage to packages, tracks and the segments on them. Links across the tree are
// plain values instead: a clip or an EssenceContainerData names its package by UMID, and the
// reader of the tree has to search for the match.
class ContentStorage;
class DMFramework;
class EssenceContainerData;
class GenericDescriptor;
class GenericPackage;
class Identification;
class Segment;
class Track;
class Component;

// Major, minor, patch, build and release of a product or toolkit version (10 bytes coded).
using ProductVersion = std::array<std::uint16_t, 5>;

// Value types of the lists: UTF-16 strings read as std::wstring with surrogate pairs joined into code
// points (a lone surrogate stays as it is), label batches as std::vector<KLVKey>, UID batches as
// std::vector<MXFUID>, 32-bit batches and arrays as std::vector of the integer, other byte strings
// as std::vector<unsigned char> or std::string (bytes as coded).

// Each class names its set key in a comment; classes without one are not read from files.

// PREFACE
#define NALO_PREFACE_PROPERTIES(C, P, R, A)                                         \
    P(C, MXFTimestamp, LastModifiedDate, PREFACE__LAST_MODIFIED_DATE)               \
    P(C, std::uint16_t, Version, PREFACE__VERSION)                                  \
    P(C, std::uint32_t, ObjectModelVersion, PREFACE__OBJECT_MODEL_VERSION)          \
    P(C, KLVKey, OperationalPattern, PREFACE__OPERATIONAL_PATTERN)                  \
    P(C, std::vector<KLVKey>, EssenceContainers, PREFACE__ESSENCE_CONTAINERS)       \
    P(C, std::vector<KLVKey>, DMSchemes, PREFACE__DM_SCHEMES)                       \
    A(C, Identification, Identification, Identifications, PREFACE__IDENTIFICATIONS) \
    R(C, ContentStorage, ContentStorage, PREFACE__CONTENT)

class Preface : public MetadataRoot {
public:
    // The list is handed over by its macro name, so a property added to the list reaches the
    // accessors without another edit in the class body.
    NALO_DECLARE_ACCESSORS(NALO_PREFACE_PROPERTIES)
};

// IDENTIFICATION
#define NALO_IDENTIFICATION_PROPERTIES(C, P, R, A)                        \
    P(C, MXFUID, ThisGenerationUID, IDENTIFICATION__THIS_GENERATION_UID)  \
    P(C, std::wstring, CompanyName, IDENTIFICATION__COMPANY_NAME)         \
    P(C, std::wstring, ProductName, IDENTIFICATION__PRODUCT_NAME)         \
    P(C, ProductVersion, ProductVersion, IDENTIFICATION__PRODUCT_VERSION) \
    P(C, std::wstring, VersionString, IDENTIFICATION__VERSION_STRING)     \
    P(C, MXFUID, ProductUID, IDENTIFICATION__PRODUCT_UID)                 \
    P(C, MXFTimestamp, ModificationDate, IDENTIFICATION__DATE)            \
    P(C, ProductVersion, ToolkitVersion, IDENTIFICATION__TOOLKIT_VERSION) \
    P(C, std::wstring, Platform, IDENTIFICATION__PLATFORM)

class Identification : public MetadataRoot {
public:
    NALO_DECLARE_ACCESSORS(NALO_IDENTIFICATION_PROPERTIES)
};

// CONTENT_STORAGE
#define NALO_CONTENT_STORAGE_PROPERTIES(C, P, R, A)                    \
    A(C, GenericPackage, Package, Packages, CONTENT_STORAGE__PACKAGES) \
    A(C, EssenceContainerData, EssenceContainerData, EssenceContainerData, CONTENT_STORAGE__ESSENCE_CONTAINER_DATA)

// EssenceContainerData serves as both the singular and the plural name in its entry, unlike
// Package and Packages.
class ContentStorage : public MetadataRoot {
public:
    NALO_DECLARE_ACCESSORS(NALO_CONTENT_STORAGE_PROPERTIES)
};

// ESSENCE_CONTAINER_DATA
#define NALO_ESSENCE_CONTAINER_DATA_PROPERTIES(C, P, R, A)                   \
    P(C, UMID, LinkedPackageUID, ESSENCE_CONTAINER_DATA__LINKED_PACKAGE_UID) \
    P(C, std::uint32_t, IndexSID, ESSENCE_CONTAINER_DATA__INDEX_SID)         \
    P(C, std::uint32_t, BodySID, ESSENCE_CONTAINER_DATA__BODY_SID)

// Ties a package to its stored essence by value: LinkedPackageUID matches the PackageUID of a
// package, while BodySID and IndexSID are the stream numbers that partitions carry for the essence
// and its index tables.
class EssenceContainerData : public MetadataRoot {
public:
    NALO_DECLARE_ACCESSORS(NALO_ESSENCE_CONTAINER_DATA_PROPERTIES)
};

// PACKAGE
#define NALO_GENERIC_PACKAGE_PROPERTIES(C, P, R, A)                         \
    P(C, UMID, PackageUID, PACKAGE__PACKAGE_UID)                            \
    P(C, std::wstring, Name, PACKAGE__NAME)                                 \
    P(C, MXFTimestamp, PackageCreationDate, PACKAGE__PACKAGE_CREATION_DATE) \
    P(C, MXFTimestamp, PackageModifiedDate, PACKAGE__PACKAGE_MODIFIED_DATE) \
    A(C, Track, Track, Tracks, PACKAGE__TRACKS)

// Common part of both package kinds. PackageUID is what clips and EssenceContainerData look up, so
// changing it means changing those copies as well.
class GenericPackage : public MetadataRoot {
public:
    NALO_DECLARE_ACCESSORS(NALO_GENERIC_PACKAGE_PROPERTIES)
};

// MATERIAL_PACKAGE
class MaterialPackage : public GenericPackage {
};

// SOURCE_PACKAGE
#define NALO_SOURCE_PACKAGE_PROPERTIES(C, P, R, A) \
    R(C, GenericDescriptor, Descriptor, SOURCE_PACKAGE__DESCRIPTOR)

// Only the descriptor is listed here; UID, dates and tracks come from GenericPackage. A
// MaterialPackage has no descriptor property, so code holding a GenericPackage must find out the
// concrete type first.
class SourcePackage : public GenericPackage {
public:
    NALO_DECLARE_ACCESSORS(NALO_SOURCE_PACKAGE_PROPERTIES)
};

// TRACK
#define NALO_TRACK_PROPERTIES(C, P, R, A)                 \
    P(C, std::uint32_t, TrackID, TRACK__TRACK_ID)         \
    P(C, std::wstring, TrackName, TRACK__TRACK_NAME)      \
    P(C, std::uint32_t, TrackNumber, TRACK__TRACK_NUMBER) \
    R(C, Segment, Segment, TRACK__SEGMENT)

// The reference is to a Segment, so a track may hold a Sequence or directly a SourceClip or
// TimecodeComponent; code walking the tree has to handle both shapes. TrackID is the number a
// SourceClip refers to, whereas TrackNumber relates the track to essence elements.
class Track : public MetadataRoot {
public:
    NALO_DECLARE_ACCESSORS(NALO_TRACK_PROPERTIES)
};

// TIMELINE_TRACK
#define NALO_TIMELINE_TRACK_PROPERTIES(C, P, R, A)         \
    P(C, MXFRational, EditRate, TIMELINE_TRACK__EDIT_RATE) \
    P(C, std::int64_t, Origin, TIMELINE_TRACK__ORIGIN)

// EditRate gives the unit for positions and durations on this track: at 25/1, a Duration of 250
// lasts 10 seconds.
class TimelineTrack : public Track {
public:
    NALO_DECLARE_ACCESSORS(NALO_TIMELINE_TRACK_PROPERTIES)
};

// EVENT_TRACK
#define NALO_EVENT_TRACK_PROPERTIES(C, P, R, A)         \
    P(C, MXFRational, EditRate, EVENT_TRACK__EDIT_RATE) \
    P(C, std::int64_t, Origin, EVENT_TRACK__ORIGIN)

// EditRate and Origin repeat the names in TimelineTrack but are bound to different item constants,
// and StaticTrack has neither. They therefore can't be reached through a plain Track.
class EventTrack : public Track {
public:
    NALO_DECLARE_ACCESSORS(NALO_EVENT_TRACK_PROPERTIES)
};

// STATIC_TRACK
class StaticTrack : public Track {
};

// COMPONENT
#define NALO_COMPONENT_PROPERTIES(C, P, R, A)                \
    P(C, KLVKey, DataDefinition, COMPONENT__DATA_DEFINITION) \
    P(C, std::int64_t, Duration, COMPONENT__DURATION)

// Duration counts edit units of the track that holds the component, so it has no meaning in
// seconds without that track's EditRate. Segment adds no property; it narrows what a Track may
// refer to.
class Component : public MetadataRoot {
public:
    NALO_DECLARE_ACCESSORS(NALO_COMPONENT_PROPERTIES)
};

// SEGMENT
class Segment : public Component {
};

// SEQUENCE
#define NALO_SEQUENCE_PROPERTIES(C, P, R, A) \
    A(C, Component, Component, Components, SEQUENCE__COMPONENTS)

// List order is time order. On a timeline track the components lie end to end, so a start is the
// sum of the durations before it: after components of 100 and 50 units, the third starts at 150.
class Sequence : public Segment {
public:
    NALO_DECLARE_ACCESSORS(NALO_SEQUENCE_PROPERTIES)
};

// FILLER
class Filler : public Segment {
};

// SOURCE_CLIP
#define NALO_SOURCE_CLIP_PROPERTIES(C, P, R, A)                      \
    P(C, std::int64_t, StartPosition, SOURCE_CLIP__START_POSITION)   \
    P(C, UMID, SourcePackageID, SOURCE_REFERENCE__SOURCE_PACKAGE_ID) \
    P(C, std::uint32_t, SourceTrackID, SOURCE_REFERENCE__SOURCE_TRACK_ID)

// Points to its source by value, not by reference: find the package whose PackageUID equals
// SourcePackageID, then in it the track whose TrackID equals SourceTrackID. A clip thus keeps no
// package alive, and the lookup can find nothing.
class SourceClip : public Segment {
public:
    NALO_DECLARE_ACCESSORS(NALO_SOURCE_CLIP_PROPERTIES)
};

// DM_SOURCE_CLIP
#define NALO_DM_SOURCE_CLIP_PROPERTIES(C, P, R, A) \
    P(C, std::vector<std::uint32_t>, TrackIDs, DM_SOURCE_CLIP__TARGET_TRACK_IDS)

class DMSourceClip : public SourceClip {
public:
    NALO_DECLARE_ACCESSORS(NALO_DM_SOURCE_CLIP_PROPERTIES)
};

// TIMECODE12M_SEGMENT
#define NALO_TIMECODE_COMPONENT_PROPERTIES(C, P, R, A)                     \
    P(C, std::uint16_t, RoundedTimecodeBase, TIMECODE12M_SEGMENT__FPS)     \
    P(C, std::int64_t, StartTimecode, TIMECODE12M_SEGMENT__START_TIMECODE) \
    P(C, bool, DropFrame, TIMECODE12M_SEGMENT__DROP)

// StartTimecode is a frame count, not packed digits: 10:00:00:00 at base 25 is 36,000 x 25 =
// 900,000. With DropFrame at base 30 the skipped numbers are not counted, which gives 1,078,920
// for the same time. The base is a whole number, so 30000/1001 frames a second is written as 30.
class TimecodeComponent : public Segment {
public:
    NALO_DECLARE_ACCESSORS(NALO_TIMECODE_COMPONENT_PROPERTIES)
};

// EVENT
#define NALO_EVENT_PROPERTIES(C, P, R, A)                   \
    P(C, std::int64_t, EventStartPosition, EVENT__POSITION) \
    P(C, std::wstring, EventComment, EVENT__COMMENT)

// Carries its own position, because events on an event track may overlap or leave gaps, and
// summing durations would misplace them.
class Event : public Segment {
public:
    NALO_DECLARE_ACCESSORS(NALO_EVENT_PROPERTIES)
};

// COMMENT_MARKER
class CommentMarker : public Event {
};

// DM_SEGMENT
#define NALO_DM_SEGMENT_PROPERTIES(C, P, R, A)                               \
    P(C, std::vector<std::uint32_t>, TrackIDs, DM_SEGMENT__TARGET_TRACK_IDS) \
    R(C, DMFramework, DMFramework, DM_SEGMENT__DM_FRAMEWORK)

// TrackIDs has the same name and type as in DMSourceClip but another item constant, and the two
// classes meet only at Segment. Code that handles both has to treat each type separately.
class DMSegment : public Event {
public:
    NALO_DECLARE_ACCESSORS(NALO_DM_SEGMENT_PROPERTIES)
};

// LOCATOR (named apart from the stream Locator of the KLV layer)
class GenericLocator : public MetadataRoot {
};

// NETWORK_LOCATOR
#define NALO_NETWORK_LOCATOR_PROPERTIES(C, P, R, A) \
    P(C, std::wstring, URLString, NETWORK_LOCATOR__URL_STRING)

class NetworkLocator : public GenericLocator {
public:
    NALO_DECLARE_ACCESSORS(NALO_NETWORK_LOCATOR_PROPERTIES)
};

// TEXT_LOCATOR
#define NALO_TEXT_LOCATOR_PROPERTIES(C, P, R, A) \
    P(C, std::wstring, Name, TEXT_LOCATOR__NAME)

// Name is text for a person to find the essence by, unlike the URLString of a NetworkLocator,
// which software can resolve.
class TextLocator : public GenericLocator {
public:
    NALO_DECLARE_ACCESSORS(NALO_TEXT_LOCATOR_PROPERTIES)
};
