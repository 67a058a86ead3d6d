// MXFReader: one validated pass over an MXF stream, and the partition and random index value factories.
#include <klvmxf/MXFReader.h>

#include <klvmxf/DullKLVHandler.h>
#include <klvmxf/GenericKLVReader.h>
#include <klvmxf/KLVHandler.h>
#include <klvmxf/MXFHandlers.h>
#include <klvmxf/MXFRunInSkipper.h>
#include <klvmxf/MXFSplitter.h>
#include <klvmxf/MXFUtil.h>

// Parses an MXF stream once from front to back: the reader feeds an optional KLV filter, which
// feeds a splitter that shares the items out to the structure, metadata, index and essence
// handlers. Dull handlers stand in for those not set. A run-in, where allowed, is skipped and
// reported before the first item is read. Two helpers decode the value bytes of a partition pack
// and a random index.
void MXFReader::parse(std::istream& in)
{
    DullMXFStructureHandler dullStructure;
    DullKLVHandler dull;
    MXFSplitter splitter(structureHandler_ != nullptr ? *structureHandler_ : dullStructure,
                         metadataHandler_ != nullptr ? *metadataHandler_ : dull,
                         indexHandler_ != nullptr ? *indexHandler_ : dull,
                         essenceHandler_ != nullptr ? *essenceHandler_ : dull, true);
    if (errorHandler_ != nullptr)
        splitter.setErrorHandler(*errorHandler_);
    KLVHandler* head = &splitter;
    if (klvFilter_ != nullptr) {
        klvFilter_->setKLVHandler(splitter);
        head = klvFilter_;
    }
    GenericKLVReader reader(*head);
    if (errorHandler_ != nullptr)
        reader.setErrorHandler(*errorHandler_);

    unsigned long long runIn = 0;
    if (runInAllowed_) {
        MXFRunInSkipper skipper;
        if (errorHandler_ != nullptr)
            skipper.setErrorHandler(*errorHandler_);
        runIn = skipper.skipRunIn(in, MXFRunInSkipper::MAX_RUN_IN_LENGTH);
        if (runIn != 0)
            splitter.runIn(runIn);
    }
    // Starting at the run-in length keeps positions counted from the first byte of the run-in;
    // without one the start is 0.
    reader.parse(in, std::streampos(static_cast<std::streamoff>(runIn)));
}

MXFPartitionValue createMXFPartitionValue(std::vector<unsigned char> const& bytes)
{
    MXFPartitionValue value;
    mxfutil::internalize(bytes, value);
    return value;
}

MXFRandomIndex createMXFRandomIndex(std::vector<unsigned char> const& bytes, unsigned char berLengthForm)
{
    MXFRandomIndex index;
    mxfutil::internalize(bytes, index, berLengthForm);
    return index;
}
