// Overrides that only pass an event on through a forwarding base, for the validators whose virtual
// table must list these operations at the place of the macro.
#pragma once

#include <klvmxf/MXFForwardingHandlers.h>
#include <nalo/NALOForwardingHandlers.h>

// NALOMetadataHandler: startMetadata, endMetadata; xmlMetadata; all four.
#define VNT_PASS_ON_START_END_METADATA                                                                         \
    void startMetadata() override { ForwardingNALOMetadataHandler::startMetadata(); }                           \
    void endMetadata() override { ForwardingNALOMetadataHandler::endMetadata(); }
// The qualified call bypasses the virtual table and runs the forwarding base's own version; an
// unqualified xmlMetadata(bytes, size) would find this override again and recurse without end. The
// class must therefore derive from ForwardingNALOMetadataHandler. This part is separate from the
// start/end pair so that a class can declare its own model between the two, as
// ProResBitstreamValidator and TotalElementSizeValidator do.
#define VNT_PASS_ON_XML_METADATA                                                                               \
    void xmlMetadata(unsigned char const* bytes, unsigned long size) override                                   \
    {                                                                                                           \
        ForwardingNALOMetadataHandler::xmlMetadata(bytes, size);                                                \
    }
// Expands to startMetadata, endMetadata, model and xmlMetadata, declared in that order. A class
// that writes its own model cannot use it, because model would then be defined twice; it takes the
// two smaller macros instead. MetadataRoot and the std types are looked up where the macro is
// used, so they must be declared there.
#define VNT_PASS_ON_NALO_METADATA                                                                              \
    VNT_PASS_ON_START_END_METADATA                                                                              \
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override                               \
    {                                                                                                           \
        ForwardingNALOMetadataHandler::model(roots);                                                            \
    }                                                                                                           \
    VNT_PASS_ON_XML_METADATA

// MXFGCEssenceHandler: one element operation (pictureElement, soundElement, dataElement,
// compoundElement); wantsEssence; changeBERLengthForm; all six.
#define VNT_PASS_ON_ELEMENT(name)                                                                              \
    void name(KLVKey const& key, unsigned char const* data, unsigned long long length) override                 \
    {                                                                                                           \
        ForwardingMXFGCEssenceHandler::name(key, data, length);                                                 \
    }
// Unlike the other operations here, this one gives a result, so the base's answer must be
// returned. The buffer goes on as the same reference: a pointer stored in it further down the
// chain reaches the caller, which a local copy would prevent.
#define VNT_PASS_ON_WANTS_ESSENCE                                                                              \
    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override            \
    {                                                                                                           \
        return ForwardingMXFGCEssenceHandler::wantsEssence(key, length, buffer);                                \
    }
// Kept apart from the element operations so that a class with its own wantsEssence or element
// handling can still take it, as RAWBitstreamValidator does; TotalElementSizeValidator overrides
// the operation itself and must leave this macro out.
#define VNT_PASS_ON_CHANGE_BER_LENGTH_FORM                                                                     \
    void changeBERLengthForm(unsigned char form) override { ForwardingMXFGCEssenceHandler::changeBERLengthForm(form); }
// Usable only when the class overrides none of the six itself. Otherwise the single macros are
// listed around its own declarations in the same order: RAWBitstreamValidator puts its dataElement
// between VNT_PASS_ON_ELEMENT(soundElement) and VNT_PASS_ON_ELEMENT(compoundElement).
#define VNT_PASS_ON_GC_ESSENCE                                                                                 \
    VNT_PASS_ON_WANTS_ESSENCE                                                                                   \
    VNT_PASS_ON_ELEMENT(pictureElement)                                                                         \
    VNT_PASS_ON_ELEMENT(soundElement)                                                                           \
    VNT_PASS_ON_ELEMENT(dataElement)                                                                            \
    VNT_PASS_ON_ELEMENT(compoundElement)                                                                        \
    VNT_PASS_ON_CHANGE_BER_LENGTH_FORM

// MXFGCStructureHandler: startEssence, endEssence; startEditUnit; startSlice to endVBEDelta;
// endEditUnit to endVBEDelta; all ten.
#define VNT_PASS_ON_START_END_ESSENCE                                                                          \
    void startEssence(unsigned long long position) override { ForwardingMXFGCStructureHandler::startEssence(position); } \
    void endEssence() override { ForwardingMXFGCStructureHandler::endEssence(); }
// Stands alone because some validators act on the start of an edit unit: RAWBitstreamValidator and
// TotalElementSizeValidator declare their own startEditUnit at this place, between the essence
// pair and the remaining operations.
#define VNT_PASS_ON_START_EDIT_UNIT                                                                            \
    void startEditUnit() override { ForwardingMXFGCStructureHandler::startEditUnit(); }
