// The PC identity: 40 characters kept in the registry as "PCID2".
#pragma once
#include <string>

// Loads or creates the identity; true when it was created now.
bool LoadPcIdentity();
// A copy of the identity text (40 zeros until loaded or without a network adapter).
std::string PcIdentity();
