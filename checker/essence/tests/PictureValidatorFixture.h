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

    std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (auto const& finding : handler.findings)
            result.push_back(finding.text);
        return result;
    }
};

} // namespace essence_test
