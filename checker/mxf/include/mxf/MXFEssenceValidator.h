// MXFEssenceValidator: generic-container element keys, track numbers and uncompressed picture sizes
// against the header metadata.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <optional>
#include <set>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFForwardingHandlers.h>
#include <nalo/NALOForwardingHandlers.h>

#include <essence/PassedOnOperations.h>
#include <util/uuid.h>

class ErrorHandler;
class NALOMasterMetadata;
class SourcePackage;

// A pass-through link of the validator chain. The first header metadata that yields a non-empty
// element list or track-number set sets the expectation (failing that, the first edit unit does);
// every later header metadata and every edit unit is compared with it. A zero key in the expected
// list stands for any key and is learned from the first edit unit that has one there. Each of the
// three checks reports once per file; "duplicate Track.trackNumber" at every header metadata.
class MXFEssenceValidator : public ForwardingMXFGCEssenceHandler,
                            public ForwardingNALOMetadataHandler,
                            public ForwardingMXFGCStructureHandler {
public:
    // Keys and track numbers kept for one edit unit: far above any real edit unit, so that a
    // hostile one of tiny elements cannot grow them without bound. The elements beyond still count.
    static constexpr std::size_t MAX_EDIT_UNIT_ELEMENTS = 4096;

    MXFEssenceValidator(MXFGCEssenceHandler& nextEssence, NALOMetadataHandler& nextMetadata,
                        MXFGCStructureHandler& nextStructure);

    MXFEssenceValidator(MXFEssenceValidator const&) = delete;
    MXFEssenceValidator& operator=(MXFEssenceValidator const&) = delete;

    // Checks the picture size and records the key, then passes the event on.
    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;

    // Findings go here; null drops them (their once-only flags are still set). Not owned.
    virtual void setErrorHandler(ErrorHandler* handler);

    // NALOMetadataHandler and MXFGCStructureHandler, in this order in the primary table. model passes
    // the event on, then compares the header metadata with the expectation; startEditUnit and
    // endEditUnit pass the event on first, and endEditUnit then compares the edit unit. The others
    // only pass the event on.
    VNT_PASS_ON_START_END_METADATA
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override;
    VNT_PASS_ON_XML_METADATA
    VNT_PASS_ON_START_END_ESSENCE
    void startEditUnit() override;
    void endEditUnit() override;
    VNT_PASS_ON_GC_STRUCTURE_FROM_START_SLICE

private:
    void checkElementKeys(std::vector<KLVKey> const& keys);
    void checkTrackNumbers(std::set<std::uint32_t> const& numbers);
    void warning(util::uuid const& code, std::string const& text) const;

    ErrorHandler* errorHandler_ = nullptr;
    std::set<std::uint32_t> expectedTrackNumbers_;
    std::set<std::uint32_t> editUnitTrackNumbers_;
    std::vector<KLVKey> expectedElementKeys_;
    std::vector<KLVKey> editUnitElementKeys_;
    // Elements of the current edit unit beyond MAX_EDIT_UNIT_ELEMENTS, not kept.
    std::size_t editUnitOverflow_ = 0;
    bool trackNumbersReported_ = false;
    bool elementKeysReported_ = false;
    bool pictureSizeReported_ = false;
    std::shared_ptr<NALOMasterMetadata> masterMetadata_;
    // The size every uncompressed picture element must have, from the master metadata; none when
    // the picture is not uncompressed or its layout has no fixed size here.
    std::optional<std::uint32_t> expectedPictureSize_;
};

// The elements one edit unit of the package carries, in order: the picture's key, one per sound
// descriptor, and the ANC data key; a zero key where the container has no fixed key.
[[nodiscard]] std::vector<KLVKey> expectedElementKeys(SourcePackage const& package);

// The bytes of one uncompressed 4:2:2 interlaced picture element of a 243- or 288-line field at
// depth 8 or 10; none for any other picture.
[[nodiscard]] std::optional<std::uint32_t> uncompressedPictureSize(NALOMasterMetadata const& metadata);
