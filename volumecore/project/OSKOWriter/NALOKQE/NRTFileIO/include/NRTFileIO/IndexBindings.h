// The binding trees of INDEX.XML: the whole document read into Index::IndexData, one entry written
// from its record, and new clip and component entries written from master-metadata snapshots.
// Failures are ImplException codes. The trees keep running state: one read or write at a time.
#pragma once

#include <xercesc/dom/DOM.hpp>

#include <NRTFileIO/IndexData.h>
#include <NRTFileIO/MasterMetadataSnapshot.h>

namespace IndexBinding {

// Reads the document element into `data` when it is an element named "indexFile"; else nothing.
void readIndex(xercesc::DOMNode* documentElement, Index::IndexData& data);

// Write the entry's attributes and children into `element`, which the caller created and inserts.
void writeClip(xercesc::DOMDocument* doc, xercesc::DOMElement* element, const Index::Clip& clip);
void writeEditlist(xercesc::DOMDocument* doc, xercesc::DOMElement* element, const Index::Editlist& editlist);
void writeComponent(xercesc::DOMDocument* doc, xercesc::DOMElement* element, const Index::Component& component);

// A new entry from a recorded clip's or a component's snapshot.
void writeClipEntry(xercesc::DOMDocument* doc, xercesc::DOMElement* element,
                    const StructNALOKQEMasterMetadataEx& snapshot);
void writeComponentEntry(xercesc::DOMDocument* doc, xercesc::DOMElement* element,
                         const StructComponentMasterMetadataExIndex& snapshot);

} // namespace IndexBinding
