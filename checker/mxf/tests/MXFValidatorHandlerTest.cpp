// Tests of the validator chain's last link: partition key test, essence format recognition, tails.
#include "mxf/MXFValidatorHandler.h"

#include <gtest/gtest.h>

#include <klvmxf/MXFPartitionKeys.h>
#include <util/assertion.h>

#include <klvmxf/labels/MXFAES3Keys.h>
#include <klvmxf/labels/MXFD10Keys.h>
#include <klvmxf/labels/MXFDVKeys.h>
#include <klvmxf/labels/MXFMPEGKeys.h>
#include <klvmxf/labels/MXFProResKeys.h>
#include "mxf/constants/ValidatorErrorCodes.h"
#include "FileValidatorTestSupport.h"
#include "../../essence/tests/VirtualSlots.h"

namespace {

// Drives MXFValidatorHandler with partitions and essence questions and checks what it forwards,
// reports and throws. StructureRecorder and EssenceAnswer sit behind the handler and count the
// calls that reach them, while Harness joins a fresh handler to a structure recorder and a report
// recorder. The handler remembers what earlier header partitions told it, so each table row gets
// its own Harness. A last test pins the order of the handler's virtual functions.
class StructureRecorder : public DullMXFStructureHandler {
public:
    void startPartition(KLVKey const&, MXFPartitionValue const&, unsigned long long) override { ++partitions; }
    int partitions = 0;
};

// Answers true to wantsEssence, so that a false seen by the caller can only be the handler's own
// answer and not one passed on from here.
class EssenceAnswer : public MXFGCEssenceHandler {
public:
    bool wantsEssence(KLVKey const&, unsigned long long, unsigned char*&) override
    {
        ++asked;
        return true;
    }
    void pictureElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
    void soundElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
    void dataElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
    void compoundElement(KLVKey const&, unsigned char const*, unsigned long long) override {}
    void changeBERLengthForm(unsigned char) override {}
    int asked = 0;
};

// Takes the key by value, so the shared constant stays as it is. The octet index counts from 0.
KLVKey with(KLVKey key, std::size_t octet, unsigned char value)
{
    key[octet] = value;
    return key;
}

struct Harness {
    // Must be declared before handler, whose initializer reads it: members are initialized in the
    // order of declaration.
    std::shared_ptr<StructureRecorder> structure = std::make_shared<StructureRecorder>();
    std::shared_ptr<ReportRecorder> recorder = std::make_shared<ReportRecorder>();
    MXFValidatorHandler handler{structure, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

    Harness() { handler.setErrorHandler(recorder); }

    // Sends one header partition for each inner list, all to the same handler, and returns how
    // often the warning was reported over the whole sequence. What an earlier header established
    // still counts for the later ones.
    int warningsAfter(std::vector<std::vector<KLVKey>> const& headers)
    {
        for (auto const& containers : headers) {
            MXFPartitionValue value;
            value.essenceContainers = containers;
            handler.startPartition(CLOSED_COMPLETE_HEADER_PARTITION, value, 0);
        }
        return recorder->count("unsupported essence format for MXFValidator");
    }
};

} // namespace

TEST(MXFValidatorHandler, RecognisesThePictureContainerOfTheHeaderPartition)
{
    struct Row {
        char const* name;
        // The outer list is the sequence of header partitions, the inner one the container labels
        // of a single header.
        std::vector<std::vector<KLVKey>> headers;
        int warnings;
    };
    // Sound labels are passed over until a picture label turns up, and that first picture label
    // decides: a ProRes label is accepted alone, but does not help behind an unsupported MPEG one.
    // The last two rows test memory across headers. In "one warning only" the first header already
    // warns, as "AES3 only" shows, so the three that follow must add nothing to the total of 1. In
    // the last row the MPEG label of the first header keeps the sound-only second header from
    // warning.
    Row const rows[] = {
        {"MPEG-2 frame wrapped", {{MPEG_ES_FRAME_WRAP}}, 0},
        {"empty batch", {{}}, 1},
        {"AES3 only", {{AES3_FRAME_WRAP}}, 1},
        {"sound first, picture after", {{AES3_FRAME_WRAP, AVC_BYTE_FRAME_WRAP}}, 0},
        {"first picture container unsupported", {{MPEG_ES_CUSTOM_WRAP_CLOSED_GOP, PRORES_FRAME_WRAP}}, 1},
        {"registry version differs", {{with(PRORES_FRAME_WRAP, 7, 0x01)}}, 0},
        {"D-10 with byte 7 zero is no picture", {{with(D10_50MBPS_625_50_NO_EXTENSIONS, 7, 0x00)}}, 1},
        {"D-10 byte 15 = 0x7F", {{with(D10_50MBPS_625_50_NO_EXTENSIONS, 15, 0x7F)}}, 0},
        {"D-10 byte 15 = 0x03 skipped", {{with(D10_50MBPS_625_50_NO_EXTENSIONS, 15, 0x03), MPEG_ES_FRAME_WRAP}}, 0},
        {"DV byte 14 = 0x42 is no picture", {{with(DV_IEC_25MBPS_525_60_FRAME, 14, 0x42)}}, 1},
        {"DV 0x63 clip wrapped", {{DV_BASED_100MBPS_720_50_CLIP}}, 0},
        {"one warning only", {{AES3_FRAME_WRAP}, {}, {MPEG_ES_FRAME_WRAP}, {AES3_FRAME_WRAP}}, 1},
        {"supported label kept from an earlier header", {{MPEG_ES_FRAME_WRAP}, {AES3_FRAME_WRAP}}, 0},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        Harness harness;
        EXPECT_EQ(harness.warningsAfter(row.headers), row.warnings);
    }
    Harness harness;
    harness.warningsAfter({{AES3_FRAME_WRAP}});
    // The table counts warnings by their text alone, so level and code are checked once here. The
    // size is asserted first because the next lines index the report.
    ASSERT_EQ(harness.recorder->reports.size(), 1u);
    EXPECT_EQ(harness.recorder->reports[0].level, 1);
    EXPECT_EQ(harness.recorder->reports[0].code, E_MXFVALIDATOR_UNSUPPORTED_FORMAT);
}

TEST(MXFValidatorHandler, PartitionKeyTestFollowsTheEvent)
{
    struct Row {
        char const* name;
        KLVKey key;
        bool valid;
    };
    // Each "kind", "status" and "byte" row changes one octet of a good header key, so a failure
    // points to that octet. Octet 13 holds the kind and octet 14 the status, where both 0x00 and
    // 0x05 are refused. Octet 7 may not be zero here.
    Row const rows[] = {
        {"body", OPEN_INCOMPLETE_BODY_PARTITION, true},
        {"footer", COMPLETE_FOOTER_PARTITION, true},
        {"kind 0x05", with(CLOSED_COMPLETE_HEADER_PARTITION, 13, 0x05), false},
        {"status 0x00", with(CLOSED_COMPLETE_HEADER_PARTITION, 14, 0x00), false},
        {"status 0x05", with(CLOSED_COMPLETE_HEADER_PARTITION, 14, 0x05), false},
        {"byte 15 set", with(CLOSED_COMPLETE_HEADER_PARTITION, 15, 0x01), false},
        {"byte 7 zero", with(CLOSED_COMPLETE_HEADER_PARTITION, 7, 0x00), false},
        {"other key", PRIMER, false},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        Harness harness;
        MXFPartitionValue value; // no picture container: a header would warn, body and footer never
        if (row.valid)
            EXPECT_NO_THROW(harness.handler.startPartition(row.key, value, 0));
        else
            EXPECT_THROW(harness.handler.startPartition(row.key, value, 0), util::assertion_failure);
        // The next handler has seen the partition even when the key is refused, so forwarding
        // comes before the key test. A refused key shows only as the exception and leaves no
        // report.
        EXPECT_EQ(harness.structure->partitions, 1);
        EXPECT_TRUE(harness.recorder->reports.empty());
    }
}

TEST(MXFValidatorHandler, WantsEssenceAsksTheTailAndAnswersFalse)
{
    auto essence = std::make_shared<EssenceAnswer>();
    MXFValidatorHandler handler(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, essence);
    // Passed by reference through the handler to the tail. EssenceAnswer leaves it alone, so it is
    // still null for the second call.
    unsigned char* buffer = nullptr;
    EXPECT_FALSE(handler.wantsEssence(MPEG_FRAME_WRAP_ELEMENT, 10, buffer));
    // The tail must be asked although its answer is not used, because it may rely on seeing the
    // question.
    EXPECT_EQ(essence->asked, 1);
    // With every tail null the handler must answer by itself and call nobody.
    MXFValidatorHandler bare(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(bare.wantsEssence(MPEG_FRAME_WRAP_ELEMENT, 10, buffer));
    MXFPartitionValue value;
    EXPECT_NO_THROW(bare.startPartition(CLOSED_COMPLETE_HEADER_PARTITION, value, 0)); // no handler, no report
}


TEST(MXFValidatorHandler, VirtualOperationsInTheirSlots)
{
#if !defined(__x86_64__)
    // On other targets the bits of a member pointer may be laid out differently, so the slot
    // numbers read from them would mean nothing.
    GTEST_SKIP() << "member pointers read as the x86-64 Itanium layout";
#else
    using H = MXFValidatorHandler;
    // The list gives the functions in the order of their expected slots, starting at 2. Under the
    // Itanium layout a virtual destructor declared first takes two entries, 0 and 1. Adding,
    // removing or moving a virtual function in one of the base interfaces shifts the slots behind
    // it and makes this test fail.
    expectSlotsFrom(2, {
        virtualSlotOf(&H::runIn), virtualSlotOf(&H::startStream), virtualSlotOf(&H::endStream),
        virtualSlotOf(&H::startPartition), virtualSlotOf(&H::endPartition), virtualSlotOf(&H::randomIndex),
        virtualSlotOf(&H::setErrorHandler),
        virtualSlotOf(&H::startMetadata), virtualSlotOf(&H::endMetadata), virtualSlotOf(&H::model),
        virtualSlotOf(&H::xmlMetadata),
        virtualSlotOf(&H::startIndex), virtualSlotOf(&H::endIndex), virtualSlotOf(&H::handle),
        virtualSlotOf(&H::startEssence), virtualSlotOf(&H::endEssence), virtualSlotOf(&H::startEditUnit),
        virtualSlotOf(&H::endEditUnit), virtualSlotOf(&H::startSlice), virtualSlotOf(&H::endSlice),
        virtualSlotOf(&H::startCBEDelta), virtualSlotOf(&H::endCBEDelta), virtualSlotOf(&H::startVBEDelta),
        virtualSlotOf(&H::endVBEDelta),
        virtualSlotOf(&H::systemMetadata), virtualSlotOf(&H::packageMetadata), virtualSlotOf(&H::pictureMetadata),
        virtualSlotOf(&H::soundMetadata), virtualSlotOf(&H::dataMetadata), virtualSlotOf(&H::controlElement),
        virtualSlotOf(&H::proxyItem),
        virtualSlotOf(&H::wantsEssence), virtualSlotOf(&H::pictureElement), virtualSlotOf(&H::soundElement),
        virtualSlotOf(&H::dataElement), virtualSlotOf(&H::compoundElement), virtualSlotOf(&H::changeBERLengthForm),
    });
#endif
}
