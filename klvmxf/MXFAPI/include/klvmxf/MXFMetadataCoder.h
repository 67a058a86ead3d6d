// MXFMetadataCoder: codes header metadata events (primer, primed sets) as KLV events, with the
// Preface on the KLV alignment grid in MXF 1.3 metadata.
#pragma once

#include <map>
#include <memory>

#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFPrimedSet.h>
#include <klvmxf/MXFPrimer.h>

class KLVFiller;
class KLVHandler;
class KLVKey;
class KLVMonitor;

// Calling order per header metadata: startMetadata, primer once, handle for each set, endMetadata;
// it may be run again for the next partition. Output goes to the target through the coder's own
// KLVMonitor and KLVFiller; the stream is started with exact lengths and length form 0x83.
//
// The tag map (property key to local tag) keeps every primer entry coded so far and is never
// cleared, so a later primer must agree with earlier ones.
//
// When a PREFACE set comes whose Version item decodes as 0x0103 or above, everything coded since
// startMetadata is completed with a fill item to a multiple of the KAG size, so the Preface starts
// on a KAG boundary counted from the start of the header metadata. A KAG size of 0 or 1, an older
// version, or a Version item that does not decode as 2 bytes writes no fill.
//
// Contract (util::assertion_failure): "before start" (startMetadata outside idle), "before primer"
// (primer not right after startMetadata), "before primed set" (handle before primer), and those of
// insert and codePrimedSet. The output stops where the exception leaves it. endMetadata checks no
// state of its own.
class MXFMetadataCoder : public MXFMetadataHandler {
public:
    explicit MXFMetadataCoder(KLVHandler& target);
    ~MXFMetadataCoder() override;
    MXFMetadataCoder(MXFMetadataCoder const&) = delete;
    MXFMetadataCoder& operator=(MXFMetadataCoder const&) = delete;

    void startMetadata() override;
    void endMetadata() override;
    // Adds the entries to the tag map and codes the primer pack.
    void primer(MXFPrimer const& entries) override;
    // Every set is wanted.
    [[nodiscard]] bool canHandle(KLVKey const& setKey) override;
    void handle(MXFPrimedSet const& set) override;

    // KLV alignment grid of the Preface; 512 by default, 0 for none. Takes effect at the next Preface.
    void setKAGSize(unsigned int size) { kagSize_ = size; }

    // The primer pack: key PRIMER, length 18 x N + 8, value count (4 bytes), item length 18 (4
    // bytes), then per entry its tag (2 bytes) and key (16 bytes). The pack's length field takes
    // the form the handler last had announced.
    static void codePrimer(KLVHandler& handler, MXFPrimer const& entries);
    // Adds the entries to `tags`. Contract: within the entries a tag stands for one key ("consistent
    // primer tag -> key"), and a key already in `tags` keeps its tag ("consistent primer key -> tag").
    // Pairs added before a failing entry stay.
    static void insert(std::map<KLVKey, unsigned short>& tags, MXFPrimer const& entries);

private:
    enum class State { IDLE, STARTED, PRIMER_CODED };

    void alignPreface(MXFPrimedSet const& preface);

    std::unique_ptr<KLVMonitor> monitor_;
    std::unique_ptr<KLVFiller> filler_;
    State state_ = State::IDLE;
    std::map<KLVKey, unsigned short> tags_;
    unsigned int kagSize_ = 512;
};

// Codes one set as a local set with two-byte tags into `out`, its items resolved to tags through
// `tags`. Items under keys matching NON_CODED_PROPERTY are neither written nor counted. Item order:
// the keys listed in the set's MXF_PRIMED_SET_PROPERTIES_ORDER_HINT item (a batch of labels) in
// that order, then the other items in key order; listed keys the set lacks are skipped. With BER
// item lengths each item's length form is announced before it (0x01 below 128 bytes, else 0x83)
// and `berForm`, the form of the caller's KLV lengths, is announced again at the end.
// Contract (util::assertion_failure): the key's coding has two-byte tags ("supported tag type"),
// the order hint decodes and lists no key twice ("no repeated properties in order hint"), and each
// coded item's key is in `tags` ("valid property key").
void codePrimedSet(KLVHandler& out, std::map<KLVKey, unsigned short> const& tags, MXFPrimedSet const& set,
                   unsigned char berForm);
