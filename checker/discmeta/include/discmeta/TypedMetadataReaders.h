// One reader per metadata document kind: the file named by its path read, recognised, validated
// and parsed into its record. Reading failures are merid::FileReaderException; parser failures
// pass unchanged.
#pragma once

#include <string>

#include <discmeta/Edl.h>
#include <discmeta/MediaProfile.h>
#include <discmeta/NonRealTimeMeta.h>
#include <discmeta/VolumeMetadataParsers.h>

class ErrorHandler;

// The parser receives the version the document declared, with two decimals ("2.00").
merid::MediaProfile readMediaProfileFile(const std::string& path, ErrorHandler* handler);
merid::DiscMeta readDiscMetaFile(const std::string& path, ErrorHandler* handler);
merid::Located<merid::CueupInfo> readCueupInfoFile(const std::string& path, ErrorHandler* handler);
merid::NonRealTimeMeta readNonRealTimeMetaFile(const std::string& path, ErrorHandler* handler);
// A clip information, edit list or take information file.
merid::Edl readEdlFile(const std::string& path, ErrorHandler* handler);
