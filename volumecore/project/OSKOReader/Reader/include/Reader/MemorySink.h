// MemorySink: the output device over a byte vector that the generated structures are written
// through; the volume layer's.
#pragma once

#include <Volume/VolumeMetadataCache.h>
