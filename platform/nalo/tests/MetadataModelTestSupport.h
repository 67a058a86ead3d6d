// Test support of the header-metadata model: reading every header metadata of a file into models,
// a model holding every class with every property set, coding a model into a file, comparing models.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/MXFFormatPrimer.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFMetadataParser.h>
#include <klvmxf/MXFPartitionKeys.h>
#include <klvmxf/MXFReader.h>
#include <klvmxf_testing/MXFFixture.h>
#include <nalo/MXFMetadataFactory.h>
#include <nalo/MetadataModel.h>

namespace modeltest {

struct Report {
    util::uuid code;
    std::string text;
};

// Keeps warnings, errors and fatal errors; a fatal error is thrown on by its caller.
class RecordingErrorHandler : public ErrorHandler {
public:
    void setLocator(Locator const&) override {}
    void startStream() override {}
    void endStream() override {}
    void warning(util::uuid const& code, std::string const& text) override { reports.push_back({code, text}); }
    void error(util::uuid const& code, std::string const& text) override { reports.push_back({code, text}); }
    void fatalError(util::uuid const& code, std::string const& text) override { reports.push_back({code, text}); }

    std::vector<Report> reports;
};

using Model = std::vector<std::shared_ptr<MetadataRoot>>;

// Each header metadata of a stream through the factory, as the reader assembles it: parse per set in
// stream order, then the references resolved into roots.
class ModelCollector : public MXFMetadataHandler {
public:
    explicit ModelCollector(MXFMetadataFactory& factory) : factory_(factory) {}

    void startMetadata() override { objects_.clear(); }
    void endMetadata() override { models.push_back(resolveMetadataModel(objects_)); }
    void primer(MXFPrimer const&) override {}
    bool canHandle(KLVKey const& setKey) override { return factory_.canParse(setKey); }
    void handle(MXFPrimedSet const& set) override
    {
        sets.push_back(set);
        objects_.push_back(factory_.parse(set));
    }

