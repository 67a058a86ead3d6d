// KLVElement and its seven codings: the parsing rules that turn one KLV item into events.
#pragma once

#include <istream>
#include <memory>

#include <klvmxf/KLVCoding.h>
#include <klvmxf/KLVKey.h>

class KLVHandler;
class Locator;

// One element per key just read; parse() reads its length and contents from the input and sends
// the events. The form byte belongs to the caller and is shared by all elements of one run: it
// holds the form last reported with changeBERLengthForm. Sets and packs are measured with the
// locator, whose offset must follow the events (a KLVTeller's or KLVMonitor's). Bad input throws
// klvutil::parse_error; nothing read from the input sizes an allocation. Universal sets nest at most
// MAX_NESTING deep ("universal sets nested too deeply", E_KLV_KEY), so hostile data cannot exhaust
// the stack.
class KLVElement {
public:
    KLVElement(KLVKey const& key, std::istream& in, KLVHandler& handler, unsigned char& form,
               Locator const& locator, bool seekable);
    virtual ~KLVElement() = default;
    KLVElement(KLVElement const&) = delete;
    KLVElement& operator=(KLVElement const&) = delete;

    // Real data nests universal sets a level or two; every level costs a few stack frames.
    static constexpr unsigned MAX_NESTING = 64;

    virtual void parse() = 0;

    KLVKey const& getKey() const { return key_; }
    Locator const& getLocator() const { return locator_; }

    // A new element of the class the key's coding names (octets 0-5), over the same input. Throws
    // parse_error (E_KLV_KEY) for "invalid SMPTE key" and "unimplemented SMPTE KLV coding".
    [[nodiscard]] static std::unique_ptr<KLVElement> createKLVElement(KLVKey const& key, std::istream& in,
                                                                      KLVHandler& handler, unsigned char& form,
                                                                      Locator const& locator, bool seekable);

protected:
    // Reads a BER length field, announcing a change of form first.
    unsigned long long parseBERLength();
    unsigned int parseItemTag(klvutil::TagType type);
    unsigned long long parseItemLength(klvutil::LengthType type);
    // Delivers a value of the given length through wantsValue/value, skipping what is declined.
    void parseValue(unsigned long long length);
    void ignoreValue(unsigned long long length);
    // The value when the handler accepted the item, else a skip.
    void valueOrSkip(bool wanted, unsigned long long length);
    [[nodiscard]] std::unique_ptr<KLVElement> createKLVElement(KLVKey const& key) const;

    // Octets passed since the offset s, by the locator.
    unsigned long long consumedSince(long long s) const;
    long long locatorOffset() const;

    KLVHandler& handler() const { return handler_; }
    unsigned nesting() const { return depth_; }
    std::istream& input() const { return in_; }

private:
    KLVKey key_;
    std::istream& in_;
    KLVHandler& handler_;
    unsigned char& form_;
    Locator const& locator_;
    bool seekable_;
    unsigned depth_ = 0; // universal sets around this element
};

class KLVIndividualItem : public KLVElement {
public:
    using KLVElement::KLVElement;
    void parse() override;
};

class KLVLabel : public KLVElement {
public:
    using KLVElement::KLVElement;
    void parse() override;
};

class KLVUniversalSet : public KLVElement {
public:
    using KLVElement::KLVElement;
    void parse() override;
};

class KLVLocalSet : public KLVElement {
public:
    using KLVElement::KLVElement;
    void parse() override;
    klvutil::TagType tagType() const;
    klvutil::LengthType lengthType() const;
};

class KLVFixedLengthPack : public KLVElement {
public:
    using KLVElement::KLVElement;
    void parse() override;
};

class KLVVariableLengthPack : public KLVElement {
public:
    using KLVElement::KLVElement;
    void parse() override;
    klvutil::LengthType lengthType() const;
    // Octet 5: 0x04 BER, 0x24 one octet, 0x44 two, 0x64 four. Contract: the key matches
    // SET_OR_PACK_MASK ("valid variable length pack key"); other octets throw parse_error
    // (E_KLV_KEY, "invalid variable length pack type - 0x..").
    [[nodiscard]] static klvutil::LengthType getVariableLengthItemType(KLVKey const& key);
};

class KLVWrapper : public KLVElement {
public:
    using KLVElement::KLVElement;
    void parse() override;
    bool isDataEmbedded() const;
    // Octet 5: 0x01 embedded, 0x02 referenced. Contract: the key matches WRAPPER_MASK ("valid wrapper
    // key"); other octets throw parse_error (E_KLV_KEY, "invalid wrapper type - 0x..").
    [[nodiscard]] static bool isDataEmbedded(KLVKey const& key);
};
