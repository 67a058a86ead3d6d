// The header-metadata object model: every class, and the functions that assemble parsed objects into
// a tree and walk it.
#pragma once

#include <memory>
#include <vector>

#include <nalo/DescriptiveMetadata.h>
#include <nalo/EssenceDescriptors.h>
#include <nalo/MetadataRoot.h>
#include <nalo/StructuralMetadata.h>

// Links the strong references of the objects of one header metadata, given in stream order (empty
// pointers are skipped), and returns the roots: the first Preface that nothing refers to, then every
// other object that no strong reference reaches, in stream order.
//
// A reference is resolved by instance UID to the first object with that UID, when that object is of
// the kind the reference holds, is not already held by an earlier reference (references of objects
// earlier in the stream come first, then in property order), would not close a cycle, and would stand
// at most 64 levels below its root (the deepest structure of ST 377-1 has about ten; the limit bounds
// recursion on hostile input). A reference that resolves to nothing stays unresolved and keeps its
// UID; an object that no reference holds becomes a root.
std::vector<std::shared_ptr<MetadataRoot>> resolveMetadataModel(std::vector<std::shared_ptr<MetadataRoot>> const& objects);

// The object and everything its strong references hold, depth first in property order (the object
// first), each once.
std::vector<std::shared_ptr<MetadataRoot const>> listMetadataObjects(std::shared_ptr<MetadataRoot const> const& root);
