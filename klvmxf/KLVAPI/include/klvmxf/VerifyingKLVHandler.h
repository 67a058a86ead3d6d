// VerifyingKLVHandler: checks that a stream of KLV events matches the keys and lengths of existing KLV data.
#pragma once

#include <istream>
#include <stdexcept>
#include <string>

#include <klvmxf/KLVHandler.h>

// Every item event is compared with the next item of the input: key (octet 7 ignored), length and
// BER length form (the one last announced); values are not compared. Items between startGroup and
// endGroup may come in any order: the verifier sums their sizes, and at endGroup reads that many
// octets of input and lets the group handler accept each item found. Every start returns false, so
// producers never send contents. Mismatches throw VerifyingKLVHandler::exception, malformed input
// klvutil::parse_error; neither is reported anywhere. After an exception the verifier is spent.
class VerifyingKLVHandler : public KLVHandler {
public:
    class exception : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // The input stands at its first key and must be seekable. The stream handler (may be null)
    // receives startStream and endStream only.
    VerifyingKLVHandler(std::istream& in, KLVHandler* streamHandler);

    void setLocator(Locator const& locator) override;
    void startStream(bool exact) override;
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
    // Contract violation ("expected local item"): producers honour the false results.
    bool startLocalItem(unsigned int tag, unsigned long long length) override;
    void endLocalItem(unsigned int tag) override;
    bool startFixedLengthPack(KLVKey const& key, unsigned long long length) override;
    void endFixedLengthPack(KLVKey const& key) override;
    bool startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                 klvutil::LengthType lengthType) override;
    void endVariableLengthPack(KLVKey const& key) override;
    // Contract violation ("expected variable length item").
    bool startVariableLengthItem(unsigned long long length) override;
    void endVariableLengthItem() override;
    bool startWrapper(KLVKey const& key, unsigned long long length, bool dataEmbedded) override;
    void endWrapper(KLVKey const& key) override;
    bool wantsValue(unsigned long long length, unsigned long long& offset, unsigned long long& size,
                    unsigned char*& buffer) override;
    void value(unsigned char const* bytes, unsigned long long size) override;

    // Opens a group verified with the handler, which must accept each item (return true from its
    // start). Groups do not nest ("not in group").
    virtual void startGroup(KLVHandler& groupHandler);
    // Verifies and closes the open group ("in group"); "incorrect group byte count" when the input
    // items do not add up to the announced octets.
    virtual void endGroup();

    // Compares one announced item (a label: length = the largest unsigned 64-bit value).
    void verifyKLVItem(KLVKey const& key, unsigned long long length);

private:
    std::istream& in_;
    KLVHandler* streamHandler_;
    unsigned char form_ = 0x80;
    KLVHandler* groupHandler_ = nullptr;
    long long groupLength_ = 0;
};
