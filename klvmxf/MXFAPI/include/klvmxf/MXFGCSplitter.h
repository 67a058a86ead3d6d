// MXFGCSplitter: splits the body KLV stream of a generic container into edit units, system items and essence elements.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include <klvmxf/DullKLVHandler.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFHandlers.h>
#include <util/basic_buffer.h>
#include <util/uuid.h>

class ErrorHandler;

// Takes one body stream (a KLV stream of its own, as the essence delegate of an MXFSplitter gets per
// partition) and gives
// - the structure handler startEssence(0), startEditUnit/endEditUnit around each content package,
//   endEssence; a package begins wherever the key of the stream's first element comes again;
// - the system handler wantsSystem(key), then the item as a local set, fixed-length pack or
//   variable-length pack;
// - the essence handler changeBERLengthForm when the form changes, wantsEssence(key, length,
//   buffer), then the element through the operation of its kind (picture, sound, data, compound):
//   read into the handler's own buffer, gathered in the splitter's buffer, or chunk by chunk when
//   the handler is also an MXFGCChunkedEssenceHandler and takes no buffer of its own.
// Absent handlers are skipped. Fill items are skipped and never start a content package.
//
// Content faults never throw; each is reported with the error handler's error (when one is set),
// and parsing goes on:
//   E_MXFGC_KEY            "invalid GC element - <key>"              label, universal set, wrapper: skipped
//   E_MXFGC_KEY            "invalid GC system element - <key>"       set or pack that is no system item: skipped
//   E_MXFGC_KEY            "invalid GC essence element - <key>"      item that is no essence element: skipped
//   E_MXFGC_SINGLE_ESSENCE "unexpected GC system element - <key>"    system item after essence without one
//   E_MXFGC_SINGLE_ESSENCE "unexpected GC essence element - <key>"   second essence kind without a system item
//   E_MXFGC_LENGTH         "unsupported GC essence element length - 0x<length>"
//                          an element of LARGEST_BUFFERED_LENGTH + 1 octets or more, neither chunked nor
//                          given a buffer by the handler: delivered at once with null data and its length
// The last three still pass the item on. Misuse of the KLV protocol throws util::assertion_failure
// ("before start", "has accurate lengths", "expected ...", "before GC system element", "valid chunk
// offset", "valid length", "valid essence buffer size", "correct essence key", "has chunked essence
// handler", "valid GC essence element key"). Exceptions of the handlers pass through; endStream
// returns to the start state also then.
//
// The splitter's own buffers grow with the bytes that arrive, never ahead of them by more than the
// bytes already held, so a length read from the file alone sizes no allocation.
class MXFGCSplitter : public DullKLVHandler {
public:
    // Elements longer than this are gathered only into a buffer of the handler's or in chunks.
    static constexpr unsigned long long LARGEST_BUFFERED_LENGTH = 0xFFFFFF;

    MXFGCSplitter() = default;
    MXFGCSplitter(MXFGCStructureHandler& structure, MXFGCSystemHandler& system, MXFGCEssenceHandler& essence);
    MXFGCSplitter(MXFGCSplitter const&) = delete;
    MXFGCSplitter& operator=(MXFGCSplitter const&) = delete;

    void startStream(bool exact) override;
    void endStream(bool stopped) override;
    // Recorded; passed to the essence handler before the next element read in another form.
    void changeBERLengthForm(unsigned char form) override;
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override;
    void endIndividualItem(KLVKey const& key) override;
    bool startLabel(KLVKey const& key) override;
    bool startUniversalSet(KLVKey const& key, unsigned long long length) override;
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
    bool wantsValue(unsigned long long length, unsigned long long& offset, unsigned long long& size,
                    unsigned char*& buffer) override;
    void value(unsigned char const* bytes, unsigned long long size) override;

