#include "shell/shell_integration.h"

// The association commands come with the launcher.
void SetApkAssociation() {}
void ClearApkAssociation() {}
bool IsApkAssociated() { return false; }
bool IsAutorunPresent() { return false; }