    std::vector<Model> models;
    std::vector<MXFPrimedSet> sets;

private:
    MXFMetadataFactory& factory_;
    std::vector<std::shared_ptr<MetadataRoot>> objects_;
};

// Through MXFReader and MXFMetadataParser; the collector keeps the models and the sets as parsed.
inline void readModels(std::istream& in, ModelCollector& collector, ErrorHandler& errors)
{
    MXFMetadataParser parser(collector);
    parser.setErrorHandler(errors);
    MXFReader reader;
    reader.setMetadataHandler(parser);
    reader.setErrorHandler(errors);
    reader.parse(in);
}

// A distinct value of each property type for the n-th property set.
template <typename T>
T testValue(int n)
{
    return static_cast<T>(n * 3 + 1);
}
template <>
inline bool testValue<bool>(int n)
{
    return n % 2 == 0;
}
template <>
inline MXFRational testValue<MXFRational>(int n)
{
    return MXFRational{n + 1, n + 2};
}
template <>
inline MXFTimestamp testValue<MXFTimestamp>(int n)
{
    MXFTimestamp timestamp;
    timestamp.year = static_cast<std::int16_t>(2000 + n);
    timestamp.month = static_cast<std::uint8_t>(1 + n % 12);
    timestamp.day = static_cast<std::uint8_t>(1 + n % 28);
    timestamp.hour = static_cast<std::uint8_t>(n % 24);
    timestamp.minute = 30;
    timestamp.second = 15;
    timestamp.quarterMilliseconds = 200;
    return timestamp;
}
template <>
inline MXFUID testValue<MXFUID>(int n)
{
    MXFUID uid;
    uid.bytes.fill(static_cast<unsigned char>(0x40 + n));
    return uid;
}
template <>
inline KLVKey testValue<KLVKey>(int n)
{
    return KLVKey(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x0F, 0, 0, 0, 0, 0, static_cast<unsigned char>(n));
}
template <>
inline UMID testValue<UMID>(int n)
{
    UMID umid;
    umid.bytes.assign(32, static_cast<unsigned char>(n));
    return umid;
}
template <>
inline ProductVersion testValue<ProductVersion>(int n)
{
    return ProductVersion{std::uint16_t(n), 2, 3, 4, 5};
}
template <>
inline std::wstring testValue<std::wstring>(int n)
{
    // A character outside the basic plane travels as a surrogate pair.
    return L"text " + std::to_wstring(n) + L" \U0001F600\u00e9";
}
template <>
inline std::string testValue<std::string>(int n)
{
    return "bytes " + std::to_string(n);
}
template <>
inline std::vector<unsigned char> testValue<std::vector<unsigned char>>(int n)
{
    return {static_cast<unsigned char>(n), 0x00, 0x41};
}
template <>
inline std::vector<KLVKey> testValue<std::vector<KLVKey>>(int n)
{
    return {testValue<KLVKey>(n), testValue<KLVKey>(n + 100)};
}
template <>
inline std::vector<MXFUID> testValue<std::vector<MXFUID>>(int n)
{
    return {testValue<MXFUID>(n), testValue<MXFUID>(n + 1)};
}
template <>
inline std::vector<std::uint32_t> testValue<std::vector<std::uint32_t>>(int n)
{
    return {std::uint32_t(n), 7, 9};
}
template <>
inline std::vector<std::int32_t> testValue<std::vector<std::int32_t>>(int n)
{
    return {n, -n};
}
template <>
inline std::vector<ChannelStatusData> testValue<std::vector<ChannelStatusData>>(int n)
{
    ChannelStatusData first{};
    first[0] = 0x85;
    ChannelStatusData second{};
    second[23] = static_cast<unsigned char>(n);
    return {first, second};
}

inline bool sameValue(MXFTimestamp const& a, MXFTimestamp const& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second && a.quarterMilliseconds == b.quarterMilliseconds;
}
inline bool sameValue(UMID const& a, UMID const& b) { return a.kind == b.kind && a.bytes == b.bytes; }
template <typename T>
bool sameValue(T const& a, T const& b)
{
    return a == b;
}

// Sets every value property of a class's list, numbering them from `counter`; checks them back.
#define MODELTEST_SET_PROPERTY(object, Type, Name, key) (object)->set##Name(modeltest::testValue<Type>(counter++));
#define MODELTEST_CHECK_PROPERTY(object, Type, Name, key) \
    EXPECT_TRUE((object)->has##Name()) << #Name;          \
    EXPECT_TRUE(modeltest::sameValue((object)->get##Name(), modeltest::testValue<Type>(counter++))) << #Name;
#define MODELTEST_NO_REFERENCE(object, Type, Name, key)
#define MODELTEST_NO_REFERENCE_ARRAY(object, Type, Item, Items, key)
#define MODELTEST_SET_ALL(LIST, object) LIST(object, MODELTEST_SET_PROPERTY, MODELTEST_NO_REFERENCE, MODELTEST_NO_REFERENCE_ARRAY)
#define MODELTEST_CHECK_ALL(LIST, object) \
    LIST(object, MODELTEST_CHECK_PROPERTY, MODELTEST_NO_REFERENCE, MODELTEST_NO_REFERENCE_ARRAY)

// A new object with the instance UID 0x10 + n in every byte.
template <typename T>
std::shared_ptr<T> makeObject(int n)
{
    auto object = std::make_shared<T>();
    MXFUID uid;
    uid.bytes.fill(static_cast<unsigned char>(0x10 + n));
    object->setInstanceUID(uid);
    return object;
}

// Objects of every parsed class but the abstract ones, every value property set, linked as ST 377-1
// links them.
std::shared_ptr<Preface> buildFullModel();
// Checks the value properties buildFullModel set, on a model of the same shape.
void checkFullModel(std::shared_ptr<Preface> const& preface);

// The file of one closed complete header partition holding the model, coded with the factory: the
// format primer plus the factory's tags for the other properties (and test tags for dark ones).
std::string codeModelFile(std::shared_ptr<MetadataRoot const> const& root, MXFMetadataFactory& factory);

// Same classes, same coded sets (keys, properties, reference UIDs), same reference structure.
void expectEqualModels(std::shared_ptr<MetadataRoot const> const& expected,
                       std::shared_ptr<MetadataRoot const> const& actual, MXFMetadataFactory& factory);

} // namespace modeltest
