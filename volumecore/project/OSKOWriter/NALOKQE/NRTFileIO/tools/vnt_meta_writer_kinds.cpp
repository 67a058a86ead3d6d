// The kinds of vnt_meta --writer: one table line each; each kind's run lives in a source of its own.
#include "vnt_meta_writer.h"
#include "vnt_meta_writer_editdisc.h"

KQE_RESULT vntWriterAlias(const VntWriterRun& run, NRTMetaFileProvider& provider, FileBuffer& stored);

namespace {

const VntWriterKind kWriterKinds[] = {
    {"alias", 10, vntWriterAlias},
    {"discmeta", 9, vntWriterDiscMeta},
    {"smil", 4, vntWriterEditlist},
    {nullptr, 0, nullptr},  // end
};

} // namespace

bool vntMetaWriterKnows(const std::string& kind)
{
    return vntWriterFind(kWriterKinds, kind) != nullptr;
}

int vntMetaWriterRun(const std::string& kind, const std::string& in, const std::string& indexPath,
                     const std::string& out)
{
    const VntWriterKind* entry = vntWriterFind(kWriterKinds, kind);
    return entry ? vntWriterDispatch(*entry, in, indexPath, out) : 2;
}
