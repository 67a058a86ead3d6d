// vnt_meta alias IN --writer --index INDEX.XML: the ALIAS.XML of IN's folder checked against the
// index, loaded and stored by the alias stream writer.
#include "vnt_meta_writer.h"

#include <string>

#include <xercesc/util/XMLException.hpp>

#include <NALOKQE/IndexFile.h>
#include <NRTFileIO/AliasStreamWriter.h>
#include <NRTFileIO/NRTMetaFileProvider.h>
#include <OSKOCOREAPI/xstring.h>

KQE_RESULT vntWriterAlias(const VntWriterRun& run, NRTMetaFileProvider& provider, FileBuffer& stored)
{
    std::wstring folder;
    std::wstring kesto;
    try {
        folder = xercesc_x::c2w(run.folder.c_str());
        kesto = xercesc_x::c2w(run.kesto.c_str());
    } catch (const xercesc::XMLException&) {
        return NRTFileIOResult::kFileUnreadable;  // a path that is no UTF-8
    }
    AliasStreamWriter writer;
    KQE_RESULT result = writer.create(provider);
    if (result == 0) {
        const std::unique_ptr<IndexFile> index =
            run.index.empty() ? IndexFile::loadIndexFile(kesto.c_str()) : IndexFile::getIndex(run.index);
        auto* impl = static_cast<AliasStreamWriterImpl*>(writer.getImpl());
        result = index ? impl->loadAndCheck((run.folder + "ALIAS.XML").c_str(), index.get())
                       : NRTFileIOResult::kFileUnreadable;
    }
    if (result == 0)
        result = writer.load(folder.c_str());
    if (result == 0)
        result = writer.store();
    if (result == 0)
        writer.getImpl()->getFileBuffer(stored);
    writer.destroy();
    return result;
}
