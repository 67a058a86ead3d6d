/*
 * Both offset queries answer 0 here, whatever value they are given.
 */
#include "AnnulusStreamIO/AnnulusStreamWriter.h"

unsigned long long AnnulusStreamWriterImpl::getDivideBodyOffset(const unsigned long long&) { return 0; }

unsigned long long AnnulusStreamWriterImpl::getBodyOffsetOfEditUnitBegin(const unsigned long long&) { return 0; }
