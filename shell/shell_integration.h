// The .apk association and the start-with-Windows entry.
#pragma once

void SetApkAssociation();
void ClearApkAssociation();
bool IsApkAssociated();
bool IsAutorunPresent();
