// Header-metadata set and property keys: the structural, multichannel-audio-label, index table segment
// and MPEG descriptor keys of klvmxf's dictionary, with the index table segment's own key. Nothing is
// redefined here; keys compare by value, ignoring the version byte.
#pragma once

#include <klvmxf/MXFMetadataDictionary.h>
#include <klvmxf/MXFPartitionKeys.h>
