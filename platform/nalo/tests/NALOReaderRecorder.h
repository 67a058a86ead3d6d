// Test support for the sequential reader: a handler of every interface that records the events with
// the run locator's positions, a KLV filter that records the KLV layer, and a listing of a file's
// top-level KLV items.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <klvmxf/DullKLVHandler.h>
#include <klvmxf/ErrorHandler.h>
#include <klvmxf/DullKLVFilter.h>
#include <klvmxf/KLVHandler.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFSDTICPSystemMetadata.h>
#include <nalo/MXFRVProxySystemHandler.h>
#include <nalo/NALOMetadataHandler.h>
#include <nalo/NALOOverridableLocator.h>
#include <nalo/NALOReaderImpl.h>

namespace nalotest {

std::string keyText(KLVKey const& key);
std::string readFile(std::string const& path);

// A whole element as the essence handler received it.
struct ReceivedElement {
    KLVKey key;
    unsigned long long length = 0;
    // Run locator at wantsEssence and at the element operation.
    long long wantedAt = -1;
    long long deliveredAt = -1;
    // BER length form announced last before wantsEssence.
    unsigned char form = 0;
    std::vector<unsigned char> data;
};

// Records every event as a line "<event> <arguments> @<run locator offset>", and the reports as
// "<level> <code> <text> @<offset>". Reports arrive through the run's
// NALOOverridableLocator::ErrorHandler, so reports and positions take the validators' way.
class Recorder : public MXFStructureHandler,
                 public NALOMetadataHandler,
                 public MXFIndexHandler,
                 public MXFGCStructureHandler,
                 public MXFSDTICPSystemHandler,
                 public MXFRVProxySystemHandler,
                 public MXFGCEssenceHandler {
public:
    std::shared_ptr<NALOOverridableLocator> locator = std::make_shared<NALOOverridableLocator>();
    std::vector<std::string> events;
    std::vector<std::string> reports;
    std::vector<ReceivedElement> elements;
    std::vector<MXFIndexTableSegment> segments;
    // Answer of wantsEssence; the handler's own buffer when set.
    bool wantEssence = true;
    bool ownBuffer = false;
    // Called at every event line and report; may throw.
    std::function<void(std::string const&)> onEvent;
    std::function<void(std::string const&)> onReport;

    // Installs this recorder as every handler and error handler of the reader (through the adapter).
    void attach(NALOReaderImpl& reader, std::shared_ptr<Recorder> const& self);

    long long position() const { return static_cast<long long>(std::streamoff(locator->streampos())); }

    void runIn(unsigned long long length) override;
    void startStream() override;
    void endStream(bool stopped) override;
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength) override;
    void endPartition(KLVKey const& key) override;
    void randomIndex(MXFRandomIndex const& index) override;

    void startMetadata() override;
    void endMetadata() override;
    void model(std::vector<std::shared_ptr<MetadataRoot>> const& roots) override;
    void xmlMetadata(unsigned char const* bytes, unsigned long size) override;

    void startIndex() override;
    void endIndex() override;
    void handle(MXFIndexTableSegment const& segment) override;

    void startEssence(unsigned long long position) override;
    void endEssence() override;
    void startEditUnit() override;
    void endEditUnit() override;
    void startSlice() override;
    void endSlice() override;
    void startCBEDelta(unsigned long long length) override;
    void endCBEDelta() override;
    void startVBEDelta(unsigned long long length) override;
    void endVBEDelta() override;

    void systemMetadata(MXFSDTICPSystemMetadata const& metadata) override;
    void packageMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) override;
    void pictureMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) override;
    void soundMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) override;
    void dataMetadata(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) override;
    void controlElement(unsigned int tag, std::vector<unsigned char> const& value) override;

    void proxyItem(unsigned int flag, std::vector<unsigned char> const& payload) override;

    bool wantsEssence(KLVKey const& key, unsigned long long length, unsigned char*& buffer) override;
    void pictureElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void soundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void dataElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void compoundElement(KLVKey const& key, unsigned char const* data, unsigned long long length) override;
    void changeBERLengthForm(unsigned char form) override;

    // The recorded lines that begin with the prefix.
    std::vector<std::string> eventsStartingWith(std::string const& prefix) const;

    void report(char const* level, util::uuid const& code, std::string const& text);

private:
    void add(std::string const& line);
    void element(char const* kind, KLVKey const& key, unsigned char const* data, unsigned long long length);

    unsigned char form_ = 0;
    std::vector<unsigned char> own_;
};

// Records the KLV events that reach it as "klv <event> ..." lines into a recorder and keeps the last
// BER length form, as a validator's KLV filter does.
class RecordingKLVFilter : public DullKLVFilter {
public:
    explicit RecordingKLVFilter(Recorder& recorder) : recorder_(recorder) {}

    unsigned char form = 0;

    void changeBERLengthForm(unsigned char form) override;
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override;
    void endIndividualItem(KLVKey const& key) override;

private:
    Recorder& recorder_;
};

// One top-level KLV item of a file, as a plain KLV reader sees it.
struct ListedItem {
    KLVKey key;
    long long keyAt = 0;
    long long valueAt = 0;
    unsigned long long length = 0;
};
std::vector<ListedItem> listItems(std::string const& file);

// The reader's events for the bytes, every handler a recorder that wants all essence.
struct Read {
    std::shared_ptr<Recorder> recorder;
    // Text of the exception that ended read(); empty when it returned.
    std::string failure;
};
Read readWithRecorder(std::shared_ptr<std::istream> in, std::function<void(NALOReaderImpl&, Recorder&)> const& prepare = {});
Read readBytes(std::string const& bytes, std::function<void(NALOReaderImpl&, Recorder&)> const& prepare = {});

} // namespace nalotest
