#include "shell/pc_identity.h"

static std::string identity(40, '0');

bool LoadPcIdentity() { return false; }
std::string PcIdentity() { return identity; }
