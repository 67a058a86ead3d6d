// The model's classes: their generated accessors and the class table.
#include "MetadataClasses.h"

#include <utility>

#include <klvmxf/MXFFormatPrimer.h>
#include <klvmxf/MXFMetadataDictionary.h>
#include <klvmxf/labels/AS11Keys.h>
#include <klvmxf/labels/TextBasedMetadataKeys.h>
#include <nalo/MetadataModel.h>

#include "MetadataValues.h"

namespace {

// Lets code that knows only MetadataRoot ask whether an object is a T. Derived classes count as
// well: an MPEGVideoDescriptor passes the test for FileDescriptor. The accessors and the class
// table both take it as a function pointer.
template <typename T>
bool isKindOf(MetadataRoot const& object)
{
    return dynamic_cast<T const*>(&object) != nullptr;
}

// Gives the constructors of all classes one signature, so that ClassInfo can hold a plain function
// pointer and an object can be made without naming its class.
template <typename T>
std::shared_ptr<MetadataRoot> makeObject()
{
    return std::make_shared<T>();
}

// Marks a class without a set key. Several classes can share it, because findModelClass turns it
// away before searching.
constexpr KLVKey NO_SET_KEY{};

} // namespace

// The property list of a class that adds none. It takes the same four arguments as the real lists,
// so the class table can call either kind, and expands to nothing.
#define NALO_NO_PROPERTIES(C, P, R, A)

