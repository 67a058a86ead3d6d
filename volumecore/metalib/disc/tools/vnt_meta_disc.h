// The disc-level kinds of vnt_meta: discmeta, discinfo, discinfo-bin, alias, planning, cueup.
#pragma once

#include <string>
#include <vector>

bool vntMetaDiscKnows(const std::string &kind);
// Reads text as kind (alias: against the index read from indexPath), prints the findings, and
// writes the model back to out when it is not empty. The tool's exit code.
int vntMetaDiscRun(const std::string &kind, const std::vector<char> &text, const std::string &out,
                   const std::string &indexPath);
// Writes the first n bytes of buf to path and prints the written length and result: the tool's
// exit code.
int discSave(const std::string &path, const char *buf, int n, int result);
