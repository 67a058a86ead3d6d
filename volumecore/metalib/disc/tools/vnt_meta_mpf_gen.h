// The kind mediapro-from-index of vnt_meta: MEDIAPRO.XML generated from an INDEX.XML and a
// DISCMETA.XML at a given time, zone and system id.
#pragma once

#include <string>
#include <vector>

bool vntMetaMpfGenKnows(const std::string &kind);
// Takes an option of the kind (--discmeta, --alias, --zone, --system-id, --time): false for others.
bool vntMetaMpfGenOption(const std::string &kind, const std::string &option, const char *value);
// Generates from the index text; prints the result and writes the document to out when it is not
// empty. The tool's exit code.
int vntMetaMpfGenRun(const std::vector<char> &indexText, const std::string &out);