// Class, base class, set key (NO_SET_KEY for a class files do not carry), property list.
#define NALO_MODEL_CLASSES(X)                                                                                     \
    X(Preface, MetadataRoot, PREFACE, NALO_PREFACE_PROPERTIES)                                                    \
    X(Identification, MetadataRoot, IDENTIFICATION, NALO_IDENTIFICATION_PROPERTIES)                               \
    X(ContentStorage, MetadataRoot, CONTENT_STORAGE, NALO_CONTENT_STORAGE_PROPERTIES)                             \
    X(EssenceContainerData, MetadataRoot, ESSENCE_CONTAINER_DATA, NALO_ESSENCE_CONTAINER_DATA_PROPERTIES)         \
    X(GenericPackage, MetadataRoot, PACKAGE, NALO_GENERIC_PACKAGE_PROPERTIES)                                     \
    X(MaterialPackage, GenericPackage, MATERIAL_PACKAGE, NALO_NO_PROPERTIES)                                      \
    X(SourcePackage, GenericPackage, SOURCE_PACKAGE, NALO_SOURCE_PACKAGE_PROPERTIES)                              \
    X(Track, MetadataRoot, TRACK, NALO_TRACK_PROPERTIES)                                                          \
    X(TimelineTrack, Track, TIMELINE_TRACK, NALO_TIMELINE_TRACK_PROPERTIES)                                       \
    X(EventTrack, Track, EVENT_TRACK, NALO_EVENT_TRACK_PROPERTIES)                                                \
    X(StaticTrack, Track, STATIC_TRACK, NALO_NO_PROPERTIES)                                                       \
    X(Component, MetadataRoot, COMPONENT, NALO_COMPONENT_PROPERTIES)                                              \
    X(Segment, Component, SEGMENT, NALO_NO_PROPERTIES)                                                            \
    X(Sequence, Segment, SEQUENCE, NALO_SEQUENCE_PROPERTIES)                                                      \
    X(Filler, Segment, FILLER, NALO_NO_PROPERTIES)                                                                \
    X(SourceClip, Segment, SOURCE_CLIP, NALO_SOURCE_CLIP_PROPERTIES)                                              \
    X(DMSourceClip, SourceClip, DM_SOURCE_CLIP, NALO_DM_SOURCE_CLIP_PROPERTIES)                                   \
    X(TimecodeComponent, Segment, TIMECODE12M_SEGMENT, NALO_TIMECODE_COMPONENT_PROPERTIES)                        \
    X(Event, Segment, EVENT, NALO_EVENT_PROPERTIES)                                                               \
    X(CommentMarker, Event, COMMENT_MARKER, NALO_NO_PROPERTIES)                                                   \
    X(DMSegment, Event, DM_SEGMENT, NALO_DM_SEGMENT_PROPERTIES)                                                   \
    X(GenericLocator, MetadataRoot, LOCATOR, NALO_NO_PROPERTIES)                                                  \
    X(NetworkLocator, GenericLocator, NETWORK_LOCATOR, NALO_NETWORK_LOCATOR_PROPERTIES)                           \
    X(TextLocator, GenericLocator, TEXT_LOCATOR, NALO_TEXT_LOCATOR_PROPERTIES)                                    \
    X(GenericDescriptor, MetadataRoot, ESSENCE_DESCRIPTOR, NALO_GENERIC_DESCRIPTOR_PROPERTIES)                    \
    X(FileDescriptor, GenericDescriptor, FILE_DESCRIPTOR, NALO_FILE_DESCRIPTOR_PROPERTIES)                        \
    X(PictureDescriptor, FileDescriptor, DIGITAL_IMAGE_DESCRIPTOR, NALO_PICTURE_DESCRIPTOR_PROPERTIES)            \
    X(CDCIPictureDescriptor, PictureDescriptor, CDCI_DESCRIPTOR, NALO_CDCI_PICTURE_DESCRIPTOR_PROPERTIES)         \
    X(RGBAPictureDescriptor, PictureDescriptor, RGBA_DESCRIPTOR, NALO_RGBA_PICTURE_DESCRIPTOR_PROPERTIES)         \
    X(MPEGVideoDescriptor, CDCIPictureDescriptor, MPEG_VIDEO_DESCRIPTOR, NALO_MPEG_VIDEO_DESCRIPTOR_PROPERTIES)   \
    X(SoundDescriptor, FileDescriptor, SOUND_DESCRIPTOR, NALO_SOUND_DESCRIPTOR_PROPERTIES)                        \
    X(WaveAudioDescriptor, SoundDescriptor, WAVE_AUDIO_DESCRIPTOR, NALO_WAVE_AUDIO_DESCRIPTOR_PROPERTIES)         \
    X(AES3AudioDescriptor, WaveAudioDescriptor, AES3_AUDIO_DESCRIPTOR, NALO_AES3_AUDIO_DESCRIPTOR_PROPERTIES)     \
    X(DataDescriptor, FileDescriptor, DATA_DESCRIPTOR, NALO_DATA_DESCRIPTOR_PROPERTIES)                           \
    X(ANCDataDescriptor, DataDescriptor, ANC_DATA_DESCRIPTOR, NALO_NO_PROPERTIES)                                 \
    X(MultipleDescriptor, FileDescriptor, MULTIPLE_DESCRIPTOR, NALO_MULTIPLE_DESCRIPTOR_PROPERTIES)               \
    X(SubDescriptor, MetadataRoot, SUB_DESCRIPTOR, NALO_NO_PROPERTIES)                                            \
    X(AVCVideoSubDescriptor, SubDescriptor, AVC_VIDEO_SUB_DESCRIPTOR, NALO_AVC_VIDEO_SUB_DESCRIPTOR_PROPERTIES)   \
    X(MPEG4VideoSubDescriptor, SubDescriptor, MPEG4_VIDEO_SUB_DESCRIPTOR,                                         \
      NALO_MPEG4_VIDEO_SUB_DESCRIPTOR_PROPERTIES)                                                                 \
    X(ContainerConstraintsSubDescriptor, SubDescriptor, CONTAINER_CONSTRAINTS_SUB_DESCRIPTOR, NALO_NO_PROPERTIES) \
    X(MCALabelSubDescriptor, SubDescriptor, MCA_LABEL_SUB_DESCRIPTOR, NALO_MCA_LABEL_SUB_DESCRIPTOR_PROPERTIES)   \
    X(AudioChannelLabelSubDescriptor, MCALabelSubDescriptor, AUDIO_CHANNEL_LABEL_SUB_DESCRIPTOR,                  \
      NALO_AUDIO_CHANNEL_LABEL_SUB_DESCRIPTOR_PROPERTIES)                                                         \
    X(SoundfieldGroupLabelSubDescriptor, MCALabelSubDescriptor, SOUNDFIELD_GROUP_LABEL_SUB_DESCRIPTOR,            \
      NALO_SOUNDFIELD_GROUP_LABEL_SUB_DESCRIPTOR_PROPERTIES)                                                      \
    X(GroupOfSoundfieldGroupsLabelSubDescriptor, MCALabelSubDescriptor,                                           \
      GROUP_OF_SOUNDFIELD_GROUPS_LABEL_SUB_DESCRIPTOR, NALO_NO_PROPERTIES)                                        \
    X(DMFramework, MetadataRoot, DM_FRAMEWORK, NALO_NO_PROPERTIES)                                                \
    X(AS11CoreFramework, DMFramework, AS11_CORE_FRAMEWORK, NALO_AS11_CORE_FRAMEWORK_PROPERTIES)                   \
    X(AS11SegmentationFramework, DMFramework, AS11_SEGMENTATION_FRAMEWORK,                                        \
      NALO_AS11_SEGMENTATION_FRAMEWORK_PROPERTIES)                                                                \
    X(AS11UKDPPFramework, DMFramework, AS11_UKDPP_FRAMEWORK, NALO_AS11_UKDPP_FRAMEWORK_PROPERTIES)                \
    X(TextBasedDMFramework, DMFramework, TEXT_BASED_DM_FRAMEWORK, NALO_TEXT_BASED_DM_FRAMEWORK_PROPERTIES)        \
    X(TextBasedObject, MetadataRoot, NO_SET_KEY, NALO_TEXT_BASED_OBJECT_PROPERTIES)                               \
    X(UTF8TextBasedSet, TextBasedObject, UTF8_TEXT_BASED_SET, NALO_UTF8_TEXT_BASED_SET_PROPERTIES)                \
    X(UTF16TextBasedSet, TextBasedObject, UTF16_TEXT_BASED_SET, NALO_UTF16_TEXT_BASED_SET_PROPERTIES)             \
    X(GenericStreamTextBasedSet, TextBasedObject, GENERIC_STREAM_TEXT_BASED_SET,                                  \
      NALO_GENERIC_STREAM_TEXT_BASED_SET_PROPERTIES)

