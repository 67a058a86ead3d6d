// Test helpers for the structure classes: MXF byte builders, recorders of structure and KLV events
// and of reports.
#pragma once

#include <ios>
#include <sstream>
#include <string>
#include <vector>

#include <klvmxf/DullKLVHandler.h>
#include <klvmxf/ErrorHandler.h>
#include <klvmxf/KLVBERLength.h>
#include <klvmxf/KLVFillItemKey.h>
#include <klvmxf/KLVKey.h>
#include <klvmxf/Locator.h>
#include <klvmxf/MXFErrorCodes.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFUtil.h>

namespace structuretest {

inline std::string keyText(KLVKey const& key)
{
    std::ostringstream text;
    text << key;
    return text.str();
}

// One KLV item: key, length field in the form, value.
inline std::string klv(KLVKey const& key, std::string const& value, unsigned char form = 0x83)
{
    std::ostringstream out;
    out.write(reinterpret_cast<char const*>(key.data()), KLVKey::SIZE);
    klvutil::writeBERLength(out, value.size(), form);
    out << value;
    return out.str();
}

// A fill item of exactly `total` bytes (at least 20) in form 0x83.
inline std::string fill(std::size_t total, KLVKey const& key = FILL_ITEM)
{
    return klv(key, std::string(total - 20, '\0'));
}

// An item that the KLV reader passes as an individual item: 16 + 4 + size bytes.
constexpr KLVKey ESSENCE_ELEMENT{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                 0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x00};
inline std::string element(std::size_t size, KLVKey const& key = ESSENCE_ELEMENT)
{
    return klv(key, std::string(size, 'e'));
}

inline std::string partitionPack(KLVKey const& key, MXFPartitionValue const& value)
{
    std::vector<unsigned char> bytes;
    mxfutil::externalize(bytes, value, true);
    return klv(key, std::string(bytes.begin(), bytes.end()));
}

// A partition pack with no essence container: 20 + 88 bytes.
constexpr std::size_t PACK_SIZE = 108;

inline std::string randomIndexPack(MXFRandomIndex const& index)
{
    std::vector<unsigned char> bytes;
    mxfutil::externalize(bytes, index, 0x83, true);
    return klv(RANDOM_INDEX, std::string(bytes.begin(), bytes.end()));
}

// A locator the test moves by hand.
struct HandLocator : Locator {
    std::streampos position{0};
    std::streampos const& streampos() const override { return position; }
};

// The name of an MXF error identifier, e.g. "E_MXF_RIP".
inline std::string codeName(util::uuid const& code)
{
#define STRUCTURETEST_CODE_NAME(category, name, major, minor) \
    if (code == name)                                       \
        return #name;
    KLVMXF_MXF_ERROR_CODES(STRUCTURETEST_CODE_NAME)
#undef STRUCTURETEST_CODE_NAME
    return util::to_string(code);
}

struct Report {
    int level; // 1 warning, 2 error, 3 fatal error
    util::uuid code;
    std::string text;
};

// Keeps every report; fatal errors are kept and not thrown.
class RecordingErrorHandler : public ErrorHandler {
public:
    void setLocator(Locator const& locator) override { locator_ = &locator; }
    void startStream() override {}
    void endStream() override {}
    void warning(util::uuid const& code, std::string const& text) override { reports.push_back({1, code, text}); }
    void error(util::uuid const& code, std::string const& text) override { reports.push_back({2, code, text}); }
    void fatalError(util::uuid const& code, std::string const& text) override
    {
        reports.push_back({3, code, text});
    }

    // "<level> <identifier name> <text>" per report, level 1 warning, 2 error, 3 fatal error.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (Report const& report : reports)
            out.push_back(std::to_string(report.level) + " " + codeName(report.code) + " " + report.text);
        return out;
    }

    std::vector<Report> reports;

private:
    Locator const* locator_ = nullptr;
};

// Structure events as lines of text; the partition values and random indexes are kept.
class StructureRecorder : public MXFStructureHandler {
public:
    void runIn(unsigned long long length) override { events.push_back("runIn " + std::to_string(length)); }
    void startStream() override { events.push_back("startStream"); }
    void endStream(bool stopped) override { events.push_back(stopped ? "endStream stopped" : "endStream"); }
    void startPartition(KLVKey const& key, MXFPartitionValue const& value, unsigned long long packLength) override
    {
        events.push_back("startPartition " + kind(key) + " " + std::to_string(packLength));
        values.push_back(value);
    }
    void endPartition(KLVKey const& key) override { events.push_back("endPartition " + kind(key)); }
    void randomIndex(MXFRandomIndex const& index) override
    {
        events.push_back("randomIndex " + std::to_string(index.entries.size()));
        indexes.push_back(index);
    }

    std::vector<std::string> events;
    std::vector<MXFPartitionValue> values;
    std::vector<MXFRandomIndex> indexes;

private:
    static std::string kind(KLVKey const& key)
    {
        switch (key[13]) {
        case 0x02:
            return "header";
        case 0x03:
            return "body";
        case 0x04:
            return "footer";
        default:
            return "?";
        }
    }
};

// The top-level items of a delegate's streams as lines "<event> @<offset>", offsets from the
// locator the delegate was given. Values are taken and counted.
class DelegateRecorder : public DullKLVHandler {
public:
    void setLocator(Locator const& locator) override { locator_ = &locator; }
    void startStream(bool) override { log("startStream"); }
    void endStream(bool stopped) override { log(stopped ? "endStream stopped" : "endStream"); }
    bool startIndividualItem(KLVKey const& key, unsigned long long length) override
    {
        log(std::string(key == FILL_ITEM ? "fill " : "item ") + std::to_string(length));
        return true;
    }
    bool startFixedLengthPack(KLVKey const& key, unsigned long long length) override
    {
        log("pack " + keyText(key).substr(36, 5) + " " + std::to_string(length));
        return true;
    }
    bool startLocalSet(KLVKey const&, unsigned long long length, klvutil::TagType, klvutil::LengthType) override
    {
        log("set " + std::to_string(length));
        return false;
    }
    bool wantsValue(unsigned long long, unsigned long long&, unsigned long long&, unsigned char*&) override
    {
        return true;
    }
    void value(unsigned char const*, unsigned long long size) override { valueBytes += size; }

    std::vector<std::string> events;
    unsigned long long valueBytes = 0;

private:
    void log(std::string const& event)
    {
        std::streamoff const offset = locator_ != nullptr ? std::streamoff(locator_->streampos()) : -1;
        events.push_back(event + " @" + std::to_string(offset));
    }

    Locator const* locator_ = nullptr;
};

} // namespace structuretest
