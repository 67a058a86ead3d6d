// vnt_cliplayout ROOT CLIP [--partial FIRST COUNT] [--out DIR]: the byte layout of a clip's
// synthesised interleaved file on the volume at ROOT, one line each:
//   header=START LENGTH
//   partition=K START LENGTH FIRST_EDIT_UNIT EDIT_UNITS   (per body partition, from 0)
//   body=START LENGTH
//   footer=START LENGTH
//   size=BYTES
//   static=BYTES                                          (the size a directory listing gives)
// or "error: " and the exception's text, exit status 1. --out writes DIR/header.bin (the header
// partition) and DIR/footer.bin (the footer partition).
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <OSKOCOREAPI/SDKException.h>
#include <OSKOCOREAPI/xstring.h>
#include <RVXML/IndexFileManager.h>
#include <Reader/ClipReader.h>
#include <Reader/FileStructureDatabase.h>
#include <Reader/HDFileStructureDatabase.h>
#include <Reader/MetadataPreprocessor.h>
#include <Reader/ZorvFileStructureDatabase.h>
#include <Volume/VolumeMetadataCache.h>

namespace {

using namespace OSKOCORE;
using namespace OSKOCORE::NS_ClipReader;

using Bytes = std::vector<unsigned char>;

void append(Bytes& out, const Bytes& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The pack of partition p as the synthesised file carries it: with the clip's own essence
// container labels and Preface version when its header metadata came from its KLV file.
Bytes packOf(const FileStructureDatabase& db, const MetadataPreprocessor& mp, unsigned int p)
{
    if (const auto* hd = dynamic_cast<const HDFileStructureDatabase*>(&db))
        return *hd->getPartitionPack(p, mp.essenceContainers, mp.prefaceSetVersion);
    if (const auto* zorv = dynamic_cast<const ZorvFileStructureDatabase*>(&db))
        return *zorv->getPartitionPack(p, mp.essenceContainers, mp.prefaceSetVersion);
    return *db.getPartitionPack(p, mp.essenceContainers);
}

Bytes headerPartition(const FileStructureDatabase& db, const MetadataPreprocessor& mp)
{
    Bytes out = packOf(db, mp, 0);
    append(out, db.getHeaderMetadata());
    // Layouts without body partitions carry their index table segment in the header partition.
    if (db.getNumberOfBodyPartitions() == 0)
        append(out, db.getIndexTableSegment(0));
    return out;
}

Bytes footerPartition(const FileStructureDatabase& db, const MetadataPreprocessor& mp)
{
    const auto bodyPartitions = static_cast<unsigned int>(db.getNumberOfBodyPartitions());
    Bytes out = packOf(db, mp, bodyPartitions + 1);
    // Between the pack and the random index pack: every index table segment, or only the last.
    const long long indexBytes = db.getFooterExtent().length - static_cast<long long>(out.size()) -
                                 static_cast<long long>(db.getRandomIndexPack().size());
    long long allSegments = 0;
    for (unsigned int k = 0; k < bodyPartitions; ++k)
        allSegments += static_cast<long long>(db.getIndexTableSegment(k).size());
    if (bodyPartitions > 0 && indexBytes == allSegments) {
        for (unsigned int k = 0; k < bodyPartitions; ++k)
            append(out, db.getIndexTableSegment(k));
    } else if (indexBytes > 0) {
        append(out, db.getIndexTableSegment(bodyPartitions - 1));
    }
    append(out, db.getRandomIndexPack());
    return out;
}

bool writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

int usage()
{
    std::cerr << "usage: vnt_cliplayout ROOT CLIP [--partial FIRST COUNT] [--out DIR]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::wstring root = xercesc_x::c2w(argv[1]);
    const std::wstring clip = xercesc_x::c2w(argv[2]);
    bool partial = false;
    unsigned long first = 0;
    unsigned long count = 0;
    std::string outDir;
    for (int arg = 3; arg < argc; ++arg) {
        if (std::strcmp(argv[arg], "--partial") == 0 && arg + 2 < argc) {
            partial = true;
            first = std::strtoul(argv[++arg], nullptr, 10);
            count = std::strtoul(argv[++arg], nullptr, 10);
        } else if (std::strcmp(argv[arg], "--out") == 0 && arg + 1 < argc) {
            outDir = argv[++arg];
        } else {
            return usage();
        }
    }
    const _OSKO_DATA_ITEM_MODE dataItemMode = 0;
    const bool osko23Mode = false; // the layout outside the compatibility mode
    try {
        const std::shared_ptr<VolumeMetadataCache> cache = VolumeMetadataCache::create(root);
        cache->addMaterial(clip);
        const auto index = std::make_shared<RVXML::IndexFileManager>();
        index->parse(*cache->getIndexCache()->getStream());
        const std::shared_ptr<MetadataPreprocessor> mp =
            partial ? MetadataPreprocessor_impl::create(cache, index, root, clip, dataItemMode, osko23Mode,
                                                        static_cast<unsigned int>(first),
                                                        static_cast<unsigned int>(count), true)
                    : MetadataPreprocessor_impl::create(cache, index, root, clip, dataItemMode, osko23Mode, true);
        const std::shared_ptr<FileStructureDatabase> db = createFileStructureDatabase(mp);
        std::cout << "header=" << db->getHeaderExtent().start << " " << db->getHeaderExtent().length << "\n";
        for (unsigned int k = 0; k < db->getNumberOfBodyPartitions(); ++k) {
            const auto extent = db->getBodyPartitionExtent(k);
            const auto units = db->getEditUnitExtentFromPartition(k + 1);
            std::cout << "partition=" << k << " " << extent.start << " " << extent.length << " " << units.start
                      << " " << units.length << "\n";
        }
        std::cout << "body=" << db->getBodyExtent().start << " " << db->getBodyExtent().length << "\n";
        std::cout << "footer=" << db->getFooterExtent().start << " " << db->getFooterExtent().length << "\n";
        std::cout << "size=" << db->getFileSize() << "\n";
        std::cout << "static=" << ClipReader::GetFileSize_static(cache, index, root, clip, dataItemMode, osko23Mode)
                  << "\n";
        if (!outDir.empty()) {
            if (!writeFile(outDir + "/header.bin", headerPartition(*db, *mp)) ||
                !writeFile(outDir + "/footer.bin", footerPartition(*db, *mp))) {
                std::cerr << "error: cannot write into " << outDir << "\n";
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::cout << "error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