// Accessor definitions.
#define NALO_DEFINE_PROPERTY(Class, Type, Name, key)                                            \
    bool Class::has##Name() const { return findProperty(key) != nullptr; }                      \
    Type Class::get##Name() const { return nalo_model::readValue<Type>(findProperty(key)); }    \
    void Class::set##Name(Type const& value) { storeProperty(key, nalo_model::encode(value)); } \
    void Class::remove##Name() { eraseProperty(key); }

// A single reference is read as entry 0 of its key. An object of another class comes back as null
// from the cast, although has still answers true, so callers need to test the pointer itself. The
// setter hands over isKindOf<Type> along with the object, since the storage below it works without
// the static type.
#define NALO_DEFINE_REFERENCE(Class, Type, Name, key)                 \
    bool Class::has##Name() const { return hasReference(key); }       \
    std::shared_ptr<Type> Class::get##Name() const                    \
    {                                                                 \
        return std::dynamic_pointer_cast<Type>(getReference(key, 0)); \
    }                                                                 \
    void Class::set##Name(std::shared_ptr<Type> object) { setReference(key, &isKindOf<Type>, std::move(object)); }

// The count covers the stored references and not the usable ones: an entry that is not of the item
// type still counts but reads as null. Loops over the items therefore have to test each pointer.
#define NALO_DEFINE_REFERENCE_ARRAY(Class, Type, Item, Items, key)                                                 \
    bool Class::has##Items() const { return hasReference(key); }                                                   \
    std::size_t Class::get##Item##Count() const { return getReferenceCount(key); }                                 \
    std::shared_ptr<Type> Class::get##Item##At(std::size_t index) const                                            \
    {                                                                                                              \
        return std::dynamic_pointer_cast<Type>(getReference(key, index));                                          \
    }                                                                                                              \
    void Class::add##Item(std::shared_ptr<Type> object) { addReference(key, &isKindOf<Type>, std::move(object)); } \
    void Class::remove##Items() { eraseReferences(key); }

// Takes from a row of the class table only the class and its property list; base and set key
// matter to NALO_ADD_CLASS alone. The list calls one of the three macros for each property,
// according to its kind.
#define NALO_DEFINE_CLASS_ACCESSORS(Class, Base, setKey, LIST) \
    LIST(Class, NALO_DEFINE_PROPERTY, NALO_DEFINE_REFERENCE, NALO_DEFINE_REFERENCE_ARRAY)

