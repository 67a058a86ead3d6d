// MXFSplitter: splits the KLV events of an MXF file into partition structure events and three sub-streams.
#pragma once

#include <cstdint>
#include <ios>
#include <memory>
#include <string>
#include <vector>

#include <klvmxf/IsPartitionKey.h>
#include <klvmxf/KLVHandler.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/Locator.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFPartitionValue.h>
#include <klvmxf/MXFStructureValidator.h>
#include <util/uuid.h>

class ErrorHandler;

// Takes the KLV events of one MXF stream from a KLV reader (setLocator, optional runIn,
// startStream(true), items, endStream) and gives
// - the structure handler runIn, startStream, startPartition (at the first item after the pack and
//   the one fill item that may follow it), endPartition, randomIndex and endStream;
// - the header metadata, index table and essence delegates the items of their regions, each run of
//   items as a KLV stream of its own (startStream(true) ... endStream) with the splitter's locator.
// Regions are found by the byte counts of the partition pack and the stream position alone; keys
// are looked at only for fill items, partition packs and the random index pack.
// With `validate`, an owned MXFStructureValidator sits in front of the structure handler.
//
// Faults of the file are fatal errors (reported to the error handler when there is one, then thrown
// as std::runtime_error with the same text): E_MXF_KEY "unexpected ..." + key for items before the
// first pack or after the random index pack, E_MXF_PARTITION_STRUCTURE "incorrect headerByteCount" /
// "incorrect indexByteCount" for an item or a complete stream that ends past or inside a region, and
// E_MXF_PARTITION_VALUE "invalid partition value" for a pack that does not decode. Errors that let
// the parse go on: E_MXF_RIP_VALUE "invalid random index value" (an undecodable or empty random
// index pack is not passed on) and E_MXF_ADJACENT_FILL_ITEMS. Misuse of the handler protocol throws
// util::assertion_failure ("has locator", "before start", "has accurate lengths", "is not in
// partition", "is delegating state", "expected ..."). Exceptions of the handlers pass unchanged.
class MXFSplitter : public KLVHandler {
public:
    // The position every delegate and the validator read: the splitter's view of the stream.
    class DelegatedLocator : public Locator {
    public:
        std::streampos const& streampos() const override { return position_; }
        void set(std::streampos const& position) { position_ = position; }

    private:
        std::streampos position_{0};
    };

    MXFSplitter(MXFStructureHandler& structure, KLVHandler& metadata, KLVHandler& index, KLVHandler& essence,
                bool validate);
    MXFSplitter(MXFSplitter const&) = delete;
    MXFSplitter& operator=(MXFSplitter const&) = delete;

    void setLocator(Locator const& locator) override;
    void startStream(bool exact) override;
    // Unless stopped, a stream that ends inside the header metadata or index table is fatal. The
    // handlers are closed (with stopped = true after such a fatal error) before the state returns to
    // the start.
    void endStream(bool stopped) override;
    void changeBERLengthForm(unsigned char form) override;
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override;
    void endIndividualItem(KLVKey const& key) override;
    bool startLabel(KLVKey const& key) override;
    void endLabel(KLVKey const& key) override;
    bool startUniversalSet(KLVKey const& key, unsigned long long length) override;
    void endUniversalSet(KLVKey const& key) override;
    bool startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                       klvutil::LengthType lengthType) override;
    void endLocalSet(KLVKey const& key) override;
    bool startLocalItem(unsigned int tag, unsigned long long length) override;
    void endLocalItem(unsigned int tag) override;
    bool startFixedLengthPack(KLVKey const& key, unsigned long long length) override;
    void endFixedLengthPack(KLVKey const& key) override;
    bool startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                 klvutil::LengthType lengthType) override;
    void endVariableLengthPack(KLVKey const& key) override;
    bool startVariableLengthItem(unsigned long long length) override;
    void endVariableLengthItem() override;
    bool startWrapper(KLVKey const& key, unsigned long long length, bool dataEmbedded) override;
    void endWrapper(KLVKey const& key) override;
    bool wantsValue(unsigned long long length, unsigned long long& offset, unsigned long long& size,
                    unsigned char*& buffer) override;
    void value(unsigned char const* bytes, unsigned long long size) override;

    // Also handed to the owned validator.
    virtual void setErrorHandler(ErrorHandler& errorHandler);
    // Before startStream; the caller measures the run-in.
    virtual void runIn(unsigned long long length);

private:
    enum class State {
        BEFORE_START,
        AWAITING_FIRST_PACK,
        READING_PARTITION_PACK,
        AFTER_PARTITION_PACK,
        HEADER_METADATA,
        INDEX_TABLE,
        BODY,
        READING_RANDOM_INDEX_PACK,
        AFTER_RANDOM_INDEX_PACK,
    };

    bool isDelegatingState() const;
    KLVHandler& currentDelegate();
    void refreshPosition();
    void beginPendingPartition();
    void reviewDelegatingState();
    void startDelegating();
    void endDelegation(bool stopped);
    void endPartition();
    void finishStream(bool stopped);
    // Begins the pending partition and reviews the regions; outside them `what` + key is fatal.
    void enterRegion(char const* what, KLVKey const& key);
    // Checks a delegating state, forwards an end event and reviews the regions.
    template <typename Forward>
    void leaveItem(char const* expected, Forward&& forward);

    void error(util::uuid const& code, std::string const& text);
    [[noreturn]] void fatalError(util::uuid const& code, std::string const& text);

    std::unique_ptr<MXFStructureValidator> validator_;
    MXFStructureHandler& structure_;
    KLVHandler& metadata_;
    KLVHandler& index_;
    KLVHandler& essence_;
    ErrorHandler* errorHandler_ = nullptr;
    Locator const* locator_ = nullptr;
    unsigned char berLengthForm_ = 0x80;
    std::streampos partitionStart_{0};
    KLVKey partitionKey_;
    MXFPartitionValue partitionValue_;
    // Bytes from the partition start to the end of the pack, or of the one fill item after it.
    std::uint64_t packLength_ = 0;
    DelegatedLocator delegatedLocator_;
    bool delegating_ = false;
    bool inPartition_ = false;
    bool previousItemWasFill_ = false;
    State state_ = State::BEFORE_START;
    // Value of the partition pack or random index pack being read; grows as its bytes arrive.
    std::vector<unsigned char> packBuffer_;
};