// The six slice and delta operations, for a class that declares both startEditUnit and endEditUnit
// itself, such as TotalElementSizeValidator. Using the next larger macro there would define
// endEditUnit a second time.
#define VNT_PASS_ON_GC_STRUCTURE_FROM_START_SLICE                                                              \
    void startSlice() override { ForwardingMXFGCStructureHandler::startSlice(); }                               \
    void endSlice() override { ForwardingMXFGCStructureHandler::endSlice(); }                                   \
    void startCBEDelta(unsigned long long length) override { ForwardingMXFGCStructureHandler::startCBEDelta(length); } \
    void endCBEDelta() override { ForwardingMXFGCStructureHandler::endCBEDelta(); }                             \
    void startVBEDelta(unsigned long long length) override { ForwardingMXFGCStructureHandler::startVBEDelta(length); } \
    void endVBEDelta() override { ForwardingMXFGCStructureHandler::endVBEDelta(); }
// endEditUnit comes before startSlice because this is the order of declaration, not the order in
// which events arrive. Moving it behind the slice operations would change the order of the
// overrides in the class. With the six operations of the nested macro it covers seven.
#define VNT_PASS_ON_GC_STRUCTURE_FROM_END_EDIT_UNIT                                                            \
    void endEditUnit() override { ForwardingMXFGCStructureHandler::endEditUnit(); }                             \
    VNT_PASS_ON_GC_STRUCTURE_FROM_START_SLICE
// The parts add up to the whole handler: 2 for the essence, 1 for startEditUnit and 7 from
// endEditUnit on, ten in all. A class that handles any of them itself must use the parts.
#define VNT_PASS_ON_GC_STRUCTURE                                                                               \
    VNT_PASS_ON_START_END_ESSENCE                                                                               \
    VNT_PASS_ON_START_EDIT_UNIT                                                                                 \
    VNT_PASS_ON_GC_STRUCTURE_FROM_END_EDIT_UNIT

// MXFStructureHandler: runIn, startStream; endStream; startPartition, endPartition, randomIndex;
// all six.
#define VNT_PASS_ON_RUN_IN_START_STREAM                                                                        \
    void runIn(unsigned long long length) override { ForwardingMXFStructureHandler::runIn(length); }            \
    void startStream() override { ForwardingMXFStructureHandler::startStream(); }
// Separate so that a class can act on the end of the stream and still pass on runIn and
// startStream by macro, as TotalElementSizeValidator does. The stopped flag goes on as received.
#define VNT_PASS_ON_END_STREAM                                                                                 \
    void endStream(bool stopped) override { ForwardingMXFStructureHandler::endStream(stopped); }
// These three come only together. TotalElementSizeValidator overrides startPartition and
// endPartition, so it cannot use this macro and writes its passed-on randomIndex out by hand.
#define VNT_PASS_ON_PARTITIONS_RANDOM_INDEX                                                                    \
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength) override \
    {                                                                                                           \
        ForwardingMXFStructureHandler::startPartition(key, value, packLength);                                  \
    }                                                                                                           \
    void endPartition(KLVKey const& key) override { ForwardingMXFStructureHandler::endPartition(key); }         \
    void randomIndex(MXFRandomIndex const& index) override { ForwardingMXFStructureHandler::randomIndex(index); }
// Declares 2 + 1 + 3 = 6 operations, in the order of the three parts.
#define VNT_PASS_ON_STRUCTURE                                                                                  \
    VNT_PASS_ON_RUN_IN_START_STREAM                                                                             \
    VNT_PASS_ON_END_STREAM                                                                                      \
    VNT_PASS_ON_PARTITIONS_RANDOM_INDEX

// MXFSDTICPSystemHandler: systemMetadata; one item operation (packageMetadata, pictureMetadata,
// soundMetadata, dataMetadata); controlElement.
#define VNT_PASS_ON_SYSTEM_METADATA                                                                            \
    void systemMetadata(MXFSDTICPSystemMetadata const& metadata) override                                       \
    {                                                                                                           \
        ForwardingMXFSDTICPSystemHandler::systemMetadata(metadata);                                             \
    }
// The argument serves as both the declared name and the base operation called:
// VNT_PASS_ON_ITEMS(pictureMetadata) declares pictureMetadata and calls the base's
// pictureMetadata. One use covers one operation, and override makes the compiler reject a name or
// parameter type that matches no virtual function of a base.
#define VNT_PASS_ON_ITEMS(name)                                                                                \
    void name(ForwardingMXFSDTICPSystemHandler::Items const& items) override                                    \
    {                                                                                                           \
        ForwardingMXFSDTICPSystemHandler::name(items);                                                          \
    }
// No macro here gathers this handler's operations. Passing on all of them takes six uses:
// VNT_PASS_ON_SYSTEM_METADATA, VNT_PASS_ON_ITEMS once for each of the four item operations, then
// this one.
#define VNT_PASS_ON_CONTROL_ELEMENT                                                                            \
    void controlElement(unsigned int tag, std::vector<unsigned char> const& value) override                     \
    {                                                                                                           \
        ForwardingMXFSDTICPSystemHandler::controlElement(tag, value);                                           \
    }
