// Shared fixtures of the KLV tests: byte builders, an event recorder and a recording error handler.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/KLVBERLength.h>
#include <klvmxf/KLVHandler.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/Locator.h>
#include <util/assertion.h>

namespace klvtest {

// 06 0E 2B 34, then octets 4 and 5 as given, 01 01 ... 0D 01 with the last octet as given.
inline KLVKey smpteKey(unsigned char kind, unsigned char coding, unsigned char last = 0x01)
{
    // smpteKey(0x02, 0x53) gives 06 0E 2B 34 02 53 01 01 0D 01 03 01 7F 01 00 01. Octets count
    // from 0, so key[7] is the 01 that some tests replace to vary the version.
    return KLVKey(0x06, 0x0E, 0x2B, 0x34, kind, coding, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x7F, 0x01, 0x00, last);
}

// The explicit 16 is needed because keys contain zero octets, such as octet 14 of smpteKey(); a
// construction from a C string would end there.
inline std::string keyBytes(KLVKey const& key) { return std::string(reinterpret_cast<char const*>(key.data()), 16); }

inline std::string berBytes(unsigned long long length, unsigned char form)
{
    std::ostringstream out;
    // The form is the first octet of a long length field: length 16 in form 0x83 becomes 83 00 00
    // 10. With form 0x01 the length itself is the single octet.
    klvutil::writeBERLength(out, length, form);
    return out.str();
}

// One KLV item: key, length field in the form, value.
inline std::string klv(KLVKey const& key, std::string const& value, unsigned char form = 0x83)
{
    // The default form takes 4 octets, so a value of "abc" makes an item of 16 + 4 + 3 = 23
    // octets. The length is always that of the value; a wrong one has to be built by hand.
    return keyBytes(key) + berBytes(value.size(), form) + value;
}

// Taking int lets callers write octets above 0x7F without a cast in each list.
inline std::string bytes(std::initializer_list<int> octets)
{
    std::string s;
    // Appending one char at a time keeps zero octets, which a C string would lose.
    for (int o : octets)
        s += static_cast<char>(o);
    return s;
}

// The what() of the exception of the given type that f throws, or "nothing thrown".
template <typename Exception, typename F>
std::string thrownText(F&& f)
{
    // An exception of another type is not caught here and fails the calling test. As the quiet
    // case returns ordinary text, a table row can expect success in the same column as a message.
    try {
        f();
    } catch (Exception const& e) {
        return e.what();
    }
    return "nothing thrown";
}

template <typename F>
std::string assertionText(F&& f)
{
    return thrownText<util::assertion_failure>(f);
}

inline std::string keyText(KLVKey const& key)
{
    std::ostringstream text;
    text << key;
    return text.str();
}

// Records every event as a line of text, with the offset of the locator it was given, if any.
// Start events answer `accept`; values arrive in the producer's pieces.
class RecordingHandler : public KLVHandler {
public:
    std::vector<std::string> events;
    std::string valueBytes;
    bool accept = true;
    bool withOffsets = true;

