// vnt_meta --writer: the disc meta and edit list kinds.
#include "vnt_meta_writer_editdisc.h"

#include <vector>

#include <NALOKQE/VolumeFile.h>
#include <NRTFileIO/DiscMetaStreamWriter.h>
#include <NRTFileIO/EditlistStreamWriter.h>
#include <NRTFileIO/NRTMetaFileProvider.h>

namespace {

// Binds the writer, runs `fill`, stores and hands the stored bytes over; the first failure.
template <class Writer, class Fill>
KQE_RESULT runWriter(NRTMetaFileProvider& provider, FileBuffer& stored, Fill fill)
{
    Writer writer;
    KQE_RESULT result = writer.create(provider);
    // Each step runs only while the result is still 0, so the first failure is what the caller
    // gets and `stored` is left untouched by it.
    if (result == 0)
        result = fill(writer);
    if (result == 0)
        result = writer.store();
    if (result == 0)
        writer.getImpl()->getFileBuffer(stored);
    // Reached after a failed step as well; the stored bytes have to be fetched before it.
    writer.destroy();
    return result;
}

} // namespace

KQE_RESULT vntWriterDiscMeta(const VntWriterRun&, NRTMetaFileProvider& provider, FileBuffer& stored)
{
    // load() takes no path: IN only helped the dispatcher to choose the volume.
    return runWriter<DiscMetaStreamWriter>(provider, stored, [](DiscMetaStreamWriter& writer) { return writer.load(); });
}

KQE_RESULT vntWriterEditlist(const VntWriterRun& run, NRTMetaFileProvider& provider, FileBuffer& stored)
{
    // Capturing `run` by reference is enough, as runWriter calls the lambda before it returns.
    // Both returns inside must have the same type, because the lambda's return type is deduced.
    return runWriter<EditlistStreamWriter>(provider, stored, [&run](EditlistStreamWriter& writer) {
        std::vector<unsigned char> bytes;
        if (!VolumeFile::read(run.in, bytes))
            return NRTFileIOResult::kFileUnreadable;
        return writer.parse(bytes.data(), bytes.size());
    });
}
