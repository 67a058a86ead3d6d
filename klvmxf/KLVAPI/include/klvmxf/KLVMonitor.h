// KLVMonitor: counts the octets that the events passing it stand for and offers the position.
#pragma once

#include <ios>

#include <klvmxf/KLVHandler.h>
#include <klvmxf/Locator.h>

// The position runs from the start position over all streams, computed from the lengths in the
// events alone, whether or not values are delivered. It sends setLocator(its own locator) before
// startStream, which must announce exact lengths ("accurate monitoring is possible"). A value
// delivery of unknown length is a contract violation ("wants value for unknown length").
class KLVMonitor : public KLVFilter {
public:
    class MonitoredLocator : public Locator {
    public:
        std::streampos const& streampos() const override { return position_; }
        virtual void reset(std::streampos position) { position_ = position; }
        // Adds to the offset; the conversion state is cleared.
        MonitoredLocator& operator+=(unsigned long long octets);

    private:
        std::streampos position_{0};
    };

    KLVMonitor() = default;
    explicit KLVMonitor(KLVHandler& handler) : handler_(&handler) {}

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

    void setKLVHandler(KLVHandler& handler) override { handler_ = &handler; }
    KLVHandler& getKLVHandler() override;

    virtual Locator const& getLocator() const { return locator_; }
    // Moves the current position by the change of the start position.
    virtual void setStartPosition(std::streampos const& position);
    // The current position goes back to the start position.
    virtual void reset();

    // Octets of a BER length field in the form last reported ("BER length form has been reported").
    [[nodiscard]] unsigned char getBERLengthOctets() const;

private:
    void advance(unsigned long long octets) { locator_ += octets; }
    void closeItem();

    KLVHandler* handler_ = nullptr;
    std::streampos start_{0};
    MonitoredLocator locator_;
    unsigned char berLengthOctets_ = 0;
    unsigned char tagOctets_ = 0;
    unsigned char itemLengthOctets_ = 0;
    bool itemLengthsAreBER_ = false;
    unsigned long long pending_ = 0;
};
