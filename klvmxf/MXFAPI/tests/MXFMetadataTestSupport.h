// Test helpers for header metadata: KLV byte builders, recording handlers and a parse-and-code pair.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/GenericKLVWriter.h>
#include <klvmxf/MXFErrorCodes.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFMetadataParser.h>
#include <klvmxf/MXFPartitionKeys.h>

#include "MXFTestSupport.h"

namespace mxftest {

using Bytes = std::vector<unsigned char>;

// The left operand is taken by value and moved out, so a chain such as key + length + value keeps
// appending to one vector. Bytes is only an alias of a std::vector, so argument-dependent lookup
// does not find this operator; code outside the namespace needs a using directive or declaration.
inline Bytes operator+(Bytes a, Bytes const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes keyBytes(KLVKey const& key) { return Bytes(key.data(), key.data() + KLVKey::SIZE); }

// Shifts out the most significant octet first: 0x0102 in 2 octets gives 01 02. Bits above the
// requested width are dropped silently, and octets must not exceed 8, since a wider shift is
// undefined.
inline Bytes bigEndian(unsigned long long value, unsigned octets)
{
    Bytes out;
    for (unsigned i = octets; i-- > 0;)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    return out;
}

// Key, four-byte BER length (0x83), value.
inline Bytes klv(KLVKey const& key, Bytes const& value)
{
    // The three length octets hold at most 0xFFFFFF; a longer value would still be appended whole
    // behind a cut-off length.
    return keyBytes(key) + Bytes{0x83} + bigEndian(value.size(), 3) + value;
}

// A primer pack of the entries: count, item length 18, then tag and key per entry.
inline Bytes primerPack(MXFPrimer const& entries)
{
    // The item length of 18 is the 2-byte tag plus the 16-byte key, so two entries make a value of
    // 8 + 2 * 18 = 44 bytes.
    Bytes value = bigEndian(entries.size(), 4) + bigEndian(18, 4);
    for (auto const& [tag, key] : entries)
        value = value + bigEndian(tag, 2) + keyBytes(key);
    return klv(PRIMER, value);
}

// A local set with two-byte tags and two-byte lengths.
inline Bytes localSet(KLVKey const& key, std::vector<std::pair<unsigned short, Bytes>> const& items)
{
    Bytes value;
    // Items are written in the given order and duplicates are kept, which lets a test build
    // irregular sets. An item over 65535 bytes would get a truncated length.
    for (auto const& [tag, bytes] : items)
        value = value + bigEndian(tag, 2) + bigEndian(bytes.size(), 2) + bytes;
    return klv(key, value);
}

// The macro expands to one comparison per entry of the error code list, so a new code there gets
// its name here without an edit. A code outside the list yields "other".
inline std::string codeName(util::uuid const& code)
{
#define MXFTEST_CODE_NAME(category, name, major, minor) \
    if (code == name)                                  \
        return #name;
    KLVMXF_MXF_ERROR_CODES(MXFTEST_CODE_NAME)
#undef MXFTEST_CODE_NAME
    return "other";
}

struct Report {
    char const* level;
    util::uuid code;
    std::string text;
};

class RecordingErrorHandler : public ErrorHandler {
public:
    void setLocator(Locator const&) override {}
    void startStream() override {}
    void endStream() override {}
    void warning(util::uuid const& code, std::string const& text) override
    {
        reports.push_back({"warning", code, text});
    }
    void error(util::uuid const& code, std::string const& text) override { reports.push_back({"error", code, text}); }
    // Only records and returns, so whether parsing stops after a fatal error is up to the caller.
    void fatalError(util::uuid const& code, std::string const& text) override
    {
        reports.push_back({"fatal", code, text});
    }

    // "level code: text" per report.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (Report const& report : reports)
            out.push_back(std::string(report.level) + " " + codeName(report.code) + ": " + report.text);
        return out;
    }

    std::vector<Report> reports;
};

// Keeps every metadata event; canHandle answers through `accept`.
class RecordingMetadataHandler : public MXFMetadataHandler {
public:
    void startMetadata() override { events.push_back("startMetadata"); }
    void endMetadata() override { events.push_back("endMetadata"); }
    void primer(MXFPrimer const& entries) override
    {
        // The nth "primer" event belongs to primers[n], as the nth "handle" belongs to sets[n];
        // both vectors hold copies.
        events.push_back("primer");
        primers.push_back(entries);
    }
    bool canHandle(KLVKey const& setKey) override { return accept(setKey); }
    void handle(MXFPrimedSet const& set) override
    {
        events.push_back("handle");
        sets.push_back(set);
    }

    // Takes every set until a test replaces it. The question itself leaves no event, so a refused
    // set cannot be seen in events.
    std::function<bool(KLVKey const&)> accept = [](KLVKey const&) { return true; };
    std::vector<std::string> events;
    std::vector<MXFPrimer> primers;
    std::vector<MXFPrimedSet> sets;
};

// Reads the bytes as one header-metadata stream through GenericKLVReader and MXFMetadataParser.
inline void parseMetadata(Bytes const& bytes, MXFMetadataHandler& handler, ErrorHandler* errorHandler)
{
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    MXFMetadataParser parser(handler);
    // With a null pointer the parser keeps whatever error handling it starts with.
    if (errorHandler != nullptr)
        parser.setErrorHandler(*errorHandler);
    GenericKLVReader reader(parser);
    reader.parse(in, in.tellg());
}

// The bytes GenericKLVWriter writes for what `code` sends into it.
inline Bytes writtenBytes(std::function<void(KLVHandler&)> const& code)
{
    std::ostringstream out;
    GenericKLVWriter writer(out);
    code(writer);
    // Read while the writer still exists, so anything written only by its destructor would not be
    // included.
    std::string const text = out.str();
    return Bytes(text.begin(), text.end());
}

} // namespace mxftest
