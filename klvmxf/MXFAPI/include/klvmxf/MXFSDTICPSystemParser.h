// MXFSDTICPSystemParser: checks SDTI-CP compatible system items and decodes them into events.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <klvmxf/KLVKey.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFSDTICPKeys.h>
#include <klvmxf/MXFSDTICPSystemMetadata.h>
#include <util/uuid.h>

class ErrorHandler;

// Receives the system items of a generic container (from a generic-container splitter) and passes
// their contents to the next handler. Per content package it expects the System Metadata Pack,
// then each kind of metadata set at most once, then a control data set when bit 0 of the pack's
// bitmap announces one. Faults are reported to the error handler, each distinct text only once in
// the parser's life, and parsing goes on:
//   E_MXFSDTICP_KEY             error   "invalid SDTI-CP system element - <key>" (item refused or skipped)
//   E_MXFSDTICP_SYSTEM_METADATA error   "missing SDTI-CP system metadata" (a set before any pack)
//   E_MXFSDTICP_SYSTEM_METADATA error   "invalid SDTI-CP system metadata value - <failed check>"
//                                       (the pack is not passed on)
//   E_MXFSDTICP_ESSENCE_METADATA error  "unexpected extra SDTI-CP <kind> metadata" (passed on)
//   E_MXFSDTICP_BLOCK_COUNT     warning "incorrect SDTI-CP <kind> metadata block count" (passed on)
//   E_MXFSDTICP_CONTROL_DATA    error   "missing SDTI-CP control data", "unexpected SDTI-CP control
//                                       data" (passed on), "incorrect SDTI-CP control data block count"
// with <kind> one of package, picture, sound, data. Only protocol misuse throws
// (util::assertion_failure): a fixed-length pack other than the System Metadata Pack ("valid SDTI-CP
// fixed length pack") and any variable-length pack ("valid SDTI-CP variable length pack"), both of
// which wantsSystem refuses. Exceptions of the next handler pass through.
class MXFSDTICPSystemParser : public MXFGCSystemHandler {
public:
    static constexpr KLVKey CP_SYSTEM_METADATA = SDTICP_SYSTEM_METADATA;
    // Metadata sets, octet 14 naming the kind: 2 package, 3 picture, 4 sound, 5 data.
    static constexpr KLVKeyMask CP_METADATA_MASK = SDTICP_METADATA_MASK;
    // Control data set, octet 14 = 6.
    static constexpr KLVKeyMask CP_CONTROL_MASK = SDTICP_CONTROL_MASK;

    explicit MXFSDTICPSystemParser(MXFSDTICPSystemHandler& next) : next_(next) {}

    // True for the pack and every key of either mask; any other key is reported and refused.
    bool wantsSystem(KLVKey const& key) override;
    void systemLocalSet(KLVKey const& key,
                        std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items) override;
    void systemFixedLengthPack(KLVKey const& key, std::vector<unsigned char> const& value) override;
    void systemVariableLengthPack(KLVKey const& key, std::vector<std::vector<unsigned char>> const& values) override;
    virtual void setErrorHandler(ErrorHandler& handler) { errorHandler_ = &handler; }

    bool isPackage(KLVKey const& key) const;
    bool isPicture(KLVKey const& key) const;
    bool isSound(KLVKey const& key) const;
    bool isData(KLVKey const& key) const;
    bool isControl(KLVKey const& key) const;

    // Decodes the pack's 57-octet value. Throws util::assertion_failure with "successful get()" or
    // "successful read()" when it is shorter and "valid external length" when it is longer; the
    // record is then partly filled.
    static void internalize(std::vector<std::uint8_t> const& bytes, MXFSDTICPSystemMetadata& metadata);

private:
    enum ControlDataExpectation : int {
        EXPECT_PACK = 0,
        CONTROL_DATA_ANNOUNCED = 1,
        NO_CONTROL_DATA = 2,
    };

    void controlDataSet(std::vector<std::pair<unsigned int, std::vector<unsigned char>>> const& items);
    // Sends a text not reported before; the level is 1 (warning) or 2 (error).
    void report(util::uuid const& code, int level, std::string const& text);

    MXFSDTICPSystemHandler& next_;
    ErrorHandler* errorHandler_ = nullptr;
    ControlDataExpectation expectation_ = EXPECT_PACK;
    // Package, picture, sound and data metadata seen since the last pack.
    std::array<bool, 4> seen_{};
    std::set<std::string> reported_;
};