    // The getters require a handler to be set ("structure handler is present", "system handler is
    // present", "essence handler is present").
    virtual void setStructureHandler(MXFGCStructureHandler& handler);
    virtual MXFGCStructureHandler& getStructureHandler();
    virtual void setSystemHandler(MXFGCSystemHandler& handler);
    virtual MXFGCSystemHandler& getSystemHandler();
    // Also decides whether elements go in chunks: they do when the handler implements
    // MXFGCChunkedEssenceHandler.
    virtual void setEssenceHandler(MXFGCEssenceHandler& handler);
    virtual MXFGCEssenceHandler& getEssenceHandler();
    virtual void setErrorHandler(ErrorHandler& handler);

    // Key classes; octet 7 is never compared. Octet 12 is the item type of SMPTE ST 379-1.
    virtual bool isSystem(KLVKey const& key) const;    // system pack or set, item type 04 or 14
    virtual bool isEssence(KLVKey const& key) const;   // essence element of any item type
    virtual bool isPicture(KLVKey const& key) const;   // 05 or 15
    virtual bool isSound(KLVKey const& key) const;     // 06 or 16
    virtual bool isData(KLVKey const& key) const;      // 07 or 17
    virtual bool isCompound(KLVKey const& key) const;  // 18
    // true lets a stream without system items carry several kinds of essence unreported.
    virtual bool allowMultipleEssenceWithoutSystem() const;

private:
    enum class State {
        BEFORE_START,
        STARTED,
        // A system item was met in the current content package and no essence after it.
        SYSTEM,
        // Essence of one kind with no system item before it.
        SINGLE_ESSENCE,
        // Essence after a system item, or of two or more kinds.
        MULTIPLE_ESSENCE,
    };
    enum Kind { PICTURE, SOUND, DATA, COMPOUND, KIND_COUNT };

    using LocalItems = std::vector<std::pair<unsigned int, std::vector<unsigned char>>>;

    bool inEssence() const { return state_ == State::SINGLE_ESSENCE || state_ == State::MULTIPLE_ESSENCE; }
    void editUnitStep(KLVKey const& key);
    // Shared start of the three system item codings.
    bool startSystemItem(KLVKey const& key, char const* expected);
    bool essenceValue(unsigned long long length, unsigned long long& offset, unsigned long long& size,
                      unsigned char*& buffer);
    void storeEssenceValue(unsigned char const* bytes, unsigned long long size);
    void deliver(KLVKey const& key, unsigned char const* data, unsigned long long length);
    void error(util::uuid const& code, std::string const& message, KLVKey const& key);
    void error(util::uuid const& code, std::string const& message, unsigned long long number);

    MXFGCStructureHandler* structure_ = nullptr;
    MXFGCSystemHandler* system_ = nullptr;
    MXFGCEssenceHandler* essence_ = nullptr;
    MXFGCChunkedEssenceHandler* chunkedEssence_ = nullptr;
    ErrorHandler* errorHandler_ = nullptr;
    // Key of the stream's first element; all zero until one is seen.
    KLVKey firstKey_;
    State state_ = State::BEFORE_START;
    unsigned char announcedForm_ = 0x80;
    unsigned char essenceForm_ = 0x80;
    // Key of the individual item being read; zero outside one.
    KLVKey currentKey_;
    bool chunked_ = false;
    bool inEditUnit_ = false;
    std::array<bool, KIND_COUNT> kindsSeen_{};
    LocalItems localItems_;
    std::vector<unsigned char> packValue_;
    std::vector<std::vector<unsigned char>> variableLengthItems_;
    // Where the value octets of the system item being read go.
    std::vector<unsigned char>* valueTarget_ = &packValue_;
    // The essence handler's buffer for the current element; none when it gave none.
    unsigned char* externalBuffer_ = nullptr;
    unsigned long long externalLength_ = 0;
    unsigned long long externalFill_ = 0;
    // Holds an element's value when the handler gives no buffer; its capacity never shrinks.
    util::basic_buffer<unsigned char> internalBuffer_;
    bool wanted_ = false;
};
