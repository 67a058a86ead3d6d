// Test support: a picture bitstream validator of three handler interfaces between a recording chain
// end and a recording error handler, given one header metadata and then one element per edit unit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <klvmxf/KLVKey.h>

#include "TestHandlers.h"

namespace essence_test {

template <typename Validator>
struct PictureValidatorFixture {
    RecordingChainEnd end;
    RecordingErrorHandler handler;
    Validator validator{end, end, end};
    // The key of element() without one.
    KLVKey elementKey;

    PictureValidatorFixture(std::vector<std::shared_ptr<MetadataRoot>> const& roots, KLVKey const& key)
        : elementKey(key)
    {
        validator.setErrorHandler(&handler);
        validator.startMetadata();
        validator.model(roots);
        validator.endMetadata();
    }

    // An edit unit with the element, delivered when wanted.
    void element(std::vector<std::uint8_t> const& bytes) { element(bytes, elementKey); }
    void element(std::vector<std::uint8_t> const& bytes, KLVKey const& key)
    {
        validator.startEditUnit();
        unsigned char* buffer = nullptr;
        if (validator.wantsEssence(key, bytes.size(), buffer))
            validator.pictureElement(key, bytes.data(), bytes.size());
        validator.endEditUnit();
    }

    // An edit unit with an element the reader could not gather: null data and its length.
    void ungathered(unsigned long long length)
    {
        validator.startEditUnit();
        unsigned char* buffer = nullptr;
        validator.wantsEssence(elementKey, length, buffer);
        validator.pictureElement(elementKey, nullptr, length);
        validator.endEditUnit();
    }

    std::vector<std::string> texts() const { return handler.texts(); }
};

} // namespace essence_test
