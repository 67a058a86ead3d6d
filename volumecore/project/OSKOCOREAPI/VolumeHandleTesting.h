// A test seam of the volume API's file handles: a stand-in for the writer of recorded clips, so
// that tests can make a recording end as the writer reports it (a cut-short recording, say).
#pragma once

#include <OSKOCOREAPI/WriterFile.h>

namespace VolumeHandleTesting {

typedef WriterFileResult (*ClipWriterFactory)(WriterVolume* volume, const FileNameManage& path,
                                              _OSKO_UMID_MODE umidMode);

// While set, a clip MXF file opened for writing is created through factory instead of the writer's
// clip writer; null restores the writer.
void setClipWriterFactory(ClipWriterFactory factory);

} // namespace VolumeHandleTesting