// Defines the accessors of the listed classes. The same lists later fill the rows of the class
// table, so a property added to a list gets its accessors and its row together, and the two cannot
// drift apart.
NALO_MODEL_CLASSES(NALO_DEFINE_CLASS_ACCESSORS)

bool PictureDescriptor::hasSignalStandard() const { return findProperty(DIGITAL_IMAGE_DESCRIPTOR__SIGNAL_STANDARD) != nullptr; }

// Returns a pointer, unlike the generated getters, so that a missing value (null) differs from a
// stored 0. It points at the stored bytes themselves, so it should not be kept across a call that
// sets or removes the property.
std::uint8_t const* PictureDescriptor::getSignalStandard() const
{
    auto const* bytes = findProperty(DIGITAL_IMAGE_DESCRIPTOR__SIGNAL_STANDARD);
    return bytes == nullptr ? nullptr : bytes->data();
}

// The parameter type fixes the encoding to that of one std::uint8_t, the type that the extra row
// in buildModelClasses checks for.
void PictureDescriptor::setSignalStandard(std::uint8_t value)
{
    storeProperty(DIGITAL_IMAGE_DESCRIPTOR__SIGNAL_STANDARD, nalo_model::encode(value));
}

void PictureDescriptor::removeSignalStandard() { eraseProperty(DIGITAL_IMAGE_DESCRIPTOR__SIGNAL_STANDARD); }

