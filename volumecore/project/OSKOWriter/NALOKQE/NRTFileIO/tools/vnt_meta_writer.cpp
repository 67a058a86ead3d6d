// vnt_meta --writer: the write target and provider of a kind's run, and its report.
#include "vnt_meta_writer.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <NALOKQE/OBase.h>
#include <OSKOCOREAPI/xstring.h>
#include <NRTFileIO/NRTMetaFileProvider.h>

namespace {

// The folder of a path, ending in '/' ("./" for a bare name).
std::string folderOf(const std::string& path)
{
    // The slash stays on the result, so names can be appended directly and volumeRootOf can match
    // "KESTO/": "/v/KESTO/INDEX.XML" gives "/v/KESTO/".
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// The volume root of a KESTO folder ending in '/'; false when the folder is not named KESTO.
bool volumeRootOf(const std::string& kesto, std::string& root)
{
    static const std::string kName = "KESTO/";
    if (kesto.size() < kName.size() || kesto.compare(kesto.size() - kName.size(), kName.size(), kName) != 0)
        return false;
    const std::size_t start = kesto.size() - kName.size();
    // The suffix has to be a whole folder name: "/v/MYKESTO/" also ends in "KESTO/", but the
    // character before it is 'Y', so it is refused.
    if (start != 0 && kesto[start - 1] != '/')
        return false;
    // "/v/KESTO/" gives "/v/"; a bare "KESTO/" has nothing before it and gives the current folder.
    root = start == 0 ? std::string(".") : kesto.substr(0, start);
    return true;
}

// The existing item the writers act on, on the volume at root.
class VolumeTarget : public OBase {
public:
    explicit VolumeTarget(const std::wstring& root) : OBase(root, L"", 1, 1, 0, 1) {}
};

} // namespace

const VntWriterKind* vntWriterFind(const VntWriterKind* table, const std::string& kind)
{
    // The table has no length, so it must end in an entry with a null kind; a null table finds
    // nothing.
    for (; table && table->kind; ++table) {
        if (kind == table->kind)
            return table;
    }
    return nullptr;
}

int vntWriterDispatch(const VntWriterKind& kind, const std::string& in, const std::string& indexPath,
                      const std::string& out)
{
    VntWriterRun run;
    run.in = in;
    run.folder = folderOf(in);
    const std::size_t slash = in.rfind('/');
    run.name = slash == std::string::npos ? in : in.substr(slash + 1);
    run.index = indexPath;
    // With --index, IN may lie outside KESTO, since only the index's folder then has to name the
    // volume.
    run.kesto = indexPath.empty() ? run.folder : folderOf(indexPath);
    std::string root;
    if (!volumeRootOf(run.kesto, root)) {
        std::fprintf(stderr, "vnt_meta: --writer needs %s in a volume's KESTO folder\n",
                     indexPath.empty() ? "IN" : "--index");
        return 2;
    }

    // The paths are UTF-8 whatever the locale.
    std::wstring wideRoot;
    // Both conversions come before the provider is created, so this early return leaves nothing to
    // destroy.
    try {
        wideRoot = xercesc_x::c2w(root.c_str());
        run.wideFolder = xercesc_x::c2w(run.folder.c_str());
    } catch (...) {
        std::fprintf(stderr, "vnt_meta: the path of IN or of the volume is not UTF-8\n");
        return 2;
    }
    // The provider's parameter points at this object, so it is declared here to outlive the
    // provider, which is destroyed further down.
    VolumeTarget target(wideRoot);
    NRTMetaFileProviderParameter parameter;
    parameter.base = &target;
    parameter.writeType = kind.writeType;
    NRTMetaFileProvider* provider = createNRTMetaFileProvider(parameter);
    if (!provider) {
        std::fprintf(stderr, "vnt_meta: no metadata file provider\n");
        return 1;
    }
    FileBuffer stored;
    const KQE_RESULT result = kind.run(run, *provider, stored);
    destroyNRTMetaFileProvider();
    std::printf("writer=0x%08X\n", static_cast<unsigned>(result));
    const int status = result == 0 ? 0 : 1;

    if (out.empty())
        return status;
    // The writer's result is printed before this, and a failed run reports written=0 if nothing
    // was stored. OUT is not opened at size 0, so an existing file keeps its content.
    const std::size_t size = stored.getBuffer() ? stored.getBufferSize() : 0;
    std::printf("written=%zu\n", size);
    if (size == 0)
        return status;
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(stored.getBuffer()), static_cast<std::streamsize>(size));
    if (file)
        return status;
    std::fprintf(stderr, "vnt_meta: cannot write %s\n", out.c_str());
    return 1;
}
