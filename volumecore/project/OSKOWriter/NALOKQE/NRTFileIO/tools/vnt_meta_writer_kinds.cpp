// The kinds of vnt_meta --writer: one table line each; each kind's run lives in a source of its own.
#include "vnt_meta_writer.h"
#include "vnt_meta_index_writer.h"
#include "vnt_meta_writer_editdisc.h"

KQE_RESULT vntWriterAlias(const VntWriterRun& run, NRTMetaFileProvider& provider, FileBuffer& stored);

namespace {

const VntWriterKind kWriterKinds[] = {
    {"alias", 10, vntWriterAlias},
    {"discmeta", 9, vntWriterDiscMeta},
    {"smil", 4, vntWriterEditlist},
    {"index", 13, vntMetaIndexWriter},
    {nullptr, 0, nullptr},  // end
};

} // namespace

bool vntMetaWriterOption(const std::string& kind, const std::string& option, const char* value)
{
    return kind == "index" && vntMetaIndexWriterOption(option, value);
}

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
