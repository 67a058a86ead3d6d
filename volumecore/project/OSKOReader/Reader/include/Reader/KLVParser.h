// KlvParser: collects the Preface Version and EssenceContainers of a clip's cached KLV header
// metadata (M02.KLV) while a GenericKLVReader runs over it.
#pragma once

#include <ios>
#include <vector>

#include <klvmxf/KLVHandler.h>
#include <klvmxf/KLVKey.h>
#include <util/basic_buffer.h>

namespace OSKOCORE {

// From the first Preface set on, every element's value is captured (fill items excepted) and, for
// the Preface's Version (3B05) and EssenceContainers (3B0A) items, kept: the version replaced by
// each later Preface, the labels appended. Only whole 16-byte labels of the EssenceContainers batch
// are taken; a partial last one is dropped. The primer pack is captured too, and nothing else.
//
// A captured element must fit the stream: its length may not exceed the bytes of streamSize left
// after the reader's position (the element's value start), so a hostile length never sizes the
// capture beyond the file. Breaking that, or the reader's value protocol, throws
// util::assertion_failure: "klv element within the stream", "valid klv chunk", "valid buffer",
// "valid essence buffer size".
class KlvParser : public KLVHandler {
public:
    // Without a size, the longest element that is captured is KLV_PARSER_LONGEST_ELEMENT.
    KlvParser();
    explicit KlvParser(unsigned long long streamSize);
    ~KlvParser() override;

    void setLocator(const Locator& locator) override;
    void startStream(bool exact) override;
    void endStream(bool stopped) override;
    void changeBERLengthForm(unsigned char form) override;
    bool startIndividualItem(const KLVKey& key, unsigned long long length) override;
    void endIndividualItem(const KLVKey& key) override;
    bool startLabel(const KLVKey& key) override;
    void endLabel(const KLVKey& key) override;
    bool startUniversalSet(const KLVKey& key, unsigned long long length) override;
    void endUniversalSet(const KLVKey& key) override;
    bool startLocalSet(const KLVKey& key, unsigned long long length, klvutil::TagType tagType,
                       klvutil::LengthType lengthType) override;
    void endLocalSet(const KLVKey& key) override;
    bool startLocalItem(unsigned int tag, unsigned long long length) override;
    void endLocalItem(unsigned int tag) override;
    bool startFixedLengthPack(const KLVKey& key, unsigned long long length) override;
    void endFixedLengthPack(const KLVKey& key) override;
    bool startVariableLengthPack(const KLVKey& key, unsigned long long length,
                                 klvutil::LengthType lengthType) override;
    void endVariableLengthPack(const KLVKey& key) override;
    bool startVariableLengthItem(unsigned long long length) override;
    void endVariableLengthItem() override;
    bool startWrapper(const KLVKey& key, unsigned long long length, bool dataEmbedded) override;
    void endWrapper(const KLVKey& key) override;
    bool wantsValue(unsigned long long length, unsigned long long& offset, unsigned long long& size,
                    unsigned char*& buffer) override;
    void value(const unsigned char* data, unsigned long long length) override;

    // The labels of the EssenceContainers items, in stream order.
    std::vector<KLVKey> getEssenceContainers();
    // The raw bytes of the last Preface Version value (two, big-endian, in a conforming file).
    std::vector<unsigned char> getPrefaceSetVersion();
    // The reader's position when the stream ended; 0 without a locator.
    virtual std::streampos getEndStreamPosition() const;

    // 16 MiB: far above any header metadata item a clip carries (its largest, the XML document of the
    // non-real-time metadata, is a few kilobytes).
    static constexpr unsigned long long KLV_PARSER_LONGEST_ELEMENT = 16ULL << 20;

private:
    void capture(unsigned long long length);

    bool m_captureSwitch = false;
    util::basic_buffer<unsigned char> m_capture;
    const Locator* m_locator = nullptr;
    std::streampos m_endStreamPosition = 0;
    bool m_inPreface = false;
    bool m_essenceContainersItem = false;
    bool m_versionItem = false;
    std::vector<KLVKey> m_essenceContainers;
    std::vector<unsigned char> m_prefaceSetVersion;
    bool m_hasStreamSize;
    unsigned long long m_streamSize;
};

} // namespace OSKOCORE
