// The clip check that the check run hands to the MXF file validator.
#pragma once

#include <mxf/MXFFileValidator.h>

// Gathers the clip around the document and runs the non-real-time metadata validator on it.
// Findings go to the handler; a gathering failure ends only this step, reported as an error.
NrtClipCheck makeNrtClipCheck();