    // Keeps the address and not a copy, so that each later event can ask for the current position.
    // The locator has to live as long as events are recorded.
    void setLocator(Locator const& locator) override
    {
        locator_ = &locator;
        events.push_back("setLocator");
    }
    void startStream(bool exact) override { log("startStream(" + flag(exact) + ")"); }
    void endStream(bool stopped) override { log("endStream(" + flag(stopped) + ")"); }
    // Without an offset: a file is located after the length field, a pipe before it.
    void changeBERLengthForm(unsigned char form) override
    {
        // The form is logged in decimal: 0x83 appears as 131.
        events.push_back("changeBERLengthForm(" + std::to_string(form) + ")");
    }
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override
    {
        return start("startIndividualItem(" + keyText(key) + "," + std::to_string(length) + ")");
    }
    void endIndividualItem(KLVKey const& key) override { log("endIndividualItem(" + keyText(key) + ")"); }
    bool startLabel(KLVKey const& key) override { return start("startLabel(" + keyText(key) + ")"); }
    void endLabel(KLVKey const& key) override { log("endLabel(" + keyText(key) + ")"); }
    bool startUniversalSet(KLVKey const& key, unsigned long long length) override
    {
        return start("startUniversalSet(" + keyText(key) + "," + std::to_string(length) + ")");
    }
    void endUniversalSet(KLVKey const& key) override { log("endUniversalSet(" + keyText(key) + ")"); }
    bool startLocalSet(KLVKey const& key, unsigned long long length, klvutil::TagType tagType,
                       klvutil::LengthType lengthType) override
    {
        // The two types are logged as the numbers of their enumerators: a set whose key has coding
        // octet 0x53 ends in ",1,2)".
        return start("startLocalSet(" + keyText(key) + "," + std::to_string(length) + "," + std::to_string(tagType)
                     + "," + std::to_string(lengthType) + ")");
    }
    void endLocalSet(KLVKey const& key) override { log("endLocalSet(" + keyText(key) + ")"); }
    bool startLocalItem(unsigned int tag, unsigned long long length) override
    {
        return start("startLocalItem(" + std::to_string(tag) + "," + std::to_string(length) + ")");
    }
    void endLocalItem(unsigned int tag) override { log("endLocalItem(" + std::to_string(tag) + ")"); }
    bool startFixedLengthPack(KLVKey const& key, unsigned long long length) override
    {
        return start("startFixedLengthPack(" + keyText(key) + "," + std::to_string(length) + ")");
    }
    void endFixedLengthPack(KLVKey const& key) override { log("endFixedLengthPack(" + keyText(key) + ")"); }
    bool startVariableLengthPack(KLVKey const& key, unsigned long long length,
                                 klvutil::LengthType lengthType) override
    {
        return start("startVariableLengthPack(" + keyText(key) + "," + std::to_string(length) + ","
                     + std::to_string(lengthType) + ")");
    }
    void endVariableLengthPack(KLVKey const& key) override { log("endVariableLengthPack(" + keyText(key) + ")"); }
    bool startVariableLengthItem(unsigned long long length) override
    {
        return start("startVariableLengthItem(" + std::to_string(length) + ")");
    }
    void endVariableLengthItem() override { log("endVariableLengthItem()"); }
    bool startWrapper(KLVKey const& key, unsigned long long length, bool dataEmbedded) override
    {
        return start("startWrapper(" + keyText(key) + "," + std::to_string(length) + "," + flag(dataEmbedded) + ")");
    }
    void endWrapper(KLVKey const& key) override { log("endWrapper(" + keyText(key) + ")"); }
    // Takes every value and leaves the three reference arguments as the caller set them.
    bool wantsValue(unsigned long long, unsigned long long&, unsigned long long&, unsigned char*&) override
    {
        return true;
    }
    void value(unsigned char const* data, unsigned long long size) override
    {
        // The line tells the size of this piece, while valueBytes runs on across pieces and items.
        // Two recordings with different pieces can therefore differ in events and still agree in
        // valueBytes. A piece of size 0 is logged too.
        log("value(" + std::to_string(size) + ")");
        valueBytes.append(reinterpret_cast<char const*>(data), size);
    }

protected:
    // Appends the position at the time of the event: "value(4)" at offset 20 becomes
    // "value(4)@20". Without a locator, as when KLVCoder drives the recorder directly, the line
    // stays as it is, and expected lists need no offsets.
    void log(std::string line)
    {
        if (withOffsets && locator_ != nullptr)
            line += "@" + std::to_string(std::streamoff(locator_->streampos()));
        events.push_back(line);
    }

private:
    static std::string flag(bool b) { return b ? "true" : "false"; }
    bool start(std::string line)
    {
        // Logging comes before the answer, so a refused item is recorded as well.
        log(std::move(line));
        return accept;
    }

    // Not owned; null until setLocator() is called, which log() checks.
    Locator const* locator_ = nullptr;
};

// Keeps every report as "kind:code:text"; the stream events as "start" and "end".
class RecordingErrorHandler : public ErrorHandler {
public:
    // One list for reports and stream events, so a test can check their order against each other.
    std::vector<std::string> reports;

    // The locator is not kept; reports carry no position.
    void setLocator(Locator const&) override { reports.push_back("setLocator"); }
    void startStream() override { reports.push_back("start"); }
    void endStream() override { reports.push_back("end"); }
    void warning(util::uuid const& code, std::string const& text) override { add("warning", code, text); }
    void error(util::uuid const& code, std::string const& text) override { add("error", code, text); }
    void fatalError(util::uuid const& code, std::string const& text) override { add("fatal", code, text); }

private:
    void add(char const* kind, util::uuid const& code, std::string const& text)
    {
        // The code is written in its text form, so an expected report can be spelled out as one
        // string.
        reports.push_back(std::string(kind) + ":" + util::to_string(code) + ":" + text);
    }
};

} // namespace klvtest
