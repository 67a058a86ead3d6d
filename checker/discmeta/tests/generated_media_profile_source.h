// MEDIAPRO.XML as the clip-volume core generates it from an index of one clip, one edit list and one
// component and a disc meta; empty when the generation fails.
#pragma once

#include <string>

std::string generatedMediaProfile(int useAlias, const char* clipAlias);
