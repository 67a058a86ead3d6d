// Test support: atoms written as bytes, streams over them, and a handler that records reports.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <klvmxf/ErrorHandler.h>
#include <klvmxf/Locator.h>
#include <movapi/QTAtomFactory.h>

namespace movapi_testing {

inline std::string be(std::uint64_t value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}
inline std::string u8(std::uint64_t v) { return be(v, 1); }
inline std::string u16(std::uint64_t v) { return be(v, 2); }
inline std::string u32(std::uint64_t v) { return be(v, 4); }
inline std::string u64(std::uint64_t v) { return be(v, 8); }
inline std::string zeros(std::size_t n) { return std::string(n, '\0'); }

// An atom with a 32-bit size that covers the payload.
inline std::string atom(const std::string& type, const std::string& payload)
{
    return u32(8 + payload.size()) + type + payload;
}
// An atom with the given size field, whatever the payload holds.
inline std::string atomSized(std::uint32_t size, const std::string& type, const std::string& payload)
{
    return u32(size) + type + payload;
}
// A full atom: version and flags before the payload.
inline std::string fullAtom(const std::string& type, const std::string& payload, int version = 0, int flags = 0)
{
    return atom(type, u8(version) + be(flags, 3) + payload);
}

// The common start of a sample description: six reserved bytes and data reference index 1.
inline std::string descriptionStart() { return zeros(6) + u16(1); }

inline std::shared_ptr<std::istream> streamOf(const std::string& bytes)
{
    return std::make_shared<std::istringstream>(bytes, std::ios::binary);
}

// Reads every top-level atom of the bytes with `factory`, as the clip reader does.
inline std::vector<std::shared_ptr<movapi::QTAtom>> readAll(movapi::QTAtomFactory& factory, const std::string& bytes)
{
    const std::shared_ptr<std::istream> stream = streamOf(bytes);
    std::vector<std::shared_ptr<movapi::QTAtom>> atoms;
    while (stream->peek() != std::char_traits<char>::eof())
        atoms.push_back(factory.readAtom(stream));
    return atoms;
}

// Reads one atom of the bytes with `factory` as parent; the atom must be of class Atom.
template <class Atom>
std::shared_ptr<Atom> readOne(movapi::QTAtomFactory& factory, const std::string& bytes)
{
    const std::shared_ptr<movapi::QTAtom> read = factory.readAtom(streamOf(bytes));
    std::shared_ptr<Atom> typed = std::dynamic_pointer_cast<Atom>(read);
    EXPECT_NE(typed, nullptr);
    return typed;
}

// The what() of the exception that `read` throws; empty when it returns.
inline std::string failureOf(const std::function<void()>& read)
{
    try {
        read();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// One row of a table of payload cases: the bytes, and "" when they read or the failure text.
struct AtomCase {
    const char* name;
    std::string bytes;
    std::string failure;
};

// Reads each case with `factory` as parent and compares the outcome.
inline void expectOutcomes(movapi::QTAtomFactory& factory, const std::vector<AtomCase>& cases)
{
    for (const AtomCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string failure = failureOf([&] { readAll(factory, c.bytes); });
        EXPECT_EQ(failure, c.failure.empty() ? "" : "assertion failure: " + c.failure);
    }
}

struct Report {
    util::uuid code;
    std::string text;
    std::streamoff position;
};

// Records warnings with the locator's position at the time, and the stream brackets.
class RecordingHandler : public ErrorHandler {
public:
    void setLocator(const Locator& value) override { locator = &value; }
    void startStream() override { ++starts; }
    void endStream() override { ++ends; }
    void warning(const util::uuid& code, const std::string& text) override
    {
        warnings.push_back({code, text, locator != nullptr ? std::streamoff(locator->streampos()) : -2});
    }
    void error(const util::uuid&, const std::string&) override {}
    void fatalError(const util::uuid&, const std::string&) override {}

    const Locator* locator = nullptr;
    int starts = 0;
    int ends = 0;
    std::vector<Report> warnings;
};

} // namespace movapi_testing
