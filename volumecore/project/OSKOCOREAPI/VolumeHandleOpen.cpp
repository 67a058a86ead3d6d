// VolumeHandle: opening and closing the volume, the volume queries, and the reading interface the
// writer uses for existing volume files.
#include <OSKOCOREAPI/VolumeHandle.h>

#include <OSKOCOREAPI/ClipReadManager.h>
#include <OSKOCOREAPI/HandleControl.h>
#include <OSKOCOREAPI/OpenFileControl.h>
#include <OSKOCOREAPI/WriterVolume.h>

VolumeHandle::VolumeHandle() = default;

// The volume is not closed here: no handle is closed and the read-only view stays as it is.
VolumeHandle::~VolumeHandle()
{
    delete m_clipReadManager;
    delete m_handleControl;
    delete m_openFileControl;
    delete m_writerVolume;
}