namespace nalo_model {
namespace {

// The last two fields of a row depend on its kind. A value has a check of its bytes and no class
// test; the two reference kinds below have a class test and no check of bytes.
#define NALO_ROW_PROPERTY(Class, Type, Name, key) \
    rows.push_back(PropertyRow{key, PropertyKind::VALUE, &isValid<Type>, nullptr});
// The test is the same isKindOf<Type> that the generated setter passes on, so the table and the
// accessors agree on which objects fit.
#define NALO_ROW_REFERENCE(Class, Type, Name, key) \
    rows.push_back(PropertyRow{key, PropertyKind::REFERENCE, nullptr, &isKindOf<Type>});
#define NALO_ROW_REFERENCE_ARRAY(Class, Type, Item, Items, key) \
    rows.push_back(PropertyRow{key, PropertyKind::REFERENCE_ARRAY, nullptr, &isKindOf<Type>});

// Each class expands to a block of its own, which gives it a fresh rows vector. The rows hold only
// the properties that the class adds; inherited ones are reached through the base. The base
// pointer stays null for now, because classes may still move its elements while it grows. Its type
// goes into bases instead, and the two push_back calls must stay paired to keep the indexes equal.
#define NALO_ADD_CLASS(Class, Base, setKey, LIST)                                                                   \
    {                                                                                                               \
        std::vector<PropertyRow> rows;                                                                              \
        LIST(Class, NALO_ROW_PROPERTY, NALO_ROW_REFERENCE, NALO_ROW_REFERENCE_ARRAY)                                \
        classes.push_back(ClassInfo{#Class, &typeid(Class), nullptr, setKey, &makeObject<Class>, std::move(rows)}); \
        bases.push_back(&typeid(Base));                                                                             \
    }

// Works in two passes: first all the entries, then the links to their bases. The second pass
// searches only entries before the current one, so a class must be listed after its base. A class
// listed too early would keep a null base and lose its inherited properties.
std::vector<ClassInfo> buildModelClasses()
{
    std::vector<ClassInfo> classes;
    // Runs parallel to classes: bases[i] is the base type of classes[i], and null for the root.
    std::vector<std::type_info const*> bases;
    // The root is entered by hand, since the class list names a base for each of its rows and the
    // root has none. Through the base links its two UIDs become known to the other classes.
    classes.push_back(ClassInfo{"MetadataRoot", &typeid(MetadataRoot), nullptr, NO_SET_KEY, &makeObject<MetadataRoot>,
                                {
                                    {INTERCHANGE_OBJECT__INSTANCE_UID, PropertyKind::VALUE, &isValid<MXFUID>, nullptr},
                                    {INTERCHANGE_OBJECT__GENERATION_UID, PropertyKind::VALUE, &isValid<MXFUID>, nullptr},
                                }});
    bases.push_back(nullptr);
    NALO_MODEL_CLASSES(NALO_ADD_CLASS)

    for (auto& info : classes)
        if (*info.type == typeid(PictureDescriptor))
            info.rows.push_back(
                PropertyRow{DIGITAL_IMAGE_DESCRIPTOR__SIGNAL_STANDARD, PropertyKind::VALUE, &isValid<std::uint8_t>, nullptr});
    // The vector is complete, so the base pointers stay valid.
    for (std::size_t i = 0; i < classes.size(); ++i)
        for (std::size_t j = 0; bases[i] != nullptr && j < i; ++j)
            if (*classes[j].type == *bases[i])
                classes[i].base = &classes[j];
    // Handed over without copying the elements, by elision or by a move that keeps the buffer, so
    // the base pointers stay right. A copied vector would have bases that point into the original.
    return classes;
}

#undef NALO_ROW_PROPERTY
#undef NALO_ROW_REFERENCE
#undef NALO_ROW_REFERENCE_ARRAY
#undef NALO_ADD_CLASS

} // namespace

std::vector<ClassInfo> const& getModelClasses()
{
    // Built at the first call, which the language guards against concurrent callers, and constant
    // from then on. Pointers to its entries and rows can therefore be held until the program ends.
    static std::vector<ClassInfo> const classes = buildModelClasses();
    return classes;
}

ClassInfo const* findModelClass(KLVKey const& setKey)
{
    // Without this test the search would stop at MetadataRoot, the first entry that carries
    // NO_SET_KEY, and report it as the class.
    if (setKey == NO_SET_KEY)
        return nullptr;
    for (auto const& info : getModelClasses())
        if (info.key == setKey)
            return &info;
    return nullptr;
}

// Compares the exact type, unlike isKindOf: a type that derives from a listed class without being
// listed itself gives null and not its base.
ClassInfo const* findModelClass(std::type_info const& type)
{
    for (auto const& info : getModelClasses())
        if (*info.type == type)
            return &info;
    return nullptr;
}

// Searches the rows of the class itself and then those of its bases, up to the root. For
// MPEGVideoDescriptor the way leads over CDCIPictureDescriptor, PictureDescriptor, FileDescriptor
// and GenericDescriptor to MetadataRoot. Null means that the class neither has nor inherits the
// property.
PropertyRow const* findPropertyRow(ClassInfo const& info, KLVKey const& key)
{
    for (auto const* current = &info; current != nullptr; current = current->base)
        for (auto const& row : current->rows)
            if (row.key == key)
                return &row;
    return nullptr;
}

namespace {

// Gives each property key of the class table one local tag: its static one where there is one,
// else the next free dynamic one.
std::map<KLVKey, unsigned short> buildModelTags()
{
    // Starts with the primer's tags and adds those of the descriptor properties. Since emplace
    // does not overwrite, a key present in both keeps the tag of the primer.
    std::map<KLVKey, unsigned short> staticTags = getMXFFormatCoderPrimer();
// A tag of 0 means that the property has no static tag. Leaving it out of the map is what makes it
// receive a dynamic one below.
#define NALO_ADD_STATIC_TAG(name, tag, ...) \
    if ((tag) != 0)                         \
        staticTags.emplace(name, tag);
    KLVMXF_DESCRIPTOR_PROPERTIES(NALO_ADD_STATIC_TAG)
#undef NALO_ADD_STATIC_TAG

    // Static tags are all below 0x8000, the start of the dynamic range.
    std::map<KLVKey, unsigned short> tags;
    // Counts up in table order: the first property without a static tag gets 0x8000, the next one
    // 0x8001. A class or property inserted earlier in the table thus shifts the dynamic tags after
    // it.
    unsigned short nextDynamicTag = 0x8000;
    for (auto const& info : getModelClasses()) {
        for (auto const& row : info.rows) {
            // A key listed by more than one class keeps the tag of its first row, so one key never
            // ends up with two tags.
            if (tags.count(row.key) != 0)
                continue;
            auto const found = staticTags.find(row.key);
            // The counter moves on only when the second branch is taken, so static tags leave no
            // gaps in the dynamic range.
            tags.emplace(row.key, found != staticTags.end() ? found->second : nextDynamicTag++);
        }
    }
    return tags;
}

} // namespace

std::map<KLVKey, unsigned short> const& getModelTags()
{
    // Built once from the constant class table, so a key keeps the same tag for the whole run.
    static std::map<KLVKey, unsigned short> const tags = buildModelTags();
    return tags;
}

} // namespace nalo_model
