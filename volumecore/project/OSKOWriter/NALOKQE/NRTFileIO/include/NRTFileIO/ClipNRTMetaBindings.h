// The element and attribute tree of a clip's M01.XML: the write tree over the master-metadata
// snapshot, the readers of the typical user bits and the LTC change table, and the one-packet KLV
// table. The binding objects are built at load and shared by every writer.
#pragma once

#include <vector>

#include <NALOKQE/NRTMetaRecords.h>
#include <NRTFileIO/ElementTemplate.h>
#include <NRTFileIO/MasterMetadataSnapshot.h>

// Reading record of the LTC change table.
struct LtcChangeTableType {
    std::vector<ClipNRTMeta::LtcChangeTable> ltcChangeTable;
};

// Writing record of one KLV packet.
struct KlvPacketTableVal {
    ClipNRTMeta::KlvPacketTable klvPacket;
};

namespace ClipNRTMetaBinding {

// The whole document, written into the existing document element "NonRealTimeMeta".
extern RootElement<StructNALOKQEMasterMetadataEx>& nrtMetaNALO;

// Pieces that the writer also writes on their own.
extern Attribute<StructNALOKQEMasterMetadata>& TargetMaterialNALOumidRef;
extern Attribute<StructNALOKQEMasterMetadata>& DurationNALOvalue;
extern ElementBase<StructNALOKQEMasterMetadataEx>& LtcChangeTableNALO;
// Basic, When, Where, Who, in that order; each appends its table only when it holds an entry.
extern ElementBase<StructNALOKQEMasterMetadataEx>* const bodyUmidChangeTablesNALO[4];
extern const wchar_t* const bodyUmidChangeTableNames[4];
extern ElementBase<KlvPacketTableVal>& KlvPacketTableTbl;
// One "AudioRecPort" for channel `index` of the master-metadata part.
extern ElementBase<StructNALOKQEMasterMetadata>& AudioRecPortNALO;

// The attributes of one "LtcChange" entry (frameCount, value, status), read and written.
extern Attribute<ClipNRTMeta::LtcChangeTable>* const (&LtcChangeAttributes)[3];

// Readers.
extern RootElement<ClipNRTMeta::TypicalUbit>& getTypicalUbitTable;
extern RootElement<LtcChangeTableType>& getLtcChangeTableTbl;

} // namespace ClipNRTMetaBinding
